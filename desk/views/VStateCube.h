#pragma once

#include <QWidget>

class QLabel;

// Minimal stand-in of the connection state display: the last state text of
// each link. Replaced by the real display with the monitoring views.
class VStateCube final : public QWidget
{
    Q_OBJECT

public:
    explicit VStateCube(QWidget* parent = nullptr);
    ~VStateCube() override;

public slots:
    void showInfo(int kind, const QString& text);

private:
    QLabel* m_pRisk = nullptr;
    QLabel* m_pMarket = nullptr;
};
