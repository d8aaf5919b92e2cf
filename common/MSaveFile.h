#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
// reason and what the path holds now ("…,保留原文件"), for the log line, and
// *told the same for a box, with the reason in the program's words
// ("磁盘空间不足,保留原文件").
bool saveWholeFile(const QString& path, const QByteArray& content, QString* failure,
                   const QString& backupPath = QString(), QString* told = nullptr);

// What the path holds after a save that failed before it was touched, for the
// end of a failure's text: ",保留原文件" for a file there, else ",未建文件".
QString keptOnFailure(const QString& path);

// Whether the caller holds the file's lock, the one QSettings takes to write
// it ("<file>.lock"), so that no other instance is saving the file.
enum class ScratchLock { Held, NotHeld };

// Whether QSaveFile's copies ("<file name>." and six letters, plain files)
// go too. Only in the program's own folders: beside a file the user chose, a
// file of that form ("report.pdf.backup") may be the user's.
enum class ScratchCopies { Take, Leave };

// Removes what earlier saves of the file left beside it when they were cut
// off (a kill): QSaveFile's copy and the program's scratch folders, both
// named "<file name>." and six letters, as Qt fills the template
// "<file>.XXXXXX". A folder goes only when it holds nothing but the named
// drafts and what Qt leaves while writing them ("<draft>.lock",
// "<draft>.XXXXXX", QFile::copy's "qt_temp.XXXXXX"). Links are neither
// followed nor removed, and nothing else goes.
//
// Without the file's lock another instance may be saving the same file now:
// only items untouched for some minutes go then.
void clearScratchBeside(const QString& path, const QStringList& drafts, ScratchLock lock, ScratchCopies copies);
