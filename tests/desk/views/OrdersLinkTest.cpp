// The orders, ban-open and risk message panels against the test risk server
// over the real link: the server answers the order and ban queries, pushes an
// order change and risk messages, and answers a lift with the removal record.
// Under a real X server (xvfb-run) it also saves screenshots of the three
// panels in the folder TOLLEN_SHOT_DIR names.

#include "GalleryShots.h"
#include "MMsgDlg.h"
#include "RiskSessionFixture.h"
#include "VBanOpenView.h"
#include "VMsgItem.h"
#include "RemindRecorder.h"
#include "VMsgView.h"
#include "VOrderModel.h"
#include "VOrderView.h"
#include "WidgetTestEnv.h"

#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <string>

namespace {

const char* const kScenario = R"(
  "orders": [
    {"BrokerID": "9999", "InvestorID": "100001", "InstrumentID": "rb2505", "Direction": "0", "CombOffsetFlag": "0",
     "LimitPrice": 3450, "VolumeTotalOriginal": 10, "OrderLocalID": "000001", "OrderStatus": "3",
     "InsertTime": "09:01:15", "StatusMsg": "未成交"},
    {"BrokerID": "9999", "InvestorID": "100002", "InstrumentID": "au2506", "Direction": "1", "CombOffsetFlag": "6",
     "LimitPrice": 618.5, "VolumeTotalOriginal": 2, "OrderLocalID": "000001", "OrderStatus": "c",
     "InsertTime": "09:30:02", "StatusMsg": "<b>已触发</b>"}
  ],
  "bans": [
    {"AcctID": "100002", "BrokerID": "9999", "BanOpenType": 1, "Time": 1796947200000, "detail": 7},
    {"AcctID": "100003", "BrokerID": "9999", "BanOpenType": 0, "Time": 1796947200000, "detail": 3}
  ],
  "answers": [{"request": "reqRemoveBanOpen", "type": "onQryBanOpen", "record": "BanOpenInfo",
               "fields": {"AcctID": "100002", "BrokerID": "9999", "BanOpenType": 1, "detail": 7, "opCode": 2}}],
  "pushes": [
    {"afterMs": 600, "type": "onSubscribeRiskInfo", "record": "RiskInfo",
     "fields": {"ID": 11, "Level": 3, "AccountID": "100003", "Item": "风控服务器", "Details": "账号100003风险度超过95%"}},
    {"afterMs": 600, "type": "onSubscribeRiskInfo", "record": "RiskInfo",
     "fields": {"ID": 12, "Level": 1, "AccountID": "100002", "Item": "保证金", "Details": "追加保证金通知"}}
  ])";

class OrdersLink : public RiskSession
{
protected:
    void SetUp() override
    {
        RiskSession::SetUp();
        // After the callback side is registered: the panels connect to it.
        orders = std::make_unique<VOrderView>();
        bans = std::make_unique<VBanOpenView>();
        msgs = std::make_unique<VMsgView>(std::make_unique<SilentSound>(), std::make_unique<SpeechRecorder>(spoken));
        msgs->reminder().setPolicy(3);
    }
    void TearDown() override
    {
        msgs.reset();
        bans.reset();
        orders.reset();
        RiskSession::TearDown();
    }

    static QStringList column(const QAbstractItemModel* model, int at)
    {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, at).data().toString();
        return texts;
    }

    Spoken spoken = std::make_shared<QStringList>();
    std::unique_ptr<VOrderView> orders;
    std::unique_ptr<VBanOpenView> bans;
    std::unique_ptr<VMsgView> msgs;
};

TEST_F(OrdersLink, PanelsFollowTheServer)
{
    play(std::string(kUsers) + "," + kScenario);
    login("risk01", "pw01");

    // The bans arrive with the login, the orders with the first account.
    orders->queryOnce();
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return orders->model()->rowCount() == 2; }));
    // The link's workers may deliver the records in either order.
    const int first = orders->model()->find("100001", "000001");
    const int second = orders->model()->find("100002", "000001");
    ASSERT_TRUE(first >= 0 && second >= 0);
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return bans->model()->rowCount() == 2; }));

    // The first order fills. Pushed once the query's answer is in: the query
    // answers what the order was when it was asked.
    const char* const filled = R"({"BrokerID": "9999", "InvestorID": "100001", "InstrumentID": "rb2505",
        "Direction": "0", "CombOffsetFlag": "0", "LimitPrice": 3450, "VolumeTotalOriginal": 10,
        "OrderLocalID": "000001", "OrderStatus": "0", "InsertTime": "09:01:15", "StatusMsg": "全部成交"})";
    std::string frame, error;
    ASSERT_TRUE(CTestScenario::BuildFrame("CThostFtdcOrderField", nlohmann::json::parse(filled), "onRtnOrder", 0,
                                          named("reqQryOrder").back().Header.Session, frame, error))
        << error;
    server.Push({CTestRiskServer::Send(frame)});

    // The pushed change of the first order, and the risk messages.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] {
        return orders->model()->cells(first)[VOrderModel::Status] == "0" && msgs->items().size() == 2;
    }));
    EXPECT_EQ(orders->model()->cells(second)[VOrderModel::Status], "c");
    EXPECT_EQ(orders->model()->cells(second)[VOrderModel::StatusMsg], "<b>已触发</b>");
    QStringList messages;
    for (VMsgItem* item : msgs->items())
        messages << item->text().section("->", 1);
    messages.sort();
    EXPECT_EQ(messages, QStringList({"保证金(追加保证金通知)", "风控服务器(账号100003风险度超过95%)"}));
    EXPECT_EQ(*spoken, QStringList({"风控服务器(账号100003风险度超过95%)"}));

    if (QGuiApplication::platformName() == "xcb") {
        // The program's style sheet, as the panels are seen in it.
        QFile style(":/img/style/kuno_tollen_desk.qss");
        ASSERT_TRUE(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
        ASSERT_TRUE(gallery::setFolder(qEnvironmentVariableIsSet("TOLLEN_SHOT_DIR")
                                           ? qgetenv("TOLLEN_SHOT_DIR").constData()
                                           : "shots"));
        orders->resize(900, 200);
        gallery::shoot(orders.get(), "orders");
        bans->resize(600, 200);
        gallery::shoot(bans.get(), "ban-open");
        msgs->resize(600, 200);
        gallery::shoot(msgs.get(), "risk-messages");
        EXPECT_EQ(gallery::failures(), 0);
    }

    // "解除" on the client ban: the request reaches the server, whose removal
    // record takes the row away.
    bans->show();
    QTableView* table = bans->tableView();
    const int clientRow = column(bans->model(), VBanOpenView::Account).indexOf("100002");
    ASSERT_GE(clientRow, 0);
    emit table->customContextMenuRequested(table->visualRect(bans->model()->index(clientRow, 0)).center());
    bans->menu()->hide();
    {
        QTimer yes;
        QObject::connect(&yes, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget()))
                box->done(1);
        });
        yes.start(1);
        bans->removeAction()->trigger();
    }
    ASSERT_TRUE(waitForNamed("reqRemoveBanOpen", 1));
    kuno::risk::RiskAcctInfo asked;
    ASSERT_TRUE(named("reqRemoveBanOpen").front().Decode(asked));
    EXPECT_EQ(asked.AcctID, "100002");
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return bans->model()->rowCount() == 1; }));
    EXPECT_EQ(column(bans->model(), VBanOpenView::Account), QStringList({"100003"}));
}

} // namespace
