#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file so that a failed write never leaves a short file in the
// place of the one the user kept. QSaveFile of Qt 5.15 only buffers a small
// write, and when the flush inside commit() fails (a full disk, a size limit)
// commit() can still rename the short file into place: here the content is
// flushed and checked before commit(), and the file in place is checked by
// its size after.
//
// With a backup path, the file in place is copied there (verified as well)
// before it is replaced, and moved back when the new file is not whole.
//
// A replaced file keeps its permissions, as QSaveFile keeps them; a new file
// gets those of any new file (0666 under the umask).
//
// Returns true when the path holds the content. Otherwise *failure gives the
// reason and what the path holds now ("…,保留原文件"), for the log line.
bool saveWholeFile(const QString& path, const QByteArray& content, QString* failure,
                   const QString& backupPath = QString());
