#include "VBZMarketThread.h"

#include "CrashThreadStack.h"
#include "CtpMarket.h"
#include "FieldCopy.h"
#include "InstrumentIdArray.h"
#include "MFunctions.h"
#include "MJson.h"
#include "MLogMgr.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VConfig.h"
#include "VDispatcher.h"
#include "VSettingsSecret.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kMarketKind = 1;
constexpr int kMaxAttempts = 10;
constexpr int kReaskAfter = 100;
const QString kGroup = QStringLiteral("Market");
const QString kNoPassword = QStringLiteral("无法从密钥库读取行情密码");
const QString kSettingsHeld = QStringLiteral("设置文件被其他程序占用,等待读取行情设置");

// Live for the whole process.
std::atomic<int> g_nWaitCounter{0};
std::atomic<int> g_nAttempts{0};

std::string gbk(const QString& text)
{
    return toGbk(text).toStdString();
}

qint32 toInt32(const QVariant& value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (ok)
        return static_cast<qint32>(std::clamp<qlonglong>(number, INT_MIN, INT_MAX));
    // A number written with a fraction or exponent.
    const double real = value.toDouble(&ok);
    if (!ok || real != real)
        return 0;
    return static_cast<qint32>(std::clamp<double>(real, INT_MIN, INT_MAX));
}

// One instrument of the servers' list; false when its id does not fit the
// field (the element is then skipped).
bool readInstrument(const QVariantMap& element, CThostFtdcInstrumentField& instrument)
{
    instrument = CThostFtdcInstrumentField{};
    if (!copyToField(instrument.InstrumentID, element.value(QStringLiteral("InstrumentID")).toString(),
                     FieldUse::Identifier, "InstrumentID"))
        return false;
    copyToField(instrument.InstrumentName, element.value(QStringLiteral("InstrumentName")).toString(),
                FieldUse::Display, "InstrumentName");
    instrument.VolumeMultiple = toInt32(element.value(QStringLiteral("VolumeMultiple")));
    instrument.PriceTick = element.value(QStringLiteral("PriceTick")).toDouble();
    instrument.IsTrading = toInt32(element.value(QStringLiteral("IsTrading")));
    instrument.LongMarginRatio = element.value(QStringLiteral("LongMarginRatio")).toDouble();
    instrument.ShortMarginRatio = element.value(QStringLiteral("ShortMarginRatio")).toDouble();
    instrument.StrikePrice = element.value(QStringLiteral("StrikePrice")).toDouble();
    return true;
}

} // namespace

VBZMarketThread::VBZMarketThread(QObject* parent) : QThread(parent) {}

VBZMarketThread::~VBZMarketThread()
{
    stop();
    if (m_pMdApi != nullptr) {
        // No callback reaches the feed once the API object is released.
        if (m_pCtpMarket != nullptr)
            m_pCtpMarket->clearMdApi();
        m_pMdApi->Release();
        m_pMdApi = nullptr;
    }
    // Says when it goes, so that the release order shows in the log.
    MLOG_INFO("VBZMarketThread released");
}

void VBZMarketThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_oWakeMutex);
        m_bStop = true;
    }
    m_oWake.notify_all();
    wait();
}

bool VBZMarketThread::init()
{
    m_pCtpMarket = CtpMarket::instance();
    VDispatcher* dispatcher = VDispatcher::instance();
    m_pBZRisk = dispatcher ? dispatcher->bzRisk() : nullptr;

    m_pMdApi = CThostFtdcMdApi::CreateFtdcMdApi("", false, false);
    m_pMdApi->RegisterSpi(m_pCtpMarket);
    m_pCtpMarket->setMdApi(m_pMdApi);

    qRegisterMetaType<kuno::risk::ReqBZDataInfo>("kuno::risk::ReqBZDataInfo");
    if (dispatcher != nullptr) {
        if (QObject* rsp = dispatcher->bzRiskRsp()) {
            connect(rsp, SIGNAL(onBZTdInstrumentJsonData(kuno::risk::ReqBZDataInfo)), this,
                    SLOT(doBZTdInstrumentJsonData(kuno::risk::ReqBZDataInfo)));
            // Emitted on the library's threads: the slots run on ours.
            connect(rsp, SIGNAL(onBZSubscribeChildAccount()), this, SLOT(doRiskLogin()), Qt::QueuedConnection);
            connect(rsp, SIGNAL(onRecvMdLoginData()), this, SLOT(doMdLoginData()), Qt::QueuedConnection);
        }
        dispatcher->connectStateInfo(this);
    }
    return true;
}

void VBZMarketThread::resetCounters()
{
    g_nWaitCounter = 0;
    g_nAttempts = 0;
}

void VBZMarketThread::run()
{
    CrashThreadStack::armThisThread();
    try {
        loop();
    } catch (...) {
        MLOG_ERROR(QStringLiteral("VBZMarketThread::run()捕获异常"));
    }
}

void VBZMarketThread::loop()
{
    m_bRunning = true;
    struct ClearRunning
    {
        std::atomic<bool>& running;
        ~ClearRunning() { running = false; }
    } clearRunning{m_bRunning};

    // A stop is looked at between the steps too, so a shut-down never waits
    // for the rest of a cycle.
    const std::function<void()> steps[] = {[this] { loadMdLgin(); }, [this] { waitInstruments(); },
                                           [this] { initMdApi(); }, [this] { subscribe(); }};
    while ((!m_bApiStarted || !m_bSubscribed) && !m_bStop) {
        for (const auto& step : steps) {
            if (m_bStop)
                return;
            step();
        }
        // Without the market password the feed is not started in this run
        // (the store that did not answer stays silent): once the list is in,
        // the status says why and the cycle ends.
        if (m_bNoPassword && m_bInstrumentsReady) {
            emit connInfo(kMarketKind, kNoPassword);
            return;
        }
        if (!pause())
            return;
    }
}

bool VBZMarketThread::pause()
{
    std::unique_lock<std::mutex> lock(m_oWakeMutex);
    m_oWake.wait_for(lock, std::chrono::milliseconds(m_nCycleMs.load()), [this] { return m_bStop.load(); });
    return !m_bStop;
}

void VBZMarketThread::loadMdLgin()
{
    if (m_bLoginLoaded || g_pBZData.isNull())
        return;
    if (!g_pBZData->mdLoginData().IPPort.empty()) {
        m_bLoginLoaded = true;
        return;
    }
    emit connInfo(kMarketKind, QStringLiteral("正在加载行情信息..."));
    QString host, port, broker, user;
    if (!g_pConfig.isNull()) {
        bool read = false;
        bool held = false;
        QString cause;
        const QVariantList values =
            g_pConfig->m_pLocalDb->getValues(kGroup, {"Host", "Port", "Broker", "User"}, &read, &held, &cause);
        // While another program holds the file the user's own front is not
        // known, and a started feed keeps every front it was given: the
        // servers' is not taken in its place, the next cycle reads again.
        m_bSettingsHeld = held;
        if (held) {
            emit connInfo(kMarketKind, kSettingsHeld);
            return;
        }
        // A file that cannot be read for another reason will not become
        // readable by waiting: it gives no front, and the servers are asked.
        if (!read)
            MLOG_ERROR(QStringLiteral("无法读取本地行情设置:%1").arg(cause));
        host = values.value(0).toString();
        port = values.value(1).toString();
        broker = values.value(2).toString();
        user = values.value(3).toString();
    }
    m_bLocalFront = !host.isEmpty();
    m_bLoginLoaded = true;
    if (!host.isEmpty()) {
        MLOG_ERROR(QStringLiteral("使用用户配置信息登录行情"));
        // The password lives in the secret store, never in the settings table.
        QString password;
        // Never an empty password in its place: the front may count the
        // refusal against the account.
        if (!readPassword(&password))
            return;
        kuno::risk::RiskMdLoginData data;
        data.IPPort = gbk(QStringLiteral("tcp://%1:%2").arg(host, port));
        data.Broker = gbk(broker);
        data.User = gbk(user);
        data.Password = gbk(password);
        g_pBZData->setMdLoginData(data);
        std::fill(data.Password.begin(), data.Password.end(), '\0');
        password.fill(QChar());
        return;
    }
    // The answer reaches the cache through the callback side.
    if (m_pBZRisk != nullptr)
        m_pBZRisk->doBZQryLogin();
    emit connInfo(kMarketKind, QStringLiteral("正在加载行情信息..."));
}

bool VBZMarketThread::readPassword(QString* password)
{
    // The secret-store client serves one thread only: the read runs on the
    // thread this object belongs to (the GUI thread), which the loop waits
    // for unless a stop comes first. A read still queued when the object goes
    // is dropped with it.
    {
        std::lock_guard<std::mutex> lock(m_oWakeMutex);
        m_bPasswordRead = false;
        m_sPassword.clear();
    }
    // Called by name: the hand-over is then all inside Qt and the password
    // itself passes under our own lock.
    QMetaObject::invokeMethod(this, "readPasswordNow", Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_oWakeMutex);
    m_oWake.wait(lock, [this] { return m_bPasswordRead || m_bStop; });
    if (!m_bPasswordRead)
        return false;
    if (!m_bPasswordAnswered) {
        m_bNoPassword = true;
        return false;
    }
    *password = m_sPassword;
    m_sPassword.fill(QChar());
    m_sPassword.clear();
    return true;
}

void VBZMarketThread::readPasswordNow()
{
    QString read;
    const bool answered = !g_pConfig.isNull() && VSettingsSecret::read(*g_pConfig->m_pLocalDb, kGroup, &read);
    if (!answered)
        MLOG_ERROR(QStringLiteral("无法从密钥库读取行情密码"));
    std::lock_guard<std::mutex> lock(m_oWakeMutex);
    m_sPassword = read;
    read.fill(QChar());
    m_bPasswordAnswered = answered;
    m_bPasswordRead = true;
    m_oWake.notify_all();
}

void VBZMarketThread::waitInstruments()
{
    if (m_bInstrumentsReady || g_pBZData.isNull())
        return;
    if (!g_pBZData->instrumentIDs().isEmpty()) {
        m_bInstrumentsReady = true;
        return;
    }
    if (g_nWaitCounter > kReaskAfter) {
        if (m_pBZRisk != nullptr)
            m_pBZRisk->reqTdInstrumentJsonData();
        g_nWaitCounter = 0;
    }
    ++g_nWaitCounter;
    // A list that could not be read stays shown as such until one can.
    emit connInfo(kMarketKind, m_bInstrumentsFailed ? QStringLiteral("合约加载失败")
                                                    : QStringLiteral("正在加载合约信息..."));
}

kuno::risk::RiskMdLoginData VBZMarketThread::applyMdLogin()
{
    kuno::risk::RiskMdLoginData data = g_pBZData->mdLoginData();
    MdLoginInfo info{};
    copyToField(info.BrokerID, data.Broker, FieldUse::Display, "BrokerID");
    copyToField(info.UserID, data.User, FieldUse::Display, "UserID");
    copyToField(info.Password, data.Password, FieldUse::Display, "Password");
    m_pCtpMarket->setLoginInfo(info);
    std::memset(info.Password, 0, sizeof(info.Password));
    std::fill(data.Password.begin(), data.Password.end(), '\0');
    return data;
}

void VBZMarketThread::initMdApi()
{
    if (!m_bLoginLoaded || !m_bInstrumentsReady || m_bApiStarted || m_pMdApi == nullptr || m_bNoPassword)
        return;
    emit connInfo(kMarketKind, QStringLiteral("正在初始化行情接口..."));
    const kuno::risk::RiskMdLoginData data = applyMdLogin();
    if (data.IPPort.empty()) {
        MLOG_INFO(QStringLiteral("行情地址为空，等待接受行情地址"));
        return;
    }
    try {
        std::vector<char> address(data.IPPort.begin(), data.IPPort.end());
        address.push_back('\0');
        {
            std::lock_guard<std::mutex> lock(m_oFrontsMutex);
            m_pMdApi->RegisterFront(address.data());
            m_oFronts.push_back(data.IPPort);
        }
        m_pMdApi->Init();
        m_bApiStarted = true;
        MLOG_INFO(QStringLiteral("初始化行情接口成功！HOST:%1").arg(fromGbk(QByteArray::fromStdString(data.IPPort))));
    } catch (...) {
        emit connInfo(kMarketKind, QStringLiteral("初始化行情接口异常"));
        MLOG_ERROR(QStringLiteral("初始化行情接口异常！"));
    }
}

void VBZMarketThread::subscribe()
{
    if (!m_bInstrumentsReady || m_bSubscribed || m_pCtpMarket == nullptr || !m_pCtpMarket->isLogin())
        return;
    const QStringList confirmedList = m_pCtpMarket->subscribedInstruments();
    const QSet<QString> confirmed(confirmedList.begin(), confirmedList.end());
    const QStringList all = g_pBZData->instrumentIDs();
    std::vector<std::string> pending;
    for (const QString& id : all) {
        if (!confirmed.contains(id))
            pending.push_back(gbk(id));
    }
    if (pending.empty()) {
        emit connInfo(kMarketKind, QStringLiteral("行情订阅完成"));
        MLOG_INFO(QStringLiteral("所有有行情订阅完成"));
        m_bSubscribed = true;
        return;
    }
    const int done = all.size() - static_cast<int>(pending.size());
    if (++g_nAttempts > kMaxAttempts) {
        emit connInfo(kMarketKind, QStringLiteral("行情订阅完成%1").arg(done));
        MLOG_INFO(QStringLiteral("行情订阅失败超过10次，不在订阅，当前成功总量%1，失败量%2").arg(done).arg(pending.size()));
        m_bSubscribed = true;
        return;
    }
    emit connInfo(kMarketKind, QStringLiteral("正在订阅行情%1").arg(pending.size()));
    try {
        InstrumentIdArray array(pending);
        const int result = m_pMdApi ? m_pMdApi->SubscribeMarketData(array.data(), array.size()) : -1;
        MLOG_INFO(QStringLiteral("订阅行情%1").arg(result == 0 ? QStringLiteral("成功") : QStringLiteral("失败")));
    } catch (...) {
        MLOG_ERROR(QStringLiteral("订阅行情异常"));
    }
}

void VBZMarketThread::doBZTdInstrumentJsonData(const kuno::risk::ReqBZDataInfo& answer)
{
    // The JSON travels as GBK text like every other text of the servers.
    const QByteArray json = fromGbk(QByteArray::fromStdString(answer.jsonData)).toUtf8();
    QVariant value;
    QString error;
    if (!MJson::parse(json, value, &error)) {
        MLOG_ERROR(QStringLiteral("json parse error:json=%1,error info:%2").arg(QString::fromUtf8(json), error));
        // Prices of 0.00 would look real: the state says the list is missing.
        MLOG_ERROR(QStringLiteral("合约加载失败:%1").arg(error));
        m_bInstrumentsFailed = true;
        emit connInfo(kMarketKind, QStringLiteral("合约加载失败"));
        return;
    }
    m_bInstrumentsFailed = false;
    if (!g_pBZData.isNull()) {
        // Every re-login asks for the list again: an id is held once.
        const QStringList heldList = g_pBZData->instrumentIDs();
        QSet<QString> held(heldList.begin(), heldList.end());
        const QVariantList elements = value.toList();
        for (const QVariant& element : elements) {
            CThostFtdcInstrumentField instrument;
            if (!readInstrument(element.toMap(), instrument))
                continue;
            const QString id = fieldText(instrument.InstrumentID);
            if (!held.contains(id)) {
                held.insert(id);
                g_pBZData->addInstrumentID(id);
            }
            g_pBZData->setInstrument(instrument);
        }
    }
    // A list asked again by a re-login does not hide a market link that is
    // down. The first one always ends the loading wait: the cycle may have
    // started the API on its first ids while the rest were being stored.
    if (m_bListLoaded && m_bApiStarted && m_pCtpMarket != nullptr && !m_pCtpMarket->isLinkUp())
        return;
    m_bListLoaded = true;
    emit connInfo(kMarketKind, QStringLiteral("合约加载完成"));
    // The loading wait is over; why the feed is not up is what stays shown.
    if (m_bNoPassword)
        emit connInfo(kMarketKind, kNoPassword);
    else if (m_bSettingsHeld && !m_bLoginLoaded)
        emit connInfo(kMarketKind, kSettingsHeld);
}

void VBZMarketThread::doRiskLogin()
{
    // Before the first market login is settled the cycle asks by itself.
    if (!m_bLoginLoaded || m_bLocalFront || m_pBZRisk == nullptr)
        return;
    if (m_bApiStarted && m_pCtpMarket != nullptr && m_pCtpMarket->isLinkUp())
        return;
    MLOG_INFO(QStringLiteral("行情链接未恢复，重新查询行情登录信息"));
    m_pBZRisk->doBZQryLogin();
}

void VBZMarketThread::doMdLoginData()
{
    // Before the start the cycle takes the address from the cache.
    if (!m_bApiStarted || m_pMdApi == nullptr || g_pBZData.isNull() || m_bLocalFront)
        return;
    const kuno::risk::RiskMdLoginData data = applyMdLogin();
    if (data.IPPort.empty())
        return;
    std::lock_guard<std::mutex> lock(m_oFrontsMutex);
    if (std::find(m_oFronts.begin(), m_oFronts.end(), data.IPPort) != m_oFronts.end())
        return;
    std::vector<char> address(data.IPPort.begin(), data.IPPort.end());
    address.push_back('\0');
    m_pMdApi->RegisterFront(address.data());
    m_oFronts.push_back(data.IPPort);
    MLOG_INFO(QStringLiteral("行情地址改变，加入行情前置:%1").arg(fromGbk(QByteArray::fromStdString(data.IPPort))));
}
