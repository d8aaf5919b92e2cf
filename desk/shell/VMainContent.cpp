/*
 * Builds and destroys the main content window, a plain QMainWindow.
 */
#include "VMainContent.h"

VMainContent::VMainContent(QWidget* parent) : QMainWindow(parent) {}

VMainContent::~VMainContent() = default;
