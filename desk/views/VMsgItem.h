#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;

// One row of the risk message list: the text, which blinks briefly when it
// arrives, and the read button that dismisses the row.
class VMsgItem final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kDarkStyle = "background-color: rgb(22, 129, 192);";
    static constexpr const char* kLightStyle = "background-color: rgb(193, 217, 243);";

    explicit VMsgItem(QWidget* parent = nullptr);
    ~VMsgItem() override;

    // Shows the text as it stands (it comes from the servers) and starts the blink.
    void setText(const QString& text);
    QString text() const;

    QLabel* label() const { return m_pLabel; }
    QToolButton* readButton() const { return m_pReadButton; }
    QTimer* blinkTimer() const { return m_pTimer; }

public slots:
    void onTimer();
    void onClickBtn();

private:
    QHBoxLayout* m_pLayout = nullptr;
    QLabel* m_pLabel = nullptr;
    QToolButton* m_pReadButton = nullptr;
    QTimer* m_pTimer = nullptr;
    int m_nTicks = 0;
};
