#pragma once

#include <QFrame>

// Base of every dock panel and history view; its class name serves style-sheet
// selectors and qobject_cast.
class VPanel : public QFrame {
    Q_OBJECT
public:
    explicit VPanel(QWidget* parent = nullptr);
    ~VPanel() override;

    // Saves what the panel keeps from one run to the next (its table's header
    // state), called by the main window's close while a box can still be
    // shown; the panel's destructor then saves no more. Returns the failure
    // logged, empty when saved or when the panel keeps nothing.
    virtual QString saveHeaderState() { return QString(); }
};
