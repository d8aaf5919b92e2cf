#pragma once

#include "RiskMetaTypes.h"
#include "VPanel.h"

class QStandardItemModel;
class QTableView;

// The dock panel "昨日结存": one row, the last settlement record the risk
// servers returned for the selected account. The request goes out from the
// request facade when the selection changes; this panel only empties itself
// then and shows what arrives.
class VSettlementView final : public VPanel
{
    Q_OBJECT

public:
    enum Column {
        TradingDay,
        SettlementID,
        BrokerID,
        InvestorID,
        SequenceNo,
        PreBalance,
        Balance,
        Available,
        WithdrawQuota,
        CloseProfit,
        PositionProfit,
        Commission,
        Equity,
        CurrMargin,
        ColumnCount
    };

    explicit VSettlementView(QWidget* parent = nullptr);
    ~VSettlementView() override;

    QTableView* tableView() const { return m_pView; }
    QStandardItemModel* model() const { return m_pModel; }

    // The cell texts of a record, columns in order.
    static QStringList cellTexts(const kuno::risk::Settlement_Data& data);

    // The header state files.
    QString saveViewSatate(const QString& path, const QString& backupPath);
    void readViewSatate(const QString& path, const QString& backupPath);

public slots:
    void doCurrentAccountChange(const QString& account);
    void doCurrentAccountUpdate(const QString& account);
    void doRecvSettlementData(const kuno::risk::Settlement_Data& data);

protected:
    QString writeHeaderState() override;

private:
    QTableView* m_pView = nullptr;
    QStandardItemModel* m_pModel = nullptr;
};
