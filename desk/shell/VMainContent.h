#pragma once

#include <QMainWindow>

// Host of every dock panel inside the main window; its saved state is the
// user's layout.
class VMainContent : public QMainWindow {
    Q_OBJECT
public:
    explicit VMainContent(QWidget* parent = nullptr);
    ~VMainContent() override;
};
