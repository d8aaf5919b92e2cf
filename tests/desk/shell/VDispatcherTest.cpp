#include "VDispatcher.h"

#include "../DeskTestApp.h"
#include "../../common/ModalBoxes.h"
#include "DeleyedHDThread.h"
#include "CtpMarket.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "MMsgDlg.h"
#include "VLoginForm.h"
#include "VInvPstModel.h"
#include "VInvPstView.h"
#include "VMainForm.h"
#include "VStateCube.h"
#include "VTdAcctModel.h"
#include "VTdAcctView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QProgressBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <functional>
#include <cstring>
#include <future>
#include <thread>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// The top-level objects as main registers them, released in the end.
struct Registered
{
    Registered()
    {
        // As main does: the program folder is the current one, so the
        // panels' header state goes to its ../config.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        VDispatcher* dispatcher = VDispatcher::instance();
        dispatcher->setStateCube(stateCube);
        dispatcher->setDelayedThread(&delayed);
        dispatcher->setLoginForm(&loginForm);
        dispatcher->setBZRisk(&risk);
        dispatcher->setBZRiskRsp(&rsp);
        dispatcher->setMainForm(&mainForm);
        dispatcher->setCtpMarket(market);
    }
    ~Registered()
    {
        // As main does: the state display goes first, out of the main
        // window's status bar, so nothing deletes it twice.
        delete stateCube;
        VDispatcher* dispatcher = VDispatcher::instance();
        dispatcher->setStateCube(nullptr);
        dispatcher->setDelayedThread(nullptr);
        dispatcher->setLoginForm(nullptr);
        dispatcher->setBZRisk(nullptr);
        dispatcher->setBZRiskRsp(nullptr);
        dispatcher->setMainForm(nullptr);
        dispatcher->setCtpMarket(nullptr);
        CtpMarket::release();
    }

    VStateCube* stateCube = new VStateCube;
    DeleyedHDThread delayed;
    VLoginForm loginForm;
    VBZRisk risk;
    VBZRiskRsp rsp;
    VMainForm mainForm;
    CtpMarket* market = CtpMarket::instance();
};

QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Runs the action, closing each message box it shows; their texts.
QStringList closedBoxTexts(const std::function<void()>& action)
{
    QStringList texts;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget())) {
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                    texts << label->text();
            box->done(0);
        }
    });
    closer.start(5);
    action();
    return texts;
}

} // namespace

TEST(VDispatcher, GettersAreNullUntilRegistered)
{
    VDispatcher* dispatcher = VDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(VDispatcher::instance(), dispatcher);
    EXPECT_EQ(dispatcher->loginForm(), nullptr);
    EXPECT_EQ(dispatcher->mainForm(), nullptr);
    EXPECT_EQ(dispatcher->bzRisk(), nullptr);
    EXPECT_EQ(dispatcher->bzRiskRsp(), nullptr);
    EXPECT_EQ(dispatcher->lockWidget(), nullptr);
    EXPECT_EQ(dispatcher->stateCube(), nullptr);
    EXPECT_EQ(dispatcher->delayedThread(), nullptr);
}

TEST(VDispatcher, WiresLoginMessagesAndStateBetweenTheObjects)
{
    Registered objects;
    VDispatcher* dispatcher = VDispatcher::instance();
    EXPECT_EQ(dispatcher->loginForm(), &objects.loginForm);
    EXPECT_EQ(dispatcher->delayedThread(), &objects.delayed);
    ASSERT_TRUE(dispatcher->start());

    // login form -> facade -> callback side -> login form: this folder has
    // no settings to log in with, and the failure comes back to the dialog
    objects.loginForm.setIdleState();
    objects.loginForm.findChild<QComboBox*>("leUser")->setEditText("risk01");
    objects.loginForm.findChild<QLineEdit*>("lePwd")->setText("secret");
    const QStringList failures =
        closedBoxTexts([&] { objects.loginForm.findChild<QPushButton*>("btnLogin")->click(); });
    EXPECT_NE(objects.loginForm.result(), QDialog::Accepted);
    EXPECT_FALSE(failures.filter(QRegularExpression("^登录失败:.+")).isEmpty()) << failures.join('|').toStdString();

    // facade -> login form progress, facade -> main form messages
    emit objects.risk.onShowProgressMsg(30, "订阅子账户");
    EXPECT_EQ(objects.loginForm.findChild<QProgressBar*>()->value(), 30);
    EXPECT_TRUE(labelTexts(objects.loginForm).contains("订阅子账户"));
    ModalBoxes boxes;
    emit objects.risk.onShowErrMsg("连接断开");
    emit objects.risk.onShowInfoMsg("连接恢复");
    EXPECT_EQ(boxes.texts, QStringList({"连接断开", "连接恢复"}));

    // callback side -> state display
    emit objects.rsp.connInfo(0, "风控已连接");
    EXPECT_TRUE(labelTexts(*objects.stateCube).contains("风控已连接"));

    // callback side -> facade: a login answer, then a lost link, which the
    // facade turns into a notice on the main form
    emit objects.rsp.onLoginCompleted(0, "登录成功");
    EXPECT_TRUE(objects.risk.loginUser().online);
    emit objects.rsp.onChangeConnState(false);
    EXPECT_FALSE(objects.risk.loginUser().online);
    EXPECT_EQ(boxes.texts.value(2), "与服务器失去连接,正在重连...");

    // market feed -> funds panel, queued from the delayed-task thread
    kuno::risk::TradingAccount funds{};
    std::strcpy(funds.AccountID, "D100");
    g_pBZData->setTradingAccount(funds);
    objects.mainForm.tdAcctView()->doRecvTradingAccountData(funds);
    std::thread([&] { emit objects.market->statistic("D100", 0, 0, 12.5, 3400); }).join();
    QCoreApplication::processEvents();
    const VTdAcctModel* model = objects.mainForm.tdAcctView()->model();
    EXPECT_EQ(model->cells(model->rowOf("D100"))[VTdAcctModel::MarketValue], QVariant(3400.0));
}

TEST(VDispatcher, WiresTheMarketFeedToThePositionsView)
{
    Registered objects;
    VDispatcher* dispatcher = VDispatcher::instance();
    dispatcher->setCtpMarket(CtpMarket::instance());
    ASSERT_TRUE(dispatcher->start());
    VInvPstView* positions = objects.mainForm.invPstView();
    ASSERT_NE(positions, nullptr);
    kuno::risk::InvestorPosition position{};
    std::strcpy(position.InvestorID, "8001");
    std::strcpy(position.InstrumentID, "rb2605");
    position.PosiDirection = '2';
    position.Position = 1;
    positions->doRecvInvPstData(position);
    emit CtpMarket::instance()->onUpdatePositionProfit("8001", "rb2605", "2", 10, 3500, 35000, 10);
    EXPECT_EQ(positions->model()->text(0, VInvPstModel::LastPrice), "3500.00");
    dispatcher->setCtpMarket(nullptr);
    CtpMarket::release();
}

TEST(VDispatcher, StartWithMissingObjectsStillSucceeds)
{
    // Qt refuses the connections with a null end and says so; the rest go on.
    EXPECT_TRUE(VDispatcher::instance()->start());
}

// Releasing (or beginning the shut-down) is for good in a process: such a
// case runs in a child process of its own, so the program passes run whole.
template <class Body>
void inProcessOfItsOwn(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            // Without the process's static clean-up, which expects a dispatcher.
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The market feed's threads reach the registry only through a visit, which
// the shut-down waits for and which finds nothing once the shut-down began.
TEST(VDispatcher, OtherThreadsOnlyVisitAndTheReleaseWaitsForThem)
{
    inProcessOfItsOwn([] {
        VDispatcher* dispatcher = VDispatcher::instance();
        ASSERT_NE(dispatcher, nullptr);
        std::promise<void> inside;
        std::promise<void> leave;
        auto visitor = std::async(std::launch::async, [&] {
            const bool raw = VDispatcher::instance() == nullptr;
            const bool ran = VDispatcher::visit([&](VDispatcher& seen) {
                EXPECT_EQ(&seen, dispatcher);
                inside.set_value();
                leave.get_future().wait();
            });
            return raw && ran;
    });
    inside.get_future().wait();
    auto released = std::async(std::launch::async, [] { VDispatcher::release(); });
    EXPECT_EQ(released.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the release waits for the visit under way";
    leave.set_value();
    EXPECT_TRUE(visitor.get()) << "no raw pointer off the GUI thread, and the visit ran";
    released.get();

    bool called = false;
    EXPECT_FALSE(VDispatcher::visit([&](VDispatcher&) { called = true; }));
    EXPECT_FALSE(called);
    });
}

TEST(VDispatcher, NoVisitRunsOnceTheShutDownBegan)
{
    inProcessOfItsOwn([] {
        ASSERT_NE(VDispatcher::instance(), nullptr);
        EXPECT_TRUE(VDispatcher::visit([](VDispatcher&) {}));
        VDispatcher::beginShutdown();
        bool called = false;
        EXPECT_FALSE(VDispatcher::visit([&](VDispatcher&) { called = true; }));
        EXPECT_FALSE(called);
        EXPECT_NE(VDispatcher::instance(), nullptr) << "the GUI thread still clears its registrations";
    });
}

// A released dispatcher stays released for the rest of the process.
TEST(VDispatcher, ReleasedDispatcherIsNeverRecreated)
{
    inProcessOfItsOwn([] {
        ASSERT_NE(VDispatcher::instance(), nullptr);
        VDispatcher::release();
        EXPECT_EQ(VDispatcher::instance(), nullptr);
        EXPECT_EQ(VDispatcher::instance(), nullptr);
        VDispatcher::release();   // a second release does nothing
        EXPECT_EQ(VDispatcher::instance(), nullptr);
    });
}
