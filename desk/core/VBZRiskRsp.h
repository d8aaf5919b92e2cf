#pragma once

#include "RiskAccount.h"

#include <QObject>
#include <QString>

// Minimal stand-in of the callback receiver: the signals the dispatcher wires,
// nothing behind them yet. Replaced by the real receiver with the risk
// business core.
class VBZRiskRsp final : public QObject
{
    Q_OBJECT

public:
    explicit VBZRiskRsp(QObject* parent = nullptr);
    ~VBZRiskRsp() override;

signals:
    void onLoginCompleted(int code, const QString& message);
    void onBZLogin();
    void onBZSubscribeChildAccount();
    void onBZSubscribeRiskInfo();
    void onChangeConnState(bool connected);
    void onBZQryBanOpen();
    void connInfo(int kind, const QString& text);
    void onRecvAccountData(const RiskAccount& account);
};
