#pragma once

#include "MDialog.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class VEdit;
class VPanel;

// The first window of the program: shown at once in its start-up state while
// the rest is built, then run modally for the login. It hands user, password
// and login type to the request facade (onLogin), shows the login's progress
// and ends with accept when the login it asked for succeeds. It keeps the
// saved logins and opens the options from its title bar.
class VLoginForm final : public MDialog
{
    Q_OBJECT

public:
    enum State { Startup = 0, Input = 1, Busy = 2 };

    explicit VLoginForm(QWidget* parent = nullptr);
    ~VLoginForm() override;

    void setStartupState();
    void setIdleState();
    void setBusyState();
    int state() const { return m_nState; }

signals:
    void onLogin(const QString& user, const QString& password, const int loginType);

public slots:
    void doShowProgressMsg(int percent, const QString& message);
    void doLoginCompleted(int code, const QString& message);

private slots:
    void doBtnLoginClicked();
    // The settings button of the title bar: the options dialog's five pages.
    void doBtnSetupClicked();
    void doBtnMinClicked();
    void doBtnExitClicked();
    void doTextChanged(QString text);

protected:
    // The face is the style sheet's; the frame draws no title text of its
    // own here, so that only the title label shows it.
    void paintEvent(QPaintEvent* event) override;

private:
    // The title bar's buttons, the input widgets and the progress bar for the
    // state; then the dialog is shown and repainted at once.
    void showState(State state);

    QLabel* m_pMsg = nullptr;
    VPanel* m_pLoginArea = nullptr;
    QGridLayout* m_pGrid = nullptr;
    QLabel* m_pPwdIcon = nullptr;
    VEdit* m_pPwd = nullptr;
    QLabel* m_pUserIcon = nullptr;
    QComboBox* m_pUser = nullptr;
    QLabel* m_pVersion = nullptr;
    QLabel* m_pLogo = nullptr;
    QLabel* m_pTitle = nullptr;
    QCheckBox* m_pType = nullptr;
    QCheckBox* m_pMind = nullptr;
    QPushButton* m_pLogin = nullptr;
    QPushButton* m_pExit = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QToolButton* m_pSetup = nullptr;
    int m_nState = Startup;
    // Set by the login button until its answer: a login completed for
    // anybody else (the facade logging in again after a reconnect) is not
    // this dialog's to save or accept.
    bool m_bAwaitingLogin = false;
};
