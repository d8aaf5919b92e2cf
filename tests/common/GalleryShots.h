#pragma once

// Screenshots for the galleries, which run under a real X server: each
// window is shown, drawn by the server, saved as <name>.png and hidden again.

#include "MFunctions.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace gallery {

inline QDir& folder()
{
    static QDir out;
    return out;
}

inline int& failures()
{
    static int count = 0;
    return count;
}

// The folder the shots go to, made when missing.
inline bool setFolder(const char* path)
{
    folder().setPath(QDir(QString::fromLocal8Bit(path)).absolutePath());
    if (QDir().mkpath(folder().path()))
        return true;
    std::fprintf(stderr, "cannot create %s\n", path);
    return false;
}

// The programs' style sheet from the resources; false when it is missing.
inline bool applyStyleSheet()
{
    QFile file(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(fromGbk(file.readAll()));
    return true;
}

// A gallery's one argument, the output folder: 0 when taken, else the exit
// code (2 for a wrong call, 1 for a folder that cannot be made).
inline int takeFolderArgument(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    return setFolder(argv[1]) ? 0 : 1;
}

inline void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

inline void shoot(QWidget* w, const QString& name)
{
    w->show();
    w->raise();
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(w->winId());
    const QString file = folder().filePath(name + ".png");
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
        ++failures();
    } else {
        std::printf("%s\n", qPrintable(file));
    }
    w->hide();
}

} // namespace gallery
