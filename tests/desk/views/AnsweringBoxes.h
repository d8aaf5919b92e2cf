/*
 * Answering polls every 5 ms for the active modal MMsgDlg and records its last non-empty
 * plain-text label in texts. It then closes the box with done(0), or clicks its visible button
 * whose text is 是. The timer fires only while an event loop runs, such as the one a modal box
 * runs.
 */
#pragma once

#include "MMsgDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// Answers every message box with its OK ("是") or cancel button, keeping its text.
class Answering final
{
public:
    explicit Answering(bool yes) : m_bYes(yes)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    QStringList texts;

private:
    void poll()
    {
        auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        QString text;
        // Only the last matching label is kept, so each poll adds one text.
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                text = label->text();
        texts << text;
        if (!m_bYes) {
            box->done(0);
            return;
        }
        // If no visible 是 button exists, the box stays open and the next tick records its text
        // again.
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == "是" && button->isVisible())
                button->click();
    }

    bool m_bYes;
    QTimer m_timer;
};
