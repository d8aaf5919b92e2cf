#pragma once

#include "MFramedWindow.h"

#include <QWidget>

class QStatusBar;

// Borderless top-level window with the program's own frame and title bar and
// an optional status bar; the base of the main window. Behaves as MDialog,
// except that it starts resizable and keeps the cursor over the border.
class MWidget : public MFramedWindow<QWidget> {
    Q_OBJECT
public:
    explicit MWidget(QWidget* parent = nullptr);
    ~MWidget() override;

    void setDropVisible(bool on) { m_oFrame.setDropVisible(on); }
    bool isDropVisible() const { return m_oFrame.isDropVisible(); }
    void setStatusBarVisible(bool on) { m_oFrame.setStatusBarVisible(on); }
    bool isStatusBarVisible() const { return m_oFrame.isStatusBarVisible(); }
    QStatusBar* statusBar() const { return m_oFrame.statusBar(); }
    bool isMax() const { return m_oFrame.isMax(); }
    QRect normalRect() const { return m_oFrame.normalRect(); }

public slots:
    void showMaximized();
    void showNormal();

private slots:
    void doActionCloseTriggered();
    void doActionMaxTriggered();
    void doActionMinTriggered();
};
