#pragma once

#include "MWindowFrame.h"

#include <QWidget>

class QStatusBar;
class QToolButton;

// Borderless top-level window with the program's own frame and title bar and
// an optional status bar; the base of the main window. Behaves as MDialog,
// except that it starts resizable and keeps the cursor over the border.
class MWidget : public QWidget {
    Q_OBJECT
public:
    explicit MWidget(QWidget* parent = nullptr);
    ~MWidget() override;

    void setResizable(bool on) { m_oFrame.setResizable(on); }
    bool isResizable() const { return m_oFrame.isResizable(); }
    void setMinVisible(bool on) { m_oFrame.setMinVisible(on); }
    void setMaxVisible(bool on) { m_oFrame.setMaxVisible(on); }
    void setCloseVisible(bool on) { m_oFrame.setCloseVisible(on); }
    bool isMinVisible() const { return m_oFrame.isMinVisible(); }
    bool isMaxVisible() const { return m_oFrame.isMaxVisible(); }
    bool isCloseVisible() const { return m_oFrame.isCloseVisible(); }
    void setDropVisible(bool on) { m_oFrame.setDropVisible(on); }
    bool isDropVisible() const { return m_oFrame.isDropVisible(); }
    void setStatusBarVisible(bool on) { m_oFrame.setStatusBarVisible(on); }
    bool isStatusBarVisible() const { return m_oFrame.isStatusBarVisible(); }
    QStatusBar* statusBar() const { return m_oFrame.statusBar(); }
    bool isMax() const { return m_oFrame.isMax(); }
    QRect normalRect() const { return m_oFrame.normalRect(); }
    int spacing() const { return MWindowFrame::kSpacing; }
    int borderWidth() const { return MWindowFrame::kBorderWidth; }
    int titleHeight() const { return MWindowFrame::kTitleHeight; }
    QToolButton* winIconButton() const { return m_oFrame.winIconButton(); }
    QToolButton* dropButton() const { return m_oFrame.dropButton(); }
    void setWinIcon(const QIcon& icon) { m_oFrame.setWinIcon(icon); }
    void addDropAction(QAction* action) { m_oFrame.addDropAction(action); }
    void addDropSeparator() { m_oFrame.addDropSeparator(); }
    void removeDropAction(QAction* action) { m_oFrame.removeDropAction(action); }
    void addTitleWidget(QWidget* widget) { m_oFrame.addTitleWidget(widget); }

    const MWindowFrame& frame() const { return m_oFrame; }

public slots:
    void showMaximized();
    void showNormal();

private slots:
    void doActionCloseTriggered();
    void doActionMaxTriggered();
    void doActionMinTriggered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MWindowFrame m_oFrame;
};
