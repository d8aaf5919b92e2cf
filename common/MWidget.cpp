/*
 * Ties the frame's three title-bar actions to the window and sends maximising and restoring
 * through the frame, which keeps its own maximised state and normal rectangle.
 */
#include "MWidget.h"

#include <QAction>

MWidget::MWidget(QWidget* parent) : MFramedWindow<QWidget>(parent, MWindowFrame::Kind::Window) {
    connect(m_oFrame.closeAction(), &QAction::triggered, this, &MWidget::doActionCloseTriggered);
    connect(m_oFrame.maxAction(), &QAction::triggered, this, &MWidget::doActionMaxTriggered);
    connect(m_oFrame.minAction(), &QAction::triggered, this, &MWidget::doActionMinTriggered);
}

MWidget::~MWidget() = default;

void MWidget::showMaximized() { m_oFrame.showMaximized(); }
void MWidget::showNormal() { m_oFrame.showNormal(); }
void MWidget::doActionCloseTriggered() { close(); }
void MWidget::doActionMaxTriggered() { m_oFrame.toggleMaximized(); }
// Only minimising goes to Qt itself, since the frame tracks no minimised state.
void MWidget::doActionMinTriggered() { QWidget::showMinimized(); }
