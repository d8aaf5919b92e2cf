#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QIcon;
class QLabel;
class QMouseEvent;
class QStatusBar;
class QToolButton;
class QWidget;

// The drawn frame and title bar of a borderless top-level window: title-bar
// buttons and their actions, dragging by the title, resizing at the border and
// a maximised state of our own. MDialog and MWidget each own one and differ
// only where Kind says so, so both windows behave alike by construction.
class MWindowFrame final {
public:
    enum class Kind { Dialog, Window };

    // Border zones under the mouse.
    enum Zone { None = 0, Left, Top, Right, Bottom, TopLeft, BottomLeft, TopRight, BottomRight };

    static constexpr int kSpacing = 2;
    static constexpr int kBorderWidth = 2;
    static constexpr int kTitleHeight = 34;
    static constexpr int kButtonHeight = 30;
    static constexpr int kButtonWidth = 30;
    static constexpr int kCloseButtonWidth = 30;
    static constexpr int kStatusBarHeight = 30;

    // Builds the title bar on the host (which must not be shown yet) and sets
    // its window flags, size and margins. The host connects the three actions.
    MWindowFrame(QWidget* host, Kind kind);
    MWindowFrame(const MWindowFrame&) = delete;
    MWindowFrame& operator=(const MWindowFrame&) = delete;

    QAction* closeAction() const { return m_pCloseAction; }
    QAction* maxAction() const { return m_pMaxAction; }
    QAction* minAction() const { return m_pMinAction; }
    QWidget* titleBar() const { return m_pTitleBar; }
    QLabel* titleLabel() const { return m_pTitleLabel; }
    QToolButton* winIconButton() const { return m_pWinIconButton; }
    QToolButton* dropButton() const { return m_pDropButton; }
    QToolButton* minButton() const { return m_pMinButton; }
    QToolButton* maxButton() const { return m_pMaxButton; }
    QToolButton* closeButton() const { return m_pCloseButton; }
    QStatusBar* statusBar() const { return m_pStatusBar; }

    void setResizable(bool on) { m_bResizable = on; }
    bool isResizable() const { return m_bResizable; }
    void setMinVisible(bool on);
    void setMaxVisible(bool on);
    void setCloseVisible(bool on);
    bool isMinVisible() const { return m_bMinVisible; }
    bool isMaxVisible() const { return m_bMaxVisible; }
    bool isCloseVisible() const { return m_bCloseVisible; }
    void setDropVisible(bool on);
    bool isDropVisible() const { return m_bDropVisible; }
    void setStatusBarVisible(bool on);
    bool isStatusBarVisible() const { return m_bStatusBarVisible; }

    void setWinIcon(const QIcon& icon);
    void addDropAction(QAction* action);
    void addDropSeparator();
    void removeDropAction(QAction* action);
    void addTitleWidget(QWidget* widget);
    const QList<QWidget*>& titleWidgets() const { return m_oTitleWidgets; }

    void layoutTitleBar();
    int titleTextWidth() const { return m_nTitleTextWidth; }
    void paint();

    // Each accepts and returns true when it handled the event.
    bool mousePress(QMouseEvent* event);
    bool mouseRelease(QMouseEvent* event);
    bool mouseDoubleClick(QMouseEvent* event);
    bool mouseMove(QMouseEvent* event);

    void showMaximized();
    void showNormal();
    void toggleMaximized();
    bool isMax() const { return m_bMaximized; }
    QRect normalRect() const { return m_oNormalRect; }
    int hitZone() const { return m_nHitZone; }
    bool isDragging() const { return m_bDragging; }
    bool isResizing() const { return m_bResizing; }

    QRect titleRect() const;
    bool onBorder(const QPoint& pos) const;
    Zone zoneAt(const QPoint& pos) const;

private:
    void setSystemButtonVisible(QToolButton* button, QAction* action, bool& flag, bool on);
    void placeSystemButton(QToolButton* button, bool flag, int& cursor);
    void placeTitleWidget(QWidget* widget, int& cursor);
    void resizeTo(const QPoint& globalPos);
    void turnFramePictures();

    QWidget* m_pHost;
    Kind m_eKind;
    QAction* m_pCloseAction = nullptr;
    QAction* m_pMaxAction = nullptr;
    QAction* m_pMinAction = nullptr;
    QWidget* m_pTitleBar = nullptr;
    QLabel* m_pTitleLabel = nullptr;
    QToolButton* m_pWinIconButton = nullptr;
    QToolButton* m_pDropButton = nullptr;
    QToolButton* m_pMinButton = nullptr;
    QToolButton* m_pMaxButton = nullptr;
    QToolButton* m_pCloseButton = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    int m_nTitleTextWidth = 0;
    QColor m_oTitleTextColor = QColor::fromRgb(10);
    bool m_bResizable;
    bool m_bMinVisible = true;
    bool m_bMaxVisible = true;
    bool m_bCloseVisible = true;
    bool m_bDropVisible = false;
    bool m_bStatusBarVisible = false;
    bool m_bDragging = false;
    bool m_bResizing = false;
    QPoint m_oPressPos;
    QPoint m_oPressToCorner;
    QRect m_oNormalRect;
    bool m_bMaximized = false;
    int m_nHitZone = None;
    QList<QWidget*> m_oTitleWidgets;
    // The border and corner pictures for each side, turned once, not on every paint.
    QPixmap m_aBorders[4];
    QPixmap m_aCorners[4];
    bool m_bPicturesTurned = false;
};
