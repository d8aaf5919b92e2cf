#include "MWidget.h"

#include <QAction>
#include <QMouseEvent>

MWidget::MWidget(QWidget* parent) : QWidget(parent), m_oFrame(this, MWindowFrame::Kind::Window) {
    connect(m_oFrame.closeAction(), &QAction::triggered, this, &MWidget::doActionCloseTriggered);
    connect(m_oFrame.maxAction(), &QAction::triggered, this, &MWidget::doActionMaxTriggered);
    connect(m_oFrame.minAction(), &QAction::triggered, this, &MWidget::doActionMinTriggered);
}

MWidget::~MWidget() = default;

void MWidget::showMaximized() { m_oFrame.showMaximized(); }
void MWidget::showNormal() { m_oFrame.showNormal(); }
void MWidget::doActionCloseTriggered() { close(); }
void MWidget::doActionMaxTriggered() { m_oFrame.toggleMaximized(); }
void MWidget::doActionMinTriggered() { QWidget::showMinimized(); }

void MWidget::mousePressEvent(QMouseEvent* event) {
    if (!m_oFrame.mousePress(event))
        QWidget::mousePressEvent(event);
}

void MWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_oFrame.mouseRelease(event))
        QWidget::mouseReleaseEvent(event);
}

void MWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_oFrame.mouseDoubleClick(event))
        QWidget::mouseDoubleClickEvent(event);
}

void MWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!m_oFrame.mouseMove(event))
        QWidget::mouseMoveEvent(event);
}

void MWidget::paintEvent(QPaintEvent*) { m_oFrame.paint(); }

void MWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_oFrame.layoutTitleBar();
}
