#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

// The one offscreen application of a benchmark program, made on the first
// call, working in a program folder of its own (bin/ beside config/), so
// the panels' files land there.
inline void offscreenBenchApp(const char* name)
{
    static QByteArray program(name);
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    static bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    static QTemporaryDir folder;
    static bool inFolder = QDir(folder.path()).mkpath("bin") && QDir(folder.path()).mkpath("config")
                           && QDir::setCurrent(folder.path() + "/bin");
    (void)offscreen;
    (void)inFolder;
}
