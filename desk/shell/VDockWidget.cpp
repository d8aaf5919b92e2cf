/*
 * Dock widget that replaces the standard title bar with a VDockTitleBar, whose buttons show from
 * the start. The two setters only forward to the bar.
 */
#include "VDockWidget.h"

#include "VDockTitleBar.h"

VDockWidget::VDockWidget(const QString& title, QWidget* parent) : QDockWidget(title, parent) {
    m_pTitleBar = new VDockTitleBar(this);
    // The bar is a child of the dock, so its dock() slots find this widget.
    setTitleBarWidget(m_pTitleBar);
    m_pTitleBar->setButtonsVisible(true);
    m_pTitleBar->setTitle(title);
    m_pTitleBar->show();
}

VDockWidget::~VDockWidget() = default;

void VDockWidget::setTitleButtonsVisible(bool on) { m_pTitleBar->setButtonsVisible(on); }

void VDockWidget::addTitleWidget(QWidget* widget) { m_pTitleBar->addWidget(widget); }
