#pragma once

#include "ModalBoxes.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

// Answers each save dialog with the name, relative to the folder or whole,
// or cancels it on an empty name; keeps what it proposed. The dialog's own
// question before it replaces a file is answered with `replace` and kept;
// the dialog that stays open after a "No" is cancelled.
struct FileDialogDriver
{
    explicit FileDialogDriver(ModalBoxes& boxes)
    {
        boxes.onOtherModal = [this](QWidget* modal) {
            if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                questions << question->text();
                // The dialog reads the button clicked, not the result code.
                question->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr)
                return;
            // Back after the question: kept by a "No", closing after a "Yes".
            if (dialog == m_pAnswered) {
                if (!replace)
                    dialog->reject();
                return;
            }
            ++dialogs;
            // The name as the user sees it, before the dialog adds its suffix.
            const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed = name != nullptr ? name->text() : QString();
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (answer.isEmpty()) {
                dialog->reject();
                return;
            }
            m_pAnswered = dialog;
            dialog->setDirectory(folder);
            // Typed as a user types it: a whole path stays whole in the field.
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                field->setText(answer);
            else
                dialog->selectFile(answer);
            // Later: the question runs its own loop, and the boxes are not
            // polled while this call runs.
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
        };
    }
    QString folder;
    QString answer;
    bool replace = true;
    QString proposed;
    QString caption;
    QStringList filters;
    QStringList questions;
    int dialogs = 0;

private:
    QPointer<QFileDialog> m_pAnswered;
};
