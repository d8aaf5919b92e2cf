#pragma once

// Mouse events with explicit window and screen positions, so that drag and
// resize steps do not depend on where the platform put the window.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void sendMouse(QWidget* w, QEvent::Type type, const QPoint& local, const QPoint& global,
                      Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Where a point of the window is on the screen, from its geometry.
inline QPoint onScreen(const QWidget* w, const QPoint& local) { return w->geometry().topLeft() + local; }

inline void hover(QWidget* w, const QPoint& local) {
    sendMouse(w, QEvent::MouseMove, local, onScreen(w, local), Qt::NoButton);
}

inline void press(QWidget* w, const QPoint& local, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonPress, local, onScreen(w, local), button);
}

// A move to a screen position while the button is held; the local position is
// taken against the window's present place, as the platform would.
inline void dragTo(QWidget* w, const QPoint& global) {
    sendMouse(w, QEvent::MouseMove, global - w->geometry().topLeft(), global);
}

inline void release(QWidget* w, const QPoint& local = QPoint()) {
    sendMouse(w, QEvent::MouseButtonRelease, local, onScreen(w, local));
}

inline void doubleClick(QWidget* w, const QPoint& local, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonDblClick, local, onScreen(w, local), button);
}
