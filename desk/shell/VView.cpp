/*
 * A child widget that draws its own title band. Its buttons start hidden and appear only through
 * the set...Visible setters, and each change re-runs layoutTitleBar. That layout packs the visible
 * buttons against the right edge, puts added title widgets to their left, and records where the
 * title text must stop. paintEvent then draws the window title between the window icon and that
 * limit. The close, minimise and maximise buttons fire QActions that act on this widget's own
 * window state.
 */
#include "VView.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>

namespace {

const char* const kMaxIcon = ":/img/img/win/win_max.png";
const char* const kRestoreIcon = ":/img/img/win/win_restore.png";

// Each button is a square of the given side, with an icon of the same size. It starts hidden so
// that layoutTitleBar and the visibility flags, which all start false, agree from the start.
QToolButton* makeButton(QWidget* parent, const char* name, QAction* action, int side) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // The title images are white, drawn for the dark title bars; on the view's
    // light band they need that dark ground under them to be seen.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: rgb(70,90,120); }"
                                         "QToolButton:hover { background: #1B89CA; }"
                                         "QToolButton#sysQuit:hover { background: #E81123; }"));
    if (action)
        button->setDefaultAction(action);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(side, side));
    button->hide();
    return button;
}

}  // namespace

VView::VView(QWidget* parent) : QWidget(parent) {
    resize(200, 100);
    setMouseTracking(true);
    // The top margin reserves the title band, so any layout set on this widget starts below the
    // buttons.
    setContentsMargins(0, m_nTitleHeight, 0, 0);

    m_pCloseAction = new QAction(QIcon(QStringLiteral(":/img/img/win/win_quit.png")), tr("关闭"), this);
    m_pMaxAction = new QAction(QIcon(QString::fromLatin1(kMaxIcon)), tr("最大化"), this);
    m_pMinAction = new QAction(QIcon(QStringLiteral(":/img/img/win/win_min.png")), tr("最小化"), this);
    connect(m_pCloseAction, &QAction::triggered, this, &VView::doActionCloseTriggered);
    connect(m_pMaxAction, &QAction::triggered, this, &VView::doActionMaxTriggered);
    connect(m_pMinAction, &QAction::triggered, this, &VView::doActionMinTriggered);

    m_pCloseButton = makeButton(this, "sysQuit", m_pCloseAction, m_nButtonSize);
    m_pMaxButton = makeButton(this, "sysMax", m_pMaxAction, m_nButtonSize);
    m_pMinButton = makeButton(this, "sysMin", m_pMinAction, m_nButtonSize);
    // The drop button has no action; with InstantPopup it opens whatever menu a caller gives it
    // through dropButton().
    m_pDropButton = makeButton(this, "sysDrop", nullptr, m_nButtonSize);
    m_pDropButton->setIcon(QIcon(QStringLiteral(":/img/img/win/win_setting.png")));
    m_pDropButton->setPopupMode(QToolButton::InstantPopup);
    m_pWinIconButton = makeButton(this, "sysWinIcon", nullptr, m_nButtonSize);
    m_pStatusBar = new QStatusBar(this);
    m_pStatusBar->hide();
}

VView::~VView() = default;

// Returns early when the flag already matches, which avoids a needless relayout. The flag and the
// widget's visibility therefore change only together.
void VView::setFlag(bool& flag, bool on, QWidget* widget) {
    if (flag == on)
        return;
    flag = on;
    widget->setVisible(on);
    layoutTitleBar();
}

void VView::setCloseVisible(bool on) { setFlag(m_bCloseVisible, on, m_pCloseButton); }
void VView::setMaxVisible(bool on) { setFlag(m_bMaxVisible, on, m_pMaxButton); }
void VView::setMinVisible(bool on) { setFlag(m_bMinVisible, on, m_pMinButton); }
void VView::setDropVisible(bool on) { setFlag(m_bDropVisible, on, m_pDropButton); }
void VView::setStatusBarVisible(bool on) { setFlag(m_bStatusBarVisible, on, m_pStatusBar); }

// The widget is reparented so that move() in layoutTitleBar works in this widget's coordinates.
// Adding the same widget twice reserves two slots, and it ends up in the leftmost one.
void VView::addTitleWidget(QWidget* widget) {
    if (widget->parentWidget() != this)
        widget->setParent(this);
    m_oTitleWidgets.append(widget);
    layoutTitleBar();
}

// Positions are taken from the right edge leftwards: close, max, min, drop, then the title widgets
// in the order they were added. For example, at width 200 with close and max shown, the cursor
// goes 200→178→156. One title widget then lands at 130, and 130 becomes the right limit of the
// title text.
void VView::layoutTitleBar() {
    int cursor = width();
    const std::pair<QToolButton*, bool> buttons[] = {
        {m_pCloseButton, m_bCloseVisible}, {m_pMaxButton, m_bMaxVisible},
        {m_pMinButton, m_bMinVisible}, {m_pDropButton, m_bDropVisible}};
    for (const auto& [button, shown] : buttons) {
        if (!shown)
            continue;
        cursor -= m_nSpacing + m_nButtonSize;
        button->move(cursor, 0);
    }
    for (QWidget* widget : qAsConst(m_oTitleWidgets)) {
        widget->resize(m_nButtonSize, m_nButtonSize);
        cursor -= m_nTitleWidgetGap + m_nButtonSize;
        widget->move(cursor, 0);
    }
    m_nTitleTextWidth = cursor;
    m_pWinIconButton->move(m_nSpacing, 0);
    // The status bar is only placed when visible. It spans the full width at the bottom, at its
    // size-hint height.
    if (m_bStatusBarVisible)
        m_pStatusBar->setGeometry(0, height() - m_pStatusBar->sizeHint().height(), width(),
                                  m_pStatusBar->sizeHint().height());
}

void VView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The text starts after the window icon only when the icon is visible. With the 20-pixel icon,
    // x is 2+20+2=24, and with a limit of 130 the text gets 106 pixels. qMax keeps the width from
    // going negative when title widgets crowd past the icon.
    int x = m_nSpacing;
    if (m_pWinIconButton->isVisible())
        x += m_pWinIconButton->width() + m_nSpacing;
    painter.setPen(m_oTitleTextColor);
    painter.drawText(QRect(x, 0, qMax(0, m_nTitleTextWidth - x), m_nTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     windowTitle());
}

void VView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTitleBar();
}

void VView::doActionCloseTriggered() { close(); }

void VView::doActionMinTriggered() { showMinimized(); }

// The state is read before the change. The icon and caption then switch between the maximise and
// restore forms to match the new state.
void VView::doActionMaxTriggered() {
    if (isMaximized()) {
        showNormal();
        m_pMaxAction->setIcon(QIcon(QString::fromLatin1(kMaxIcon)));
        m_pMaxAction->setText(tr("最大化"));
    } else {
        showMaximized();
        m_pMaxAction->setIcon(QIcon(QString::fromLatin1(kRestoreIcon)));
        m_pMaxAction->setText(tr("还原"));
    }
}
