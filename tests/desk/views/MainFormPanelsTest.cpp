// The orders, ban-open and risk message panels as the main window holds them:
// fed by the callback side, the first account's one order query, the
// reminder policy after the login, the requests a selection sends before the
// panels follow it.

#include "FieldCopy.h"
#include "ModalBoxes.h"
#include "VAccountView.h"
#include "VBZRisk.h"
#include "VBanOpenView.h"
#include "VConfig.h"
#include "VLocalDb.h"
#include "VMainForm.h"
#include "VMsgItem.h"
#include "VMsgView.h"
#include "VOrderModel.h"
#include "VOrderView.h"
#include "VInvPstView.h"
#include "VSettlementView.h"
#include "VTdAcctModel.h"
#include "VTdAcctView.h"
#include "VWaitOrderModel.h"
#include "VWaitOrderView.h"
#include "ViewsFixture.h"

#include <QStandardItemModel>
#include <QTreeView>

#include <cstring>

namespace {

using MainFormPanelsTest = ViewsFixture;

TEST_F(MainFormPanelsTest, PanelsHearTheCallbackSide)
{
    VMainForm form;
    // The order is zero-initialized, so every field not set below is empty or zero, and the
    // character arrays stay null-terminated after strcpy.
    kuno::risk::CThostFtdcOrderField order{};
    std::strcpy(order.InvestorID, "100001");
    std::strcpy(order.OrderLocalID, "1");
    // With this status the order is expected to count as waiting: after applyReceived it gives one
    // row in the wait-order panel.
    order.OrderStatus = '3';
    // Each record is emitted on the fixture's rsp object rather than passed to the form, so the
    // form's own connections must route it to the right panel.
    emit rsp.onRecvOrder(order);
    kuno::risk::BanOpenInfo ban;
    ban.AcctID = "100001";
    emit rsp.onRecvBanOpenData(ban);
    kuno::risk::RiskInfo risk;
    risk.Item = "x";
    emit rsp.onRecvRiskData(risk);
    EXPECT_EQ(form.orderView()->model()->rowCount(), 1);
    EXPECT_EQ(form.banOpenView()->model()->rowCount(), 1);
    EXPECT_EQ(form.msgView()->items().size(), 1);
    // The wait-order panel is checked only after applyReceived is called on it; the other three
    // panels are checked straight after their emits.
    form.waitOrderView()->applyReceived();
    EXPECT_EQ(form.waitOrderView()->model()->rowCount(), 1);
    // The waiting orders follow the tree's selection.
    emit form.accountView()->onCurrentAccountChange("100002");
    // Row count and total count differ here: the model keeps the order for 100001 but shows only
    // rows for the selected 100002.
    EXPECT_EQ(form.waitOrderView()->model()->rowCount(), 0);
    EXPECT_EQ(form.waitOrderView()->model()->totalCount(), 1);
}

TEST_F(MainFormPanelsTest, PositionSumsReachTheFunds)
{
    VMainForm form;
    kuno::risk::TradingAccount funds{};
    std::strcpy(funds.AccountID, "100001");
    emit rsp.onRecvTradingAccountData(funds);
    VTdAcctModel* model = form.tdAcctView()->model();
    // The funds row exists only because of the trading-account record above; without it rowOf
    // returns a negative value and the statistic below has no row to land in.
    const int row = model->rowOf("100001");
    ASSERT_GE(row, 0);
    // Only the last two arguments are checked: -1050.5 is expected in PositionProfit and 36000 in
    // MarketValue of the 100001 row.
    emit form.invPstView()->statistic("100001", 10, 2, -1050.5, 36000);
    EXPECT_EQ(model->index(row, VTdAcctModel::PositionProfit).data().toDouble(), -1050.5);
    EXPECT_EQ(model->index(row, VTdAcctModel::MarketValue).data().toDouble(), 36000);
}

// With the risk object set but not connected, adding two accounts brings exactly one error box, so
// the order query is expected to go out for the first account only and not again for the second.
TEST_F(MainFormPanelsTest, FirstAccountQueriesTheOrdersOnce)
{
    // No link: the query fails and says so, once.
    VBZRisk risk;
    VDispatcher::instance()->setBZRisk(&risk);
    VMainForm form;
    ModalBoxes boxes;
    form.addAccount("100001");
    form.addAccount("100002");
    EXPECT_EQ(boxes.texts.size(), 1);
    // This asserts first, so that first() is never called on an empty list when the count check
    // above has already failed.
    ASSERT_FALSE(boxes.texts.isEmpty());
    EXPECT_TRUE(boxes.texts.first().startsWith("请求查询报单失败"));
    // The dispatcher is cleared before the local risk object goes out of scope, so later tests do
    // not reach a destroyed object through it.
    VDispatcher::instance()->setBZRisk(nullptr);
}

TEST_F(MainFormPanelsTest, LoginLoadsTheReminderPolicy)
{
    // The policy is written to the local store and the store is closed again before the form
    // exists, so the value can reach the form only through loadSysData.
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.storeValue("RiskRemind", "Type", "2"));
    db.close();
    VMainForm form;
    form.loadSysData();
    EXPECT_EQ(form.msgView()->reminder().policy(), 2);
}

TEST_F(MainFormPanelsTest, ASelectionAsksForTheAccountBeforeThePanelsClear)
{
    // No link: each request fails at once and says so, which marks when it
    // went out.
    VBZRisk risk;
    // The inner scope ends the form and the box catcher while the dispatcher still points at this
    // risk object; it is cleared only after they are gone.
    VDispatcher::instance()->setBZRisk(&risk);
    {
        VMainForm form;
        ModalBoxes boxes;
        RiskAccount account;
        // The key and the account ID get the same value, so the tree row can be selected as 100001
        // and read back by currentAccount.
        account.key = account.AcctID = "100001";
        form.accountView()->doRecvAccountData(account);
        kuno::risk::Settlement_Data settlement{};
        // The settlement row belongs to another investor, so it is a row that selecting 100001 is
        // expected to clear.
        std::strcpy(settlement.InvestorID, "100002");
        emit rsp.onRecvSettlementData(settlement);
        ASSERT_EQ(form.settlementView()->model()->rowCount(), 1);

        QList<int> rowsWhenAsked;
        // Each failed request reports through onShowErrMsg at once, so this records the settlement
        // row count at the moment each request goes out.
        QObject::connect(&risk, &VBZRisk::onShowErrMsg, [&] {
            rowsWhenAsked << form.settlementView()->model()->rowCount();
        });
        auto* tree = form.accountView()->findChild<QTreeView*>("treeView");
        // Setting the tree's current index makes the selection the way a click would, instead of
        // emitting onCurrentAccountChange directly.
        tree->setCurrentIndex(tree->model()->index(0, 0));
        ASSERT_EQ(form.accountView()->currentAccount(), "100001");
        EXPECT_FALSE(rowsWhenAsked.isEmpty());
        // value(0) gives 0 on an empty list, so this check fails, and does not crash, if no
        // request went out.
        EXPECT_EQ(rowsWhenAsked.value(0), 1) << "the settlement row was cleared before the request";
        EXPECT_EQ(form.settlementView()->model()->rowCount(), 0);
    }
    VDispatcher::instance()->setBZRisk(nullptr);
}

} // namespace
