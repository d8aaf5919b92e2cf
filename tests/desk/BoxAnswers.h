#pragma once

#include "MMsgDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Runs the action; each message box it shows is answered with the button of
// the given text (closed when there is none) and its text is kept.
inline QStringList answeredBoxes(const std::function<void()>& action, const QString& button = QString())
{
    QStringList texts;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                texts << label->text();
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (!button.isEmpty() && b->text() == button && b->isVisible()) {
                b->click();
                return;
            }
        box->done(0);
    });
    closer.start(5);
    action();
    return texts;
}
