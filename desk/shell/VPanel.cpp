#include "VPanel.h"

VPanel::VPanel(QWidget* parent) : QFrame(parent) {}

VPanel::~VPanel() = default;
