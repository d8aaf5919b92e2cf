#pragma once

#include <QDockWidget>

class VDockTitleBar;

// Dock panel of the main window, with our own title bar.
class VDockWidget : public QDockWidget {
    Q_OBJECT
public:
    explicit VDockWidget(const QString& title, QWidget* parent = nullptr);
    ~VDockWidget() override;

    void setTitleButtonsVisible(bool on);
    void addTitleWidget(QWidget* widget);
    VDockTitleBar* titleBar() const { return m_pTitleBar; }

private:
    VDockTitleBar* m_pTitleBar = nullptr;
};
