#pragma once

#include <QDockWidget>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;

// Title bar of a dock panel: the title at the left, a free area for extra
// widgets, and buttons to dock, float and hide the dock it belongs to.
class VDockTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit VDockTitleBar(QDockWidget* parent = nullptr);
    ~VDockTitleBar() override;

    void setTitle(const QString& title);
    QString title() const;
    void setButtonsVisible(bool on);
    void addWidget(QWidget* widget);

public slots:
    void onTopLevelChanged(bool topLevel);
    void onFeaturesChanged(QDockWidget::DockWidgetFeatures features);

protected slots:
    void onFloatActionClicked();
    void onDockActionClicked();
    void onHideActionClicked();
    void onCloseActionClicked();
    void onPopupMenuActionClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDockWidget* dock() const;

    QLabel* m_pTitleLabel = nullptr;
    QAction* m_pHideAction = nullptr;
    QAction* m_pDockAction = nullptr;
    QAction* m_pFloatAction = nullptr;
    QToolButton* m_pDockButton = nullptr;
    QToolButton* m_pFloatButton = nullptr;
    QToolButton* m_pHideButton = nullptr;
    QToolButton* m_pMenuButton = nullptr;
    QWidget* m_pCustomArea = nullptr;
    QHBoxLayout* m_pCustomLayout = nullptr;
};
