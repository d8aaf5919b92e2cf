#include "MSaveDialog.h"

#include <QFileDialog>

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
                        const QString& suffix)
{
    QFileDialog dialog(parent, caption, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}
