#pragma once

#include <QPushButton>

// Push button type for title bars; its class name serves style-sheet selectors.
class VTitleButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};
