#pragma once

#include <QString>
#include <QStringList>

// Starts a program by its absolute path, detached, so that it outlives the
// caller. A bare or relative name is refused: it would be looked up in PATH
// or the current folder. Returns whether the program started.
bool startProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory);
