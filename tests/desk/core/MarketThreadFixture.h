#pragma once
// A risk session (the request facade, the callback side and the test risk
// server, in a program tree of the test's own) with the "Market" settings of
// each test, a fresh cache and feed, and the network market-data API with a
// short reconnect period.

#include "../../link/Eventually.h"
#include "CNetMdApi.h"
#include "CTestMarketFront.h"
#include "CtpMarket.h"
#include "CtpMdApiMaker.h"
#include "LogTail.h"
#include "RiskSessionFixture.h"
#include "VBZData.h"
#include "VBZMarketThread.h"
#include "VDispatcher.h"
#include "VLocalDb.h"
#include "VSettingsSecret.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

#include <memory>
#include <mutex>

class MarketThreadFixture : public RiskSession
{
public:
    // The instrument JSON as the servers' answer carries it.
    static kuno::risk::ReqBZDataInfo instrumentAnswer(const QByteArray& json)
    {
        kuno::risk::ReqBZDataInfo answer;
        answer.bzNo = 9531;
        answer.jsonData = json.toStdString();
        return answer;
    }

protected:
    void SetUp() override
    {
        RiskSession::SetUp();
        m_pOldData = g_pBZData;
        freshFeed();
        m_oOldMaker = setCtpMdApiMaker([this](const char*, bool, bool) {
            CNetMdApi::Options options;
            options.reconnectPeriod = std::chrono::milliseconds(100);
            options.silenceTimeout = m_oSilence;
            return CNetMdApi::create(options);
        });
    }

    void TearDown() override
    {
        m_pThread.reset();
        setCtpMdApiMaker(m_oOldMaker);
        CtpMarket::release();
        g_pBZData = m_pOldData;
        m_pData.reset();
        // The store outlives the case when the whole program runs in one session.
        forgetMarketPassword();
        RiskSession::TearDown();
    }

    // No thread, a new feed, a new cache, the counters from 0: the start of
    // a case of its own within one test.
    void freshFeed()
    {
        m_pThread.reset();
        CtpMarket::release();
        VBZMarketThread::resetCounters();
        m_pData = std::make_unique<VBZData>();
        g_pBZData = m_pData.get();
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_oTexts.clear();
    }

    // The "Market" rows (the password into the secret store).
    void setMarket(const QString& host, const QString& port, const QString& broker, const QString& user,
                   const QString& password)
    {
        VLocalDb db("../config");
        ASSERT_TRUE(db.open());
        db.setValue("Market", "Host", host);
        db.setValue("Market", "Port", port);
        db.setValue("Market", "Broker", broker);
        db.setValue("Market", "User", user);
        db.close();
        ASSERT_TRUE(VSettingsSecret::write("Market", password));
    }

    static void forgetMarketPassword()
    {
        QKeychain::DeletePasswordJob job(QStringLiteral("Tollen settings"));
        job.setAutoDelete(false);
        job.setKey(VSettingsSecret::storeKey("Market"));
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
    }

    static QString marketRow(const QString& key)
    {
        VLocalDb db("../config");
        return db.getValues("Market", {key}).value(0).toString();
    }

    static QByteArray instrumentJson(const QStringList& ids)
    {
        QStringList elements;
        for (const QString& id : ids)
            elements << QStringLiteral(R"({"InstrumentID":"%1","VolumeMultiple":10,"PriceTick":1})").arg(id);
        return "[" + elements.join(',').toUtf8() + "]";
    }

    // A cycle far longer than the front takes to confirm a list, on a loaded
    // instrumented build too: the thread sends again the ids still
    // unconfirmed when a cycle ends, so a case that counts its subscriptions
    // must not end a cycle before the answer.
    static constexpr int kAnswerCycleMs = 2000;

    // A thread on a short cycle, its state texts recorded.
    VBZMarketThread& makeThread(int cycleMs = 20)
    {
        m_pThread = std::make_unique<VBZMarketThread>();
        m_pThread->setCyclePeriod(cycleMs);
        QObject::connect(m_pThread.get(), &VBZMarketThread::connInfo, m_pThread.get(),
                         [this](int kind, const QString& text) {
                             std::lock_guard<std::mutex> lock(m_oMutex);
                             m_oTexts << QStringLiteral("%1 %2").arg(kind).arg(text);
                         }, Qt::DirectConnection);
        m_pThread->init();
        return *m_pThread;
    }

    QStringList texts() const
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_oTexts;
    }

    // Waits, bounded, until the condition holds, serving this thread's events
    // meanwhile (the thread reads the password through them).
    static bool until(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        return Eventually([&] {
            QCoreApplication::processEvents();
            return condition();
        }, timeoutMs);
    }

    bool threadEnds(int timeoutMs = 30000)
    {
        return until([this] { return m_pThread->isFinished(); }, timeoutMs);
    }

    // Subscription frames the front received that the thread sent (the feed
    // sends its own only after a login, with confirmed ids).
    static std::size_t subscriptions(const CTestMarketFront& front)
    {
        return front.Subscriptions().size();
    }

    // The thread ends once it has handed its last subscription to the link,
    // which may write it, and the front read it, later: the ended thread's
    // count is waited for at the front.
    static bool frontGetsSubscriptions(const CTestMarketFront& front, std::size_t count)
    {
        return front.WaitFor([&] { return subscriptions(front) >= count; });
    }

    // The front's logins and subscriptions by connection, for a failure's
    // message: "login 1, subscribe 1 (3 ids), ...".
    static std::string traffic(const CTestMarketFront& front)
    {
        std::string text = "accepted " + std::to_string(front.Accepted());
        for (const auto& login : front.Logins())
            text += ", login " + std::to_string(login.connection);
        for (const auto& subscription : front.Subscriptions())
            text += ", subscribe " + std::to_string(subscription.connection) + " ("
                    + std::to_string(subscription.ids.size()) + " ids)";
        return text;
    }

    // The API's silence limit for the threads made from here on.
    std::chrono::milliseconds m_oSilence{10000};
    std::unique_ptr<VBZData> m_pData;
    QPointer<VBZData> m_pOldData;
    CtpMdApiMaker m_oOldMaker;
    std::unique_ptr<VBZMarketThread> m_pThread;
    mutable std::mutex m_oMutex;
    QStringList m_oTexts;
};
