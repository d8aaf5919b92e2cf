#pragma once

#include <QWidget>

#include <memory>

class LoadingDialog;

// The status bar's connection display: the last state text of the risk
// servers' link (kind 0) and of the market-data feed (kind 1), and the
// key-data loading dialog while the instrument list loads after login.
class VStateCube final : public QWidget
{
    Q_OBJECT

public:
    explicit VStateCube(QWidget* parent = nullptr);
    ~VStateCube() override;

    LoadingDialog* loadingDialog() const { return m_pLoading; }

public slots:
    void showInfo(const int kind, const QString& text);

private:
    struct Form;
    std::unique_ptr<Form> m_pForm;
    LoadingDialog* m_pLoading = nullptr;
};
