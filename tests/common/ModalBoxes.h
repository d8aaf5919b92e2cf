#pragma once

#include "MMsgDlg.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>

// Closes every message box as soon as it runs and keeps what it showed;
// hands any other modal window to a handler once.
class ModalBoxes final
{
public:
    struct Box
    {
        QString title;
        QString text;
        // The auto-close time in milliseconds, 0 when the box waits for the user.
        int autoClose = 0;
    };

    ModalBoxes()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }

    // The boxes closed so far, oldest first, and their texts.
    QList<Box> boxes;
    QStringList texts;
    std::function<void(QWidget*)> onOtherModal;
    // Runs for each message box while it is still shown.
    std::function<void(const Box&)> onBox;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<MMsgDlg*>(modal)) {
            Box seen;
            seen.title = box->windowTitle();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                    seen.text = label->text();
            // Besides the one-second countdown, the auto-close timer.
            for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(box))
                if (timer.interval != 1000)
                    seen.autoClose = timer.interval;
            boxes.append(seen);
            texts.append(seen.text);
            if (onBox)
                onBox(seen);
            box->done(0);
            return;
        }
        if (modal != nullptr && modal != m_pLastOther && onOtherModal) {
            m_pLastOther = modal;
            onOtherModal(modal);
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_pLastOther;
};
