#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes a whole file so that a failed write never leaves a short file in the
// place of the one the user kept. The content is written into a scratch
// folder beside the file (see MScratchFolder), flushed and checked there,
// and renamed into place; the file in place is checked by its size after.
// As QSaveFile does, a link is followed to the file it names and a file the
// user may not write is not replaced. As the system does, another user's link
// in a sticky folder everyone may write to (/tmp) is not followed: the save
// is refused and the link and its file stay.
//
// With a backup path, the file in place is copied there (verified as well)
// before it is replaced, and moved back when the new file is not whole.
//
// A replaced file keeps its permissions; a new file gets those of any new
// file (0666 under the umask).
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

// Removes the scratch folders (MScratchFolder) that earlier saves of the file
// left beside it when they were cut off (a kill). A folder goes only when it
// holds nothing but the file's draft, named as the file, and what Qt leaves
// while writing it ("<file>.lock", "<file>.XXXXXX"); the folders of earlier
// versions ("<file>.tollen-scratch-XXXXXX") with their drafts as well. Links
// are neither followed nor removed, and nothing else goes: what Qt's own
// QSaveFile and QSettings leave ("<file>.XXXXXX") cannot be told from a file
// of the user's and stays. A folder the user running the program does not
// own is another user's, in a folder they share, and stays whatever it holds.
//
// Without the file's lock another instance may be saving the same file now:
// only folders untouched for some minutes go then. An empty folder is
// nobody's in particular and goes only so too.
void clearScratchBeside(const QString& path, ScratchLock lock);
