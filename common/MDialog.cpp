#include "MDialog.h"

#include <QAction>
#include <QMouseEvent>

MDialog::MDialog(QWidget* parent) : QDialog(parent), m_oFrame(this, MWindowFrame::Kind::Dialog) {
    connect(m_oFrame.closeAction(), &QAction::triggered, this, &MDialog::doActionCloseTriggered);
    connect(m_oFrame.maxAction(), &QAction::triggered, this, &MDialog::doActionMaxTriggered);
    connect(m_oFrame.minAction(), &QAction::triggered, this, &MDialog::doActionMinTriggered);
}

MDialog::~MDialog() = default;

void MDialog::showMaximized() { m_oFrame.showMaximized(); }
void MDialog::showNormal() { m_oFrame.showNormal(); }
void MDialog::doActionCloseTriggered() { close(); }
void MDialog::doActionMaxTriggered() { m_oFrame.toggleMaximized(); }
void MDialog::doActionMinTriggered() { QDialog::showMinimized(); }

void MDialog::mousePressEvent(QMouseEvent* event) {
    if (!m_oFrame.mousePress(event))
        QDialog::mousePressEvent(event);
}

void MDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_oFrame.mouseRelease(event))
        QDialog::mouseReleaseEvent(event);
}

void MDialog::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_oFrame.mouseDoubleClick(event))
        QDialog::mouseDoubleClickEvent(event);
}

void MDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!m_oFrame.mouseMove(event))
        QDialog::mouseMoveEvent(event);
}

void MDialog::paintEvent(QPaintEvent*) { m_oFrame.paint(); }

void MDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_oFrame.layoutTitleBar();
}
