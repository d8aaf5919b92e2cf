#pragma once

#include "MWindowFrame.h"

#include <QDialog>

class QToolButton;

// Borderless dialog with the program's own frame and title bar; the base of
// every dialog of the programs. It moves by its title bar, resizes at its
// border when allowed and keeps its own maximised state.
class MDialog : public QDialog {
    Q_OBJECT
public:
    explicit MDialog(QWidget* parent = nullptr);
    ~MDialog() override;

    void setResizable(bool on) { m_oFrame.setResizable(on); }
    bool isResizable() const { return m_oFrame.isResizable(); }
    void setMinVisible(bool on) { m_oFrame.setMinVisible(on); }
    void setMaxVisible(bool on) { m_oFrame.setMaxVisible(on); }
    void setCloseVisible(bool on) { m_oFrame.setCloseVisible(on); }
    bool isMinVisible() const { return m_oFrame.isMinVisible(); }
    bool isMaxVisible() const { return m_oFrame.isMaxVisible(); }
    bool isCloseVisible() const { return m_oFrame.isCloseVisible(); }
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

    // The frame's state, for callers and tests that check the title bar.
    const MWindowFrame& frame() const { return m_oFrame; }

public slots:
    // Our own maximised state; these hide QWidget's versions and do not show the dialog.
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
