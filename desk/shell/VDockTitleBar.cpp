/*
 * Builds a custom title bar for a QDockWidget: a title label at the left, a stretch, a free area
 * that callers fill through addWidget, a hidden menu button, and dock, float and hide buttons.
 * Each button is driven by a QAction, and the slots act on the parent dock found through dock().
 * onTopLevelChanged and onFeaturesChanged both set the visibility of the dock and float buttons.
 * Whichever of the two ran last decides what shows.
 */
#include "VDockTitleBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

namespace {

// With a null action the button stays bare. The menu button is made this way and gets its popup
// mode afterwards.
QToolButton* makeButton(QWidget* parent, const char* name, QAction* action) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    if (action)
        button->setDefaultAction(action);
    return button;
}

}  // namespace

VDockTitleBar::VDockTitleBar(QDockWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dockTitleBar"));

    m_pHideAction = new QAction(tr("隐藏"), this);
    connect(m_pHideAction, &QAction::triggered, this, &VDockTitleBar::onHideActionClicked);
    m_pFloatAction = new QAction(tr("浮动"), this);
    connect(m_pFloatAction, &QAction::triggered, this, &VDockTitleBar::onFloatActionClicked);
    m_pDockAction = new QAction(tr("嵌入"), this);
    connect(m_pDockAction, &QAction::triggered, this, &VDockTitleBar::onDockActionClicked);

    // The buttons take their text, icon and visibility from their actions. The slots below
    // therefore set each action and its button together.
    m_pDockButton = makeButton(this, "btnDockDock", m_pDockAction);
    m_pFloatButton = makeButton(this, "btnDockFloat", m_pFloatAction);
    m_pHideButton = makeButton(this, "btnDockHide", m_pHideAction);
    m_pMenuButton = makeButton(this, "btnCustomMenu", nullptr);
    m_pMenuButton->hide();
    m_pMenuButton->setPopupMode(QToolButton::InstantPopup);

    m_pTitleLabel = new QLabel(this);
    m_pHideAction->setIcon(QIcon(QStringLiteral(":/img/img/win/dock_close")));
    m_pDockAction->setIcon(QIcon(QStringLiteral(":/img/img/win/dock_docked")));
    m_pFloatAction->setIcon(QIcon(QStringLiteral(":/img/img/win/dock_floating")));
    m_pCustomArea = new QWidget(this);

    // Layout order from left to right: title, stretch, custom widgets, menu, dock, float, hide.
    // The stretch pushes everything after the title to the right edge.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pTitleLabel);
    row->addStretch();
    row->addWidget(m_pCustomArea);
    row->addWidget(m_pMenuButton);
    row->addWidget(m_pDockButton);
    row->addWidget(m_pFloatButton);
    row->addWidget(m_pHideButton);
    setContentsMargins(0, 0, 0, 0);
    m_pCustomLayout = new QHBoxLayout(m_pCustomArea);
    m_pCustomLayout->setContentsMargins(0, 0, 0, 0);
    m_pCustomArea->setContentsMargins(0, 0, 0, 0);

    // The label starts with the dock's own title. It stays blank when the bar has no dock parent.
    if (parent)
        m_pTitleLabel->setText(parent->windowTitle());
}

VDockTitleBar::~VDockTitleBar() = default;

void VDockTitleBar::setTitle(const QString& title) { m_pTitleLabel->setText(title); }

QString VDockTitleBar::title() const { return m_pTitleLabel->text(); }

void VDockTitleBar::setButtonsVisible(bool on) {
    m_pDockButton->setVisible(on);
    m_pFloatButton->setVisible(on);
    m_pHideButton->setVisible(on);
}

void VDockTitleBar::addWidget(QWidget* widget) { m_pCustomLayout->addWidget(widget); }

// The slots act on the dock that holds this title bar.
QDockWidget* VDockTitleBar::dock() const { return qobject_cast<QDockWidget*>(parentWidget()); }

// A floating dock offers only "dock" and a docked one only "float". For example, topLevel true
// shows the dock button and hides the float button.
void VDockTitleBar::onTopLevelChanged(bool topLevel) {
    m_pDockAction->setVisible(topLevel);
    m_pDockButton->setVisible(topLevel);
    m_pFloatAction->setVisible(!topLevel);
    m_pFloatButton->setVisible(!topLevel);
}

// Both float and dock actions take the floatable flag. When the dock is floatable, both buttons
// show until the next onTopLevelChanged splits them again.
void VDockTitleBar::onFeaturesChanged(QDockWidget::DockWidgetFeatures features) {
    const bool closable = features.testFlag(QDockWidget::DockWidgetClosable);
    const bool floatable = features.testFlag(QDockWidget::DockWidgetFloatable);
    m_pHideAction->setVisible(closable);
    m_pHideButton->setVisible(closable);
    for (QAction* action : {m_pFloatAction, m_pDockAction})
        action->setVisible(floatable);
    m_pFloatButton->setVisible(m_pFloatAction->isVisible());
    m_pDockButton->setVisible(m_pDockAction->isVisible());
}

// With no dock parent, nothing floats, but the bar is still shown.
void VDockTitleBar::onFloatActionClicked() {
    if (QDockWidget* d = dock())
        d->setFloating(true);
    show();
}

void VDockTitleBar::onDockActionClicked() {
    if (QDockWidget* d = dock())
        d->setFloating(false);
}

// Hides the whole dock, then marks the bar itself visible, so it is not left hidden when the dock
// is shown again.
void VDockTitleBar::onHideActionClicked() {
    if (QDockWidget* d = dock())
        d->hide();
    show();
}

void VDockTitleBar::onCloseActionClicked() {
    if (QDockWidget* d = dock())
        d->close();
}

void VDockTitleBar::onPopupMenuActionClicked() { m_pMenuButton->showMenu(); }

// Drawing PE_Widget lets a style sheet paint the background of this plain QWidget subclass.
void VDockTitleBar::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
