#pragma once

#include <QString>

class QWidget;

// Asks for the name to save a file under, in the save dialog: its caption,
// the proposed name (a path, or a name in the current folder), the name
// filter and the suffix ("xlsx") that a name typed without one gets. The
// suffix is added by the dialog, so that its question before replacing a
// file is about the name that is then written. Empty when cancelled.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
                        const QString& suffix);
