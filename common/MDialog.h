#pragma once

#include "MFramedWindow.h"

#include <QDialog>

// Borderless dialog with the program's own frame and title bar; the base of
// every dialog of the programs. It moves by its title bar, resizes at its
// border when allowed and keeps its own maximised state.
class MDialog : public MFramedWindow<QDialog> {
    Q_OBJECT
public:
    explicit MDialog(QWidget* parent = nullptr);
    ~MDialog() override;

public slots:
    // Our own maximised state; these hide QWidget's versions and do not show the dialog.
    void showMaximized();
    void showNormal();

private slots:
    void doActionCloseTriggered();
    void doActionMaxTriggered();
    void doActionMinTriggered();
};
