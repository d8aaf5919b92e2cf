#pragma once

#include <QString>

class QHeaderView;

// Header state files of the table panels: the bytes of the horizontal
// header's saveState in "<path>.view", the state of the save before in
// "<backupPath>.view". Both run on the GUI thread.

// Restores the header from the state file, else from the backup; a missing,
// empty or rejected file is logged, and with nothing restored the header
// keeps what it has, its columns widened to their titles.
void readViewSatate(QHeaderView* header, const QString& path, const QString& backupPath);

// Writes the header's state; the file in place becomes the backup. A failed
// write keeps both files as they were and is logged; the text logged is
// returned (empty when saved) for a caller that can still show it in a box.
// Shows nothing itself: it also runs from the panels' destructors.
QString saveViewSatate(QHeaderView* header, const QString& path, const QString& backupPath);
