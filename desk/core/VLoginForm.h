#pragma once

#include "MDialog.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

// Minimal stand-in of the login dialog: enough for main to show the start-up
// message, take a user name and password, and end with the login's result.
// Replaced by the real dialog with the risk business core.
class VLoginForm final : public MDialog
{
    Q_OBJECT

public:
    explicit VLoginForm(QWidget* parent = nullptr);
    ~VLoginForm() override;

    void setStartupState();
    void setIdleState();
    void setBusyState();

signals:
    void onLogin(const QString& user, const QString& password, int loginType);

public slots:
    void doLoginCompleted(int code, const QString& message);
    void doShowProgressMsg(int percent, const QString& message);

private slots:
    void doLoginClicked();
    // The settings button of the title bar: the options dialog's five pages.
    void doBtnSetupClicked();

private:
    void showState(bool inputVisible, bool progressVisible);

    QLabel* m_pMessage = nullptr;
    QWidget* m_pLoginArea = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QProgressBar* m_pProgress = nullptr;
};
