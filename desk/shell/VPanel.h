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
    // state), once per close of the main window: at the close, while a box
    // can still be shown, else from the panel's destructor, which only logs.
    // Returns the failure logged, empty when saved, saved before or nothing
    // to keep.
    QString saveHeaderState();
    // The main window shows again after a close (the idle lock): the state
    // the user leaves from here on is saved again.
    void markHeaderStateUnsaved() { m_bStateSaved = false; }

protected:
    // The save itself, for the panels that keep a header state.
    virtual QString writeHeaderState() { return QString(); }

private:
    bool m_bStateSaved = false;
};
