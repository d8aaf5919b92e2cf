#pragma once

#include "LoginUser.h"
#include "RiskAccount.h"

#include <QObject>
#include <QString>

// Minimal stand-in of the request facade: a login "against nothing" that
// accepts any non-empty user name, so that the program can start, log in and
// shut down before the business API is in. Replaced by the real facade with
// the risk business core.
class VBZRisk final : public QObject
{
    Q_OBJECT

public:
    explicit VBZRisk(QObject* parent = nullptr);
    ~VBZRisk() override;

    LoginUser loginUser() const { return m_oLoginUser; }

signals:
    void onShowProgressMsg(int percent, const QString& message);
    void onShowErrMsg(const QString& message);
    void onShowInfoMsg(const QString& message);

public slots:
    void doLogin(const QString& user, const QString& password, int loginType);
    void doLoginCompleted(int code, const QString& message);
    void doBZLogin() {}
    void doBZSubscribeChildAccount() {}
    void doBZSubscribeRiskInfo() {}
    void doChangeConnState(bool) {}
    void doBZQryBanOpen() {}
    void doBzRecvAccountData(const RiskAccount&) {}

private:
    LoginUser m_oLoginUser;
};
