/*
 * Draws and drives the frame of a borderless host window. The constructor builds the title bar's
 * buttons and actions and reserves border, title and status-bar room as the host's contents
 * margins. layoutTitleBar stacks items leftward from the right edge and leaves the stopping x in
 * m_nTitleTextWidth for paint. mousePress records where a drag or resize began, mouseMove applies
 * it, and mouseRelease ends it. Maximising is the frame's own: it keeps the normal rectangle and
 * fills the primary screen's available area.
 */
#include "MWindowFrame.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QTransform>

namespace {

// The maximise button's two icons, swapped by toggleMaximized so the button offers restore while
// maximised.
const char* const kMaxIcon = ":/img/img/win/win_max.png";
const char* const kRestoreIcon = ":/img/img/win/win_restore.png";

// Qt's own minimum for a window that has no layout constraint of its own.
QSize smartMinSize(const QWidget* w) {
    const QSizePolicy policy = w->sizePolicy();
    const QSize hint = w->sizeHint();
    const QSize minHint = w->minimumSizeHint();
    QSize s(0, 0);
    // A policy that may shrink takes the minimum hint, one that may not the larger hint: with hint
    // 300x200 and minimum hint 120x80, Fixed gives 300x200 and Preferred 120x80.
    if (policy.horizontalPolicy() != QSizePolicy::Ignored)
        s.setWidth((policy.horizontalPolicy() & QSizePolicy::ShrinkFlag) ? minHint.width()
                                                                           : qMax(hint.width(), minHint.width()));
    if (policy.verticalPolicy() != QSizePolicy::Ignored)
        s.setHeight((policy.verticalPolicy() & QSizePolicy::ShrinkFlag) ? minHint.height()
                                                                         : qMax(hint.height(), minHint.height()));
    s = s.boundedTo(w->maximumSize());
    if (w->minimumSize().width() > 0)
        s.setWidth(w->minimumSize().width());
    if (w->minimumSize().height() > 0)
        s.setHeight(w->minimumSize().height());
    return s.expandedTo(QSize(0, 0));
}

QSize boundedSize(const QWidget* w, const QSize& size) {
    // The floor is both the explicit minimum and the hint-derived one, then the maximum caps it: a
    // drag asking for 50x40 where the hints give 120x80 yields 120x80.
    return size.expandedTo(w->minimumSize()).expandedTo(smartMinSize(w)).boundedTo(w->maximumSize());
}

QToolButton* makeButton(QWidget* parent, const char* name, QAction* action, const QSize& size) {
    auto* button = new QToolButton(parent);
    button->setMouseTracking(true);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    if (action) {
        button->setDefaultAction(action);
        button->setIconSize(size);
    }
    // This width is what layoutTitleBar subtracts from its cursor when stacking the buttons
    // leftward.
    button->resize(size);
    return button;
}

Qt::CursorShape cursorFor(MWindowFrame::Zone zone) {
    // Opposite corners share a diagonal cursor and opposite sides a straight one; None falls to
    // the arrow.
    switch (zone) {
    case MWindowFrame::BottomRight:
    case MWindowFrame::TopLeft:
        return Qt::SizeFDiagCursor;
    case MWindowFrame::TopRight:
    case MWindowFrame::BottomLeft:
        return Qt::SizeBDiagCursor;
    case MWindowFrame::Right:
    case MWindowFrame::Left:
        return Qt::SizeHorCursor;
    case MWindowFrame::Bottom:
    case MWindowFrame::Top:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

}  // namespace

MWindowFrame::MWindowFrame(QWidget* host, Kind kind)
    : m_pHost(host), m_eKind(kind), m_bResizable(kind == Kind::Window) {
    const int b = kBorderWidth;
    host->resize(200, 100);
    host->setMouseTracking(true);
    host->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The margins keep the host's contents clear of the drawn border and, on top, the title bar:
    // 2, 36, 2, 2.
    host->setContentsMargins(b, b + kTitleHeight, b, b);

    m_pTitleBar = new QWidget(host);
    m_pTitleBar->setObjectName(QStringLiteral("sysTitle"));
    m_pTitleLabel = new QLabel(m_pTitleBar);
    m_pTitleLabel->setObjectName(QStringLiteral("lbSysTitle"));

    m_pCloseAction = new QAction(QIcon(QStringLiteral(":/img/img/win/win_quit.png")), QObject::tr("关闭"), host);
    m_pMaxAction = new QAction(QIcon(QString::fromLatin1(kMaxIcon)), QObject::tr("最大化"), host);
    m_pMinAction = new QAction(QIcon(QStringLiteral(":/img/img/win/win_min.png")), QObject::tr("最小化"), host);

    const QSize buttonSize(kButtonWidth, kButtonHeight);
    m_pCloseButton = makeButton(m_pTitleBar, "sysQuit", m_pCloseAction, QSize(kCloseButtonWidth, kButtonHeight));
    m_pCloseButton->setVisible(m_bCloseVisible);
    m_pMaxButton = makeButton(m_pTitleBar, "sysMax", m_pMaxAction, buttonSize);
    m_pMaxButton->setVisible(m_bMaxVisible);
    m_pMinButton = makeButton(m_pTitleBar, "sysMin", m_pMinAction, buttonSize);
    m_pMinButton->setVisible(m_bMinVisible);
    // No default action: the actions added by addDropAction make up its popup, opened on press by
    // InstantPopup.
    m_pDropButton = makeButton(m_pTitleBar, "sysDrop", nullptr, buttonSize);
    m_pDropButton->setVisible(m_bDropVisible);
    m_pDropButton->setIcon(QIcon(QStringLiteral(":/img/img/win/win_setting.png")));
    m_pDropButton->setIconSize(buttonSize);
    m_pDropButton->setPopupMode(QToolButton::InstantPopup);
    m_pDropButton->setLayoutDirection(Qt::LeftToRight);
    // The style sheet supplies the window icon's picture.
    m_pWinIconButton = makeButton(m_pTitleBar, "sysWinIcon", nullptr, QSize(kButtonHeight, kButtonHeight));
    m_pWinIconButton->setVisible(true);

    // Only the main window gets a status bar; for a dialog the pointer stays null and
    // setStatusBarVisible does nothing.
    if (kind == Kind::Window) {
        m_pStatusBar = new QStatusBar(host);
        m_pStatusBar->hide();
    }
    m_oNormalRect = host->geometry();
}

void MWindowFrame::setSystemButtonVisible(QToolButton* button, QAction* action, bool& flag, bool on) {
    // Unchanged state returns before relayout; the action hides along with the button, and the
    // buttons left of it shift right to close the gap.
    if (flag == on)
        return;
    flag = on;
    button->setVisible(on);
    action->setVisible(on);
    layoutTitleBar();
}

void MWindowFrame::setMinVisible(bool on) { setSystemButtonVisible(m_pMinButton, m_pMinAction, m_bMinVisible, on); }
void MWindowFrame::setMaxVisible(bool on) { setSystemButtonVisible(m_pMaxButton, m_pMaxAction, m_bMaxVisible, on); }
void MWindowFrame::setCloseVisible(bool on) { setSystemButtonVisible(m_pCloseButton, m_pCloseAction, m_bCloseVisible, on); }

void MWindowFrame::setDropVisible(bool on) {
    if (m_bDropVisible == on)
        return;
    m_bDropVisible = on;
    m_pDropButton->setVisible(on);
    layoutTitleBar();
}

void MWindowFrame::setStatusBarVisible(bool on) {
    if (!m_pStatusBar || m_bStatusBarVisible == on)
        return;
    m_bStatusBarVisible = on;
    m_pStatusBar->setVisible(on);
    const int b = kBorderWidth;
    // The bottom margin grows by the bar's height while it shows, so the contents stop above it:
    // 2, 36, 2, 32.
    m_pHost->setContentsMargins(b, b + kTitleHeight, b, on ? b + kStatusBarHeight : b);
    layoutTitleBar();
}

void MWindowFrame::setWinIcon(const QIcon& icon) {
    m_pWinIconButton->setIcon(icon);
    // A null icon hides the button, and paint then starts the title text at the border instead of
    // after the icon.
    m_pWinIconButton->setVisible(!icon.isNull());
}

void MWindowFrame::addDropAction(QAction* action) {
    m_pDropButton->addAction(action);
    // The drop flag is untouched: a dialog's layout follows this visibility, but a main window's
    // next layout sets the button back to the flag.
    if (!m_pDropButton->isVisible())
        m_pDropButton->show();
}

void MWindowFrame::addDropSeparator() {
    auto* separator = new QAction(m_pHost);
    separator->setSeparator(true);
    m_pDropButton->addAction(separator);
}

void MWindowFrame::removeDropAction(QAction* action) {
    if (!action)
        return;
    m_pDropButton->removeAction(action);
    if (m_pDropButton->isVisible() && m_pDropButton->actions().isEmpty())
        m_pDropButton->hide();
}

void MWindowFrame::addTitleWidget(QWidget* widget) {
    // The main window keeps its title widgets as its own children, a dialog in its title bar.
    QWidget* parent = m_eKind == Kind::Window ? m_pHost : m_pTitleBar;
    if (widget->parentWidget() != parent)
        widget->setParent(parent);
    // Title widgets sit left of the system buttons in the order added, the first nearest them.
    m_oTitleWidgets.append(widget);
    layoutTitleBar();
}

void MWindowFrame::placeSystemButton(QToolButton* button, bool flag, int& cursor) {
    if (button->isHidden() == flag)
        button->setVisible(flag);
    if (flag) {
        // At host width 400 the cursor starts at 398, so close lands at 368, maximise at 338,
        // minimise at 308.
        cursor -= button->width();
        button->move(cursor, kBorderWidth);
    }
}

void MWindowFrame::placeTitleWidget(QWidget* widget, int& cursor) {
    cursor -= widget->width();
    // Tool buttons align to the top like system buttons; other widgets are centred: a 20-high one
    // goes to y 2 + 7 = 9.
    if (qobject_cast<QToolButton*>(widget))
        widget->move(cursor, kBorderWidth);
    else
        widget->move(cursor, kBorderWidth + (kTitleHeight - widget->height()) / 2);
}

void MWindowFrame::layoutTitleBar() {
    const int b = kBorderWidth;
    const int w = m_pHost->width();
    const int h = m_pHost->height();
    m_pTitleBar->resize(w, kTitleHeight);
    // Icon and label are centred in the title height: y0 = 2 + (34 - 30) / 2 = 4.
    const int y0 = b + (kTitleHeight - kButtonHeight) / 2;
    m_pWinIconButton->move(b, y0);
    m_pTitleLabel->setGeometry(b, b, w - 2 * b, kTitleHeight);
    m_pTitleLabel->move(kSpacing + b + kButtonHeight, y0);

    int cursor = w - b;
    placeSystemButton(m_pCloseButton, m_bCloseVisible, cursor);
    placeSystemButton(m_pMaxButton, m_bMaxVisible, cursor);
    placeSystemButton(m_pMinButton, m_bMinVisible, cursor);

    if (m_eKind == Kind::Window) {
        placeSystemButton(m_pDropButton, m_bDropVisible, cursor);
        if (m_bStatusBarVisible) {
            m_pStatusBar->resize(w, kStatusBarHeight);
            m_pStatusBar->move(b, h - kStatusBarHeight);
        }
        // The main window places every title widget, shown or not, at button size.
        for (QWidget* widget : qAsConst(m_oTitleWidgets)) {
            widget->resize(kButtonWidth, kButtonHeight);
            placeTitleWidget(widget, cursor);
        }
    } else {
        // A dialog goes by the button's actual visibility, so addDropAction's show counts here;
        // hidden title widgets take no room.
        if (m_pDropButton->isVisible()) {
            cursor -= m_pDropButton->width();
            m_pDropButton->move(cursor, b);
        }
        for (QWidget* widget : qAsConst(m_oTitleWidgets)) {
            if (widget->isVisible())
                placeTitleWidget(widget, cursor);
        }
    }
    m_nTitleTextWidth = cursor;
}

QRect MWindowFrame::titleRect() const {
    const int b = kBorderWidth;
    // Inside the border on three sides, full width and title height; drag and double-click hit
    // tests and the title background use it.
    return QRect(b, b, m_pHost->width() - 2 * b, kTitleHeight);
}

bool MWindowFrame::onBorder(const QPoint& pos) const {
    return zoneAt(pos) != None;
}

MWindowFrame::Zone MWindowFrame::zoneAt(const QPoint& pos) const {
    const int b = kBorderWidth;
    const int w = m_pHost->width();
    const int h = m_pHost->height();
    // Each side is a b-wide strip on the outer edge; corners, where two strips overlap, are tested
    // first: at 400x300, (399, 299) is BottomRight and (10, 10) None.
    const bool left = QRect(0, 0, b, h).contains(pos);
    const bool right = QRect(w - b, 0, b, h).contains(pos);
    const bool top = QRect(0, 0, w, b).contains(pos);
    const bool bottom = QRect(0, h - b, w, b).contains(pos);
    if (right && bottom)
        return BottomRight;
    if (right && top)
        return TopRight;
    if (left && bottom)
        return BottomLeft;
    if (left && top)
        return TopLeft;
    if (right)
        return Right;
    if (bottom)
        return Bottom;
    if (left)
        return Left;
    if (top)
        return Top;
    return None;
}

void MWindowFrame::paint() {
    // Draw order is background, title picture, title text, then border strips and corners last
    // over them.
    QPainter painter(m_pHost);
    if (m_eKind == Kind::Window) {
        // A plain QWidget subclass gets its style-sheet background only by drawing it.
        QStyleOption option;
        option.initFrom(m_pHost);
        m_pHost->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, m_pHost);
    }
    const int b = kBorderWidth;
    const int w = m_pHost->width();
    const int h = m_pHost->height();

    painter.drawPixmap(titleRect(), QPixmap(QStringLiteral(":/img/img/win/win_title_bg.png")));

    // The title text starts after spacing and border, plus the icon's width while it shows: 2 + 2
    // + 30 = 34.
    int x = kSpacing + b;
    if (m_pWinIconButton->isVisible())
        x += m_pWinIconButton->width();
    painter.setPen(m_oTitleTextColor);
    painter.drawText(QRect(x, b, m_nTitleTextWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_pHost->windowTitle());
    m_pTitleLabel->setText(m_pHost->windowTitle());

    turnFramePictures();
    // Index i pairs a rectangle with the pictures turned i quarters: left, top, right, bottom
    // strips; top-left, top-right, bottom-right, bottom-left corners.
    const QRect strips[] = {QRect(0, 0, b, h), QRect(0, 0, w, b), QRect(w - b, 0, b, h), QRect(0, h - b, w, b)};
    const QRect corners[] = {QRect(0, 0, b, b), QRect(w - b, 0, b, b), QRect(w - b, h - b, b, b), QRect(0, h - b, b, b)};
    for (int quarter = 0; quarter < 4; ++quarter) {
        painter.drawPixmap(strips[quarter], m_aBorders[quarter]);
        painter.drawPixmap(corners[quarter], m_aCorners[quarter]);
    }
}

void MWindowFrame::turnFramePictures() {
    if (m_bPicturesTurned)
        return;
    m_bPicturesTurned = true;
    // One border picture (the left side) and one corner picture (top-left),
    // turned a quarter further for each side and corner clockwise.
    const QPixmap border(QStringLiteral(":/img/img/win/win_border.png"));
    const QPixmap corner(QStringLiteral(":/img/img/win/win_corner.png"));
    for (int quarter = 0; quarter < 4; ++quarter) {
        const QTransform turn = QTransform().rotate(90 * quarter);
        m_aBorders[quarter] = border.transformed(turn);
        m_aCorners[quarter] = corner.transformed(turn);
    }
}

bool MWindowFrame::mousePress(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint pos = event->pos();
    if (titleRect().contains(pos)) {
        m_bDragging = true;
        m_bResizing = false;
        // The press position in host coordinates is the offset from the window's top-left, so
        // globalPos minus it is where the top-left goes.
        m_oPressPos = pos;
        event->accept();
        return true;
    }
    if (m_bResizable && onBorder(pos)) {
        m_bResizing = true;
        m_bDragging = false;
        m_oPressPos = pos;
        const QRect r = m_pHost->rect();
        // Distance from the press to the bottom-right pixel: a press at (399, 299) in a 400x300
        // host gives (0, 0).
        m_oPressToCorner = QPoint(r.right() - pos.x(), r.bottom() - pos.y());
        event->accept();
        return true;
    }
    return false;
}

bool MWindowFrame::mouseRelease(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    m_bDragging = false;
    m_bResizing = false;
    event->accept();
    return true;
}

bool MWindowFrame::mouseDoubleClick(QMouseEvent* event) {
    // A window that cannot be resized cannot be maximised by double-click either.
    if (!titleRect().contains(event->pos()) || !m_bResizable)
        return false;
    toggleMaximized();
    event->accept();
    return true;
}

bool MWindowFrame::mouseMove(QMouseEvent* event) {
    event->accept();
    if (m_bDragging) {
        if (m_pHost->isMaximized())
            toggleMaximized();
        else
            m_pHost->move(event->globalPos() - m_oPressPos);
        return true;
    }
    if (m_bResizing) {
        resizeTo(event->globalPos());
        return true;
    }
    if (m_pHost->isMaximized() || !m_bResizable) {
        event->ignore();
        return false;
    }
    if (onBorder(event->pos())) {
        // Only hover moves update the zone, so resizeTo uses the zone found by the last move
        // before the press.
        m_nHitZone = zoneAt(event->pos());
        // The main window finds the zone but keeps its cursor.
        if (m_eKind == Kind::Dialog)
            m_pHost->setCursor(cursorFor(Zone(m_nHitZone)));
    } else {
        m_pHost->setCursor(Qt::ArrowCursor);
    }
    return true;
}

void MWindowFrame::resizeTo(const QPoint& globalPos) {
    QWidget* window = m_pHost->window();
    const QRect r = window->geometry();
    const QPoint newTopLeft = globalPos - m_oPressPos;
    const QPoint newBottomRight = globalPos + m_oPressToCorner;

    // Left and top sizes come from the fixed right and bottom edges and are bounded first, so the
    // far edge stays put: right 499, pointer at 300, minimum 250 gives left 499 - 250 + 1 = 250.
    const QSize c = boundedSize(window, QSize(r.right() - newTopLeft.x() + 1, r.bottom() - newTopLeft.y() + 1));
    const int left = r.right() - c.width() + 1;
    const int top = r.bottom() - c.height() + 1;

    QRect next;
    switch (m_nHitZone) {
    case None: next = r.translated(newTopLeft - r.topLeft()); break;
    case Left: next = QRect(QPoint(left, r.top()), r.bottomRight()); break;
    case Top: next = QRect(QPoint(r.left(), top), r.bottomRight()); break;
    case Right: next = QRect(r.topLeft(), QPoint(newBottomRight.x(), r.bottom())); break;
    case Bottom: next = QRect(r.topLeft(), QPoint(r.right(), newBottomRight.y())); break;
    case TopLeft: next = QRect(QPoint(left, top), r.bottomRight()); break;
    case BottomLeft: next = QRect(QPoint(left, r.top()), QPoint(r.right(), newBottomRight.y())); break;
    case TopRight: next = QRect(QPoint(r.left(), top), QPoint(newBottomRight.x(), r.bottom())); break;
    case BottomRight: next = QRect(r.topLeft(), newBottomRight); break;
    default: next = r; break;
    }
    // setSize keeps the top-left, so a right or bottom edge gives way when bounded.
    next.setSize(boundedSize(window, next.size()));
    if (next != r)
        window->setGeometry(next);
}

void MWindowFrame::showMaximized() {
    // Saves the geometry to restore first; calling it while already maximised saves the maximised
    // one.
    m_oNormalRect = m_pHost->geometry();
    m_bMaximized = true;
    // The primary screen's available area, without taskbars and panels, whatever screen the window
    // is on.
    m_pHost->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
}

void MWindowFrame::showNormal() {
    m_bMaximized = false;
    m_pHost->setGeometry(m_oNormalRect);
}

void MWindowFrame::toggleMaximized() {
    // Besides the geometry, each branch swaps the maximise action's icon and text so its button
    // offers the opposite step.
    if (m_bMaximized) {
        m_bMaximized = false;
        m_pHost->setGeometry(m_oNormalRect);
        m_pMaxAction->setIcon(QIcon(QString::fromLatin1(kMaxIcon)));
        m_pMaxAction->setText(QObject::tr("最大化"));
    } else {
        showMaximized();
        m_pMaxAction->setIcon(QIcon(QString::fromLatin1(kRestoreIcon)));
        m_pMaxAction->setText(QObject::tr("还原"));
    }
}
