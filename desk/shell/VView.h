/*
 * Declares VView, whose title band is built from QToolButtons, QActions and an optional
 * QStatusBar. The band is laid out by hand from the sizes held in the fields below, not by a
 * QLayout.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QAction;
class QStatusBar;
class QToolButton;

// Child widget with a 20-pixel title band carrying the same title-bar items as
// the frameless windows. It has no frame and handles no mouse events; its
// maximise button uses the window system's own state.
class VView : public QWidget {
    Q_OBJECT
public:
    explicit VView(QWidget* parent = nullptr);
    ~VView() override;

    void setCloseVisible(bool on);
    void setMaxVisible(bool on);
    void setMinVisible(bool on);
    void setDropVisible(bool on);
    void setStatusBarVisible(bool on);
    bool isCloseVisible() const { return m_bCloseVisible; }
    bool isMaxVisible() const { return m_bMaxVisible; }
    bool isMinVisible() const { return m_bMinVisible; }
    bool isDropVisible() const { return m_bDropVisible; }
    bool isStatusBarVisible() const { return m_bStatusBarVisible; }
    // Stored and returned only; nothing in VView's own layout or painting consults it.
    void setResizable(bool on) { m_bResizable = on; }
    bool isResizable() const { return m_bResizable; }
    QToolButton* winIconButton() const { return m_pWinIconButton; }
    QToolButton* dropButton() const { return m_pDropButton; }
    QStatusBar* statusBar() const { return m_pStatusBar; }
    void addTitleWidget(QWidget* widget);

private slots:
    void doActionCloseTriggered();
    void doActionMaxTriggered();
    void doActionMinTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setFlag(bool& flag, bool on, QWidget* widget);
    void layoutTitleBar();

    QAction* m_pCloseAction = nullptr;
    QAction* m_pMaxAction = nullptr;
    QAction* m_pMinAction = nullptr;
    QToolButton* m_pCloseButton = nullptr;
    QToolButton* m_pMaxButton = nullptr;
    QToolButton* m_pMinButton = nullptr;
    QToolButton* m_pDropButton = nullptr;
    QToolButton* m_pWinIconButton = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    // Also used as the top contents margin, so children laid out in the widget sit below the band.
    int m_nTitleHeight = 20;
    int m_nButtonSize = 20;
    int m_nSpacing = 2;
    int m_nTitleWidgetGap = 6;
    // Right edge available to the title text, recomputed by every layoutTitleBar; 0 until the
    // first layout.
    int m_nTitleTextWidth = 0;
    QColor m_oTitleTextColor = QColor::fromRgb(10);
    bool m_bResizable = true;
    // These flags start false to match the hidden buttons; setFlag relies on the two staying in
    // step.
    bool m_bCloseVisible = false;
    bool m_bMaxVisible = false;
    bool m_bMinVisible = false;
    bool m_bDropVisible = false;
    bool m_bStatusBarVisible = false;
    // In insertion order: the first widget added sits nearest the buttons.
    QList<QWidget*> m_oTitleWidgets;
};
