/*
 * Template that adds a drawn frame to a Qt top-level window class. Its public methods forward to
 * the MWindowFrame member, and its event overrides pass mouse, paint, resize and show events to
 * that frame. Each mouse event goes to the frame first and reaches Base only when the frame
 * returns false.
 */
#pragma once

#include "MWindowFrame.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>

class QToolButton;

// A top-level Qt window class (QDialog, QWidget) with the drawn frame and
// title bar: the operations and event handling MDialog and MWidget share.
template <class Base>
class MFramedWindow : public Base {
public:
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

protected:
    // Base is constructed before m_oFrame, so the frame is handed a window that already exists.
    MFramedWindow(QWidget* parent, MWindowFrame::Kind kind) : Base(parent), m_oFrame(this, kind) {}

    // Press, release, double click and move all follow this rule: the frame handles title-bar
    // dragging and border resizing, and anything it declines goes to Base.
    void mousePressEvent(QMouseEvent* event) override {
        if (!m_oFrame.mousePress(event))
            Base::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_oFrame.mouseRelease(event))
            Base::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (!m_oFrame.mouseDoubleClick(event))
            Base::mouseDoubleClickEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_oFrame.mouseMove(event))
            Base::mouseMoveEvent(event);
    }
    // Base's paintEvent is never called; the frame draws the whole window.
    void paintEvent(QPaintEvent*) override { m_oFrame.paint(); }
    // Base runs first, so the title bar is laid out for the new size.
    void resizeEvent(QResizeEvent* event) override {
        Base::resizeEvent(event);
        m_oFrame.layoutTitleBar();
    }
    // Title widgets added before the first show are on screen only now.
    void showEvent(QShowEvent* event) override {
        // Title widgets added before the first show are placed here, once the window is shown.
        Base::showEvent(event);
        m_oFrame.layoutTitleBar();
    }

    MWindowFrame m_oFrame;
};
