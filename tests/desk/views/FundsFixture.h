#pragma once

// The funds panel's tests: the views' program folder, a cache of their own
// and a small account tree behind the panel's tree seam.

#include "FieldCopy.h"
#include "VBZData.h"
#include "VTdAcctModel.h"
#include "VTdAcctView.h"
#include "ViewsFixture.h"

#include <QMap>

#include <memory>

// A tree given by each account's parent.
struct FakeTree
{
    QMap<QString, QString> parents;
    QString current;
    int childScans = 0;

    bool isDescendant(const QString& account, const QString& ancestor) const
    {
        for (QString up = parents.value(account); !up.isEmpty(); up = parents.value(up))
            if (up == ancestor)
                return true;
        return false;
    }
    QStringList childAccounts(const QString& account)
    {
        ++childScans;
        QStringList below;
        for (const QString& id : parents.keys())
            if (isDescendant(id, account))
                below << id;
        return below;
    }
    VTdAcctView::AccountTree seam()
    {
        return {[this] { return current; }, [this](const QString& a) { return childAccounts(a); },
                [this](const QString& a, const QString& b) { return isDescendant(a, b); }};
    }
};

// Figures that are all different, so a column showing the wrong field shows.
inline kuno::risk::TradingAccount fundsRecord(const QString& id, double shares = 1000)
{
    kuno::risk::TradingAccount r{};
    copyToField(r.AccountID, id, FieldUse::Identifier, "AccountID");
    r.PreBalance = 1000;
    r.CloseProfit = 50;
    r.PositionProfit = 20;
    r.Commission = 5;
    r.Deposit = 300;
    r.Withdraw = 100;
    r.FrozenCash = 7;
    r.Available = 800;
    r.WithdrawQuota = 600;
    r.CurrMargin = 253;
    r.Credit = 40;
    r.Shares = shares;
    r.NetValue = 1.1;
    return r;
}

class FundsFixture : public ViewsFixture
{
protected:
    void SetUp() override
    {
        ViewsFixture::SetUp();
        m_pOldData = g_pBZData;
        m_pData = std::make_unique<VBZData>();
        g_pBZData = m_pData.get();
        // A -> B -> C -> D, X apart.
        tree.parents = {{"B", "A"}, {"C", "B"}, {"D", "C"}, {"A", ""}, {"X", ""}};
    }
    void TearDown() override
    {
        g_pBZData = m_pOldData;
        m_pData.reset();
        ViewsFixture::TearDown();
    }

    // A record arriving as the callback side delivers it: cached first.
    static void arrive(VTdAcctView& view, const kuno::risk::TradingAccount& record)
    {
        g_pBZData->setTradingAccount(record);
        view.doRecvTradingAccountData(record);
    }
    static QVariant cell(const VTdAcctView& view, const QString& key, int column)
    {
        const int row = view.model()->rowOf(key);
        return row < 0 ? QVariant() : view.model()->cells(row)[column];
    }
    // The keys the table shows, top to bottom.
    static QStringList shownKeys(const QAbstractItemModel& model)
    {
        QStringList keys;
        for (int row = 0; row < model.rowCount(); ++row)
            keys << model.index(row, 0).data().toString();
        return keys;
    }
    static TradingAccountStat cachedStat(const QString& key)
    {
        TradingAccountStat stat{};
        g_pBZData->getTradingAccountStat(stat, key);
        return stat;
    }

    FakeTree tree;

private:
    QPointer<VBZData> m_pOldData;
    std::unique_ptr<VBZData> m_pData;
};
