// The positions view and the close-position dialog against the test risk
// server: positions pushed by the server become rows, and "平今" reaches the
// server as one limit order through the request facade.

#include "../DeskTestApp.h"
#include "AnsweringBoxes.h"
#include "CloseOrders.h"
#include "ClosePositionDialog.h"
#include "ModalBoxes.h"
#include "RiskSessionFixture.h"
#include "TradingFormulas.h"
#include "VAccountView.h"
#include "VBZData.h"
#include "VInvPstModel.h"
#include "VInvPstView.h"
#include "VRequst.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QSpinBox>
#include <QTableView>

#include <cstring>

using kuno::risk::InputOrder;

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

const char* const kPositions = R"(, "positions": [
    {"InvestorID": "8001", "InstrumentID": "rb2605", "PosiDirection": "2", "Position": 6, "TodayPosition": 4},
    {"InvestorID": "8001", "InstrumentID": "rb2605", "PosiDirection": "3", "Position": 1}])";

CThostFtdcDepthMarketDataField storeTick()
{
    CThostFtdcDepthMarketDataField tick{};
    std::strcpy(tick.InstrumentID, "rb2605");
    tick.LastPrice = 3500;
    tick.LowerLimitPrice = 3200;
    tick.UpperLimitPrice = 3800;
    g_pBZData->setDepthMarketData(tick);
    return tick;
}

using PositionsSession = RiskSession;

TEST_F(PositionsSession, PushedPositionsBecomeRowsAndTodaysCloseReachesTheServer)
{
    play(std::string(kUsers) + kPositions);
    login("risk01", "pw01");
    const CThostFtdcDepthMarketDataField tick = storeTick();
    VInvPstView view;
    risk->getPositionFromQueue("8001");
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return view.model()->rowCount() == 2; }));
    // The link's threads may deliver the two records in either order.
    const VInvPstModel& model = *view.model();
    const int longRow = model.findRow("8001", "rb2605", "2");
    ASSERT_GE(longRow, 0);
    EXPECT_EQ(model.text(longRow, VInvPstModel::YesterdayPosition), "2");
    EXPECT_EQ(model.text(longRow, VInvPstModel::TodayPosition), "4");

    // The dialog of the long row, today's part lowered to 3.
    ClosePositionDialog dialog(6, 4, 2, "rb2605", "2", "8001", "", nullptr);
    dialog.show();
    dialog.sp_valueTd->setValue(3);
    const int nextRef = VRequst::instance()->nextId() + 1;
    dialog.btn_closeTd->click();
    ASSERT_TRUE(waitForNamed("reqInputOrder", 1));
    InputOrder sent{};
    ASSERT_TRUE(named("reqInputOrder")[0].Decode(sent));

    const InputOrder expected = closeOrder("8001", "rb2605", nextRef, '1', '3', closeSellPrice(tick), 3);
    EXPECT_EQ(std::memcmp(&sent, &expected, sizeof(InputOrder)), 0) << sent.OrderRef << " " << sent.LimitPrice;
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the server returned 0";
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PositionsSession, AConfirmedForceCloseOfARowReachesTheServer)
{
    play(std::string(kUsers) + kPositions);
    login("risk01", "pw01");
    VInvPstView view;
    risk->getPositionFromQueue("8001");
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return view.model()->rowCount() == 2; }));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* table = view.tableView();
    const int longRow = view.model()->findRow("8001", "rb2605", "2");
    view.doRightMenu(table->visualRect(table->model()->index(longRow, 1)).center());
    view.contextMenu()->hide();
    Answering yes(true);
    view.closeAction()->trigger();
    ASSERT_TRUE(waitForNamed("reqInputOrder", 1));
    InputOrder sent{};
    ASSERT_TRUE(named("reqInputOrder")[0].Decode(sent));
    // The long row closed by selling; no offset flag, no volume: the server's choice.
    InputOrder expected{};
    std::strcpy(expected.InvestorID, "8001");
    std::strcpy(expected.InstrumentID, "rb2605");
    expected.Direction = '1';
    EXPECT_EQ(std::memcmp(&sent, &expected, sizeof(InputOrder)), 0);
}

TEST_F(PositionsSession, ARefusedOrderLeavesTheDialogOpen)
{
    play(std::string(kUsers) + R"(, "returnValues": {"reqInputOrder": 1025})");
    login("risk01", "pw01");
    storeTick();
    ModalBoxes boxes;
    ClosePositionDialog dialog(6, 4, 2, "rb2605", "3", "8001", "", nullptr);
    dialog.show();
    dialog.btn_closeYd->click();
    ASSERT_TRUE(waitForNamed("reqInputOrder", 1));
    InputOrder sent{};
    ASSERT_TRUE(named("reqInputOrder")[0].Decode(sent));
    EXPECT_EQ(sent.CombOffsetFlag[0], '4');
    EXPECT_EQ(sent.Direction, '0');
    EXPECT_EQ(sent.VolumeTotalOriginal, 2);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(boxes.boxes.isEmpty()) << "the facade reports the failure, not the dialog";
}

// A trade refreshes its account and every account above it: each of them has
// its positions subscribed again besides its funds asked for, as the server
// counts them; an account outside the chain is not asked again.
TEST_F(PositionsSession, ATradeSubscribesThePositionsOfItsAccountAndEveryAncestorAgain)
{
    play(std::string(kUsers) + R"(, "appliesActions": true,
        "accounts": [{"AcctID": "8001", "BIDS": "8001"},
                     {"AcctID": "8002", "ParentAcctID": "8001", "BIDS": "8001|8002"},
                     {"AcctID": "8003", "ParentAcctID": "8002", "BIDS": "8001|8002|8003"},
                     {"AcctID": "8009", "BIDS": "8009"}],
        "positions": [{"InvestorID": "8003", "InstrumentID": "rb2605", "PosiDirection": "2", "Position": 2}])");
    VAccountView tree(nullptr);
    QSignalSpy announced(&tree, &VAccountView::onCurrentAccountUpdate);
    // What the server counted of each account, once the total has come.
    const auto asked = [&](size_t total, const QMap<QString, int>& each) {
        EXPECT_TRUE(waitForNamed("reqSubscribeInvestorPosition", total));
        EXPECT_TRUE(waitForNamed("reqQryTradingAccount", total));
        RiskSignalTrace::settle(100);
        EXPECT_EQ(perAccount("reqSubscribeInvestorPosition"), each);
        EXPECT_EQ(perAccount("reqQryTradingAccount"), each);
    };
    login("risk01", "pw01");
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return tree.accounts().size() == 4; }));
    asked(4, {{"8001", 1}, {"8002", 1}, {"8003", 1}, {"8009", 1}});

    // The server closes the position and pushes the trade.
    risk->doBZClosePosition("8003");
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return announced.size() == 3; }));
    EXPECT_EQ(announced.at(0).at(0).toString(), "8003");
    runDelayed(std::chrono::seconds(4));
    asked(7, {{"8001", 2}, {"8002", 2}, {"8003", 2}, {"8009", 1}});
}

} // namespace
