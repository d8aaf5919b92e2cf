#pragma once

#include <QStringList>

class QApplication;

// Sets the application's style sheet to its own followed by the text.
void appendStyleSheet(const QString& text);

// The updater after its application object exists. arguments: the program,
// the download link, the desktop program's style sheet, then optionally the
// installer's SHA-256 and the flag that the update reply came over https.
// Returns main's result.
int runUpdater(QApplication& app, const QStringList& arguments);
