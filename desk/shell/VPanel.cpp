/*
 * Saves a panel's header state once, until markHeaderStateUnsaved clears the flag.
 */
#include "VPanel.h"

VPanel::VPanel(QWidget* parent) : QFrame(parent) {}

VPanel::~VPanel() = default;

QString VPanel::saveHeaderState()
{
    if (m_bStateSaved)
        return QString();
    m_bStateSaved = true;
    return writeHeaderState();
}
