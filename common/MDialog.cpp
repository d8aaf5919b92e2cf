/*
 * Connects the frame's close, maximise and minimise actions to the dialog. Close closes it,
 * maximise toggles the frame's own maximised state, and minimise uses QDialog's. MDialog keeps no
 * window state of its own; it is all held in m_oFrame.
 */
#include "MDialog.h"

#include <QAction>

MDialog::MDialog(QWidget* parent) : MFramedWindow<QDialog>(parent, MWindowFrame::Kind::Dialog) {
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
