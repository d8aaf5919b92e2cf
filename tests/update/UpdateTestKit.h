#pragma once

#include "EventLoopWait.h"
#include "LogTail.h"
#include "MFunctions.h"
#include "MMsgDlg.h"
#include "TollenResources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <functional>

// One message box as the user saw it.
struct SeenBox
{
    QString title;
    QString text;
    QString detailText;      // the detail pane's text, formatting stripped
    bool detailButton = false;
    bool detailShown = false;
    QStringList buttons;     // shown buttons, left to right
    QImage picture;
};

// Plays the user in front of message boxes: each modal MMsgDlg that comes up
// is recorded and answered (true: the OK/yes button; false: the other one).
class BoxWatcher final : public QObject
{
public:
    using Answer = std::function<bool(MMsgDlg&)>;

    explicit BoxWatcher(Answer answer = [](MMsgDlg&) { return true; }) : m_oAnswer(std::move(answer))
    {
        connect(&m_oTimer, &QTimer::timeout, this, &BoxWatcher::poll);
        m_oTimer.start(20);
    }

    QList<SeenBox> boxes;

    static SeenBox look(MMsgDlg& box)
    {
        SeenBox seen;
        seen.title = box.windowTitle();
        if (auto* label = qobject_cast<QLabel*>(box.findChild<QScrollArea*>()->widget()))
            seen.text = label->text();
        auto* pane = box.findChild<QTextEdit*>();
        seen.detailText = pane->toPlainText();
        seen.detailShown = !pane->isHidden();
        for (QPushButton* button : box.findChildren<QPushButton*>()) {
            if (button->text() == "查看明细")
                seen.detailButton = !button->isHidden();
            else if (!button->isHidden())
                seen.buttons << button->text();
        }
        seen.picture = box.grab().toImage();
        return seen;
    }

private:
    void poll()
    {
        auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget());
        if (box == nullptr || box == m_pLast)
            return;
        m_pLast = box;
        const bool accept = m_oAnswer(*box);
        boxes << look(*box);
        box->done(accept ? 1 : 0);
    }

    Answer m_oAnswer;
    QTimer m_oTimer;
    QPointer<MMsgDlg> m_pLast;
};

// Keeps a picture when TOLLEN_SCREENSHOT_DIR names a folder.
inline void keepScreenshot(const QImage& picture, const QString& name)
{
    if (qEnvironmentVariableIsSet("TOLLEN_SCREENSHOT_DIR"))
        picture.save(qEnvironmentVariable("TOLLEN_SCREENSHOT_DIR") + "/" + name);
}

// The desktop program's style sheet, as the updater gets it, for pictures
// that look like the program.
inline void useProgramStyle()
{
    initTollenResources();
    QFile style(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
    if (style.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(fromGbk(style.readAll()));
}

inline QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

inline bool writeExecutable(const QString& path, const QByteArray& script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(script);
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
