/*
 * Refuses relative program names before QProcess can search for them, then starts the program
 * detached and returns QProcess's result.
 */
#include "StartProcess.h"

#include <QDir>
#include <QProcess>

bool startProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    if (!QDir::isAbsolutePath(program))
        return false;
    return QProcess::startDetached(program, arguments, workingDirectory);
}
