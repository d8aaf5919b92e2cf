/*
 * Acts as the sink for market-data API callbacks. Each front connection sends a login request, a
 * successful login subscribes the instrument list, and each confirmed subscription adds its
 * instrument to the list used at the next login. A tick is stored in g_pBZData and then posted to
 * the delayed-task thread under a key made from its instrument. The task reads the newest stored
 * tick, values the positions, and merges the figures into pending batches under m_oMarksMutex. A
 * single queued emitMarks call on the object's thread drains those batches and emits the signals.
 * Three mutexes each guard their own state: login info, instrument lists and pending figures.
 */
#include "CtpMarket.h"

#include "DeleyedHDThread.h"
#include "FieldCopy.h"
#include "InstrumentIdArray.h"
#include "MFunctions.h"
#include "MLogMgr.h"
#include "VBZData.h"
#include "VDispatcher.h"
#include "VRequst.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

namespace {

// Guards creation and release so that concurrent first calls make only one instance.
std::mutex g_oInstanceMutex;
CtpMarket* g_pInstance = nullptr;

// The kind passed with every connInfo signal this feed emits.
constexpr int kMarketKind = 1;
// The delay handed to each posted recomputation.
constexpr int kRecomputeDelay = 1;

// A null info gives an empty id rather than a crash, and errorMsg below does the same.
QString errorId(const CThostFtdcRspInfoField* info)
{
    return info ? QString::number(info->ErrorID) : QString();
}

QString errorMsg(const CThostFtdcRspInfoField* info)
{
    return info ? fieldText(info->ErrorMsg) : QString();
}

// Copies the text of one field of the login block into a request field.
template <std::size_t To, std::size_t From>
void copyLoginField(char (&to)[To], const char (&from)[From])
{
    // The source length is measured within the source array's bound, so an unterminated login
    // field is never read past its end.
    kuno::risk::CopyToField(to, To, from, kuno::risk::FieldLength(from, From), FieldUse::Display);
}

// Merges newer marks of one instrument into those still pending: both are in
// account order; an account in both keeps the newer marks only.
void mergeNewer(QVector<AccountMarks>& pending, const QVector<AccountMarks>& newer)
{
    // Both inputs must be sorted by account for the walk to work. For example, pending A(old),
    // C(old) merged with newer B, C gives A(old), B, C(new): A sorts before B, B is taken because
    // it is not equal to C, then the equal C drops the old entry.
    QVector<AccountMarks> merged;
    merged.reserve(pending.size() + newer.size());
    auto older = pending.cbegin();
    auto fresh = newer.cbegin();
    while (older != pending.cend() || fresh != newer.cend()) {
        if (fresh == newer.cend() || (older != pending.cend() && older->account < fresh->account)) {
            merged.append(*older++);
            continue;
        }
        if (older != pending.cend() && older->account == fresh->account)
            ++older;
        merged.append(*fresh++);
    }
    // The merged list is trimmed and then swapped in, so the entry's slot in m_oPendingMarks stays
    // the same.
    merged.squeeze();
    pending.swap(merged);
}

} // namespace

CtpMarket* CtpMarket::instance()
{
    std::lock_guard<std::mutex> lock(g_oInstanceMutex);
    if (g_pInstance == nullptr)
        g_pInstance = new CtpMarket;
    return g_pInstance;
}

void CtpMarket::release()
{
    std::lock_guard<std::mutex> lock(g_oInstanceMutex);
    // After this call, instance() builds a new object; pointers held elsewhere dangle.
    delete g_pInstance;
    g_pInstance = nullptr;
}

CtpMarket::CtpMarket() : QObject(nullptr)
{
    // Registered so the tick type can travel through queued signal connections.
    qRegisterMetaType<CThostFtdcDepthMarketDataField>("CThostFtdcDepthMarketDataField");
    // The position figures are emitted on the GUI thread (see emitMarks).
    if (QCoreApplication::instance() != nullptr)
        moveToThread(QCoreApplication::instance()->thread());
}

CtpMarket::~CtpMarket()
{
    // Clears the stored password along with the other login fields.
    std::memset(&m_oLoginInfo, 0, sizeof(m_oLoginInfo));
}

void CtpMarket::setMdApi(CThostFtdcMdApi* api)
{
    if (api != nullptr)
        m_pMdApi = api;
}

void CtpMarket::clearMdApi()
{
    m_pMdApi = nullptr;
}

void CtpMarket::setLoginInfo(const MdLoginInfo& info)
{
    std::lock_guard<std::mutex> lock(m_oLoginMutex);
    m_oLoginInfo = info;
}

QStringList CtpMarket::subscribedInstruments() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_oConfirmed;
}

// The list is replaced under the lock and the API is called outside it.
bool CtpMarket::setInstrumentIDs(const std::list<std::string>& ids)
{
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_oInstrumentIDs = ids;
    }
    // m_bLoginRequested is set once ReqUserLogin has run, whatever its result, so this can
    // subscribe before the login answer arrives.
    if (m_pMdApi != nullptr && m_bLoginRequested) {
        SubscribeMarketData();
        return true;
    }
    MLOG_INFO(QStringLiteral("行情订阅失败、未登录"));
    return false;
}

void CtpMarket::OnFrontConnected()
{
    MLOG_INFO(QStringLiteral("成功连接上行情服务器"));
    emit connInfo(kMarketKind, QStringLiteral("链接成功"));
    // Runs on each connection, so a reconnect logs in again with the stored info.
    ReqUserLogin();
    QThread::msleep(10);
}

void CtpMarket::OnFrontDisconnected(int nReason)
{
    // Only the link flag drops here; m_bLogin stays set.
    m_bLinkUp = false;
    MLOG_ERROR(QStringLiteral("行情连接断开 reason %1").arg(nReason));
    emit connInfo(kMarketKind, QStringLiteral("链接断开:%1").arg(nReason));
}

void CtpMarket::OnHeartBeatWarning(int nTimeLapse)
{
    MLOG_DEBUG(QStringLiteral("响应行情心跳包 nTimeLapse %1").arg(nTimeLapse));
}

void CtpMarket::OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField* pRspInfo, int, bool bIsLast)
{
    MLOG_DEBUG(QStringLiteral("响应登录行情服务器"));
    // Success needs both the last response and no error. Any other combination takes the failure
    // branch.
    if (bIsLast && !IsErrorRspInfo(pRspInfo)) {
        MLOG_INFO(QStringLiteral("登录行情服务器成功"));
        MLOG_DEBUG(QStringLiteral("发起订阅行情"));
        m_bLogin = true;
        m_bLinkUp = true;
        emit connInfo(kMarketKind, QStringLiteral("登录成功"));
        SubscribeMarketData();
        return;
    }
    // Without response info there is no id or message to show.
    emit connInfo(kMarketKind, QStringLiteral("登录失败:%1").arg(errorMsg(pRspInfo)));
    MLOG_ERROR(QStringLiteral("登录行情服务器错误 id=%1,msg=%2").arg(errorId(pRspInfo), errorMsg(pRspInfo)));
}

void CtpMarket::OnRspError(CThostFtdcRspInfoField* pRspInfo, int, bool)
{
    MLOG_ERROR(QStringLiteral("行情响应错误:%1,%2").arg(errorId(pRspInfo), errorMsg(pRspInfo)));
    // Its result is unused; it only logs the error a second time with the same id and message.
    IsErrorRspInfo(pRspInfo);
}

void CtpMarket::OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                   CThostFtdcRspInfoField* pRspInfo, int, bool)
{
    if (pSpecificInstrument == nullptr)
        return;
    const QString id = fieldText(pSpecificInstrument->InstrumentID);
    if (id.isEmpty())
        return;
    if (pRspInfo != nullptr && pRspInfo->ErrorID != 0) {
        MLOG_ERROR(QStringLiteral("订阅合约%1行情失败").arg(id));
        return;
    }
    MLOG_INFO(QStringLiteral("成功订阅合约%1行情").arg(id));
    // Only confirmed instruments enter m_oConfirmed and the resubscription list.
    addInstrumentID(id);
}

void CtpMarket::OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField*, CThostFtdcRspInfoField*, int, bool)
{
    MLOG_INFO(QStringLiteral("取消订阅行情"));
}

void CtpMarket::OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData)
{
    if (pDepthMarketData == nullptr)
        return;
    // The field holds at most 30 characters and a terminator.
    const std::size_t length = kuno::risk::FieldLength(pDepthMarketData->InstrumentID,
                                                       sizeof(pDepthMarketData->InstrumentID));
    // A zero length or an id that fills the whole field with no terminator drops the tick.
    if (length == 0 || length >= sizeof(pDepthMarketData->InstrumentID))
        return;
    // Read once: the store, the task's key and the task all use it.
    const QString instrumentID = fieldText(pDepthMarketData->InstrumentID, sizeof(pDepthMarketData->InstrumentID));
    // Stored before the post so the task finds this tick, or a newer one, as the newest.
    if (!g_pBZData.isNull())
        g_pBZData->setDepthMarketData(instrumentID, *pDepthMarketData);
    // A copy owned by the posted task, independent of the callback's buffer.
    const CThostFtdcDepthMarketDataField tick = *pDepthMarketData;
    VDispatcher::visit([&](VDispatcher& dispatcher) {
        DeleyedHDThread* delayed = dispatcher.delayedThread();
        // With no delayed thread the tick is still stored but nothing is revalued.
        if (delayed == nullptr)
            return;
        // A newer tick replaces the pending task and keeps its due time.
        delayed->post(QStringLiteral("CtpMarket::doRecvDepthMarketDataInqueue_%1").arg(instrumentID),
                      [this, tick, instrumentID] { doRecvDepthMarketDataInqueue(tick, instrumentID); }, false,
                      kRecomputeDelay);
    });
}

void CtpMarket::ReqUserLogin()
{
    MLOG_INFO(QStringLiteral("发起用户登录行情请求 ReqUserLogin"));
    // Zero-filled so each field ends terminated after the copies.
    CThostFtdcReqUserLoginField request{};
    {
        std::lock_guard<std::mutex> lock(m_oLoginMutex);
        copyLoginField(request.BrokerID, m_oLoginInfo.BrokerID);
        copyLoginField(request.UserID, m_oLoginInfo.UserID);
        copyLoginField(request.Password, m_oLoginInfo.Password);
    }
    // The atomic is loaded once so the null check and the call use the same pointer; with no API
    // the result is -1.
    CThostFtdcMdApi* api = m_pMdApi;
    const int result = api ? api->ReqUserLogin(&request, VRequst::instance()->nextId()) : -1;
    // Wipes the password from this stack copy as soon as the request has been made.
    std::memset(request.Password, 0, sizeof(request.Password));
    MLOG_DEBUG(QStringLiteral("用户登录行情请求%1").arg(result == 0 ? QStringLiteral("成功") : QStringLiteral("失败")));
    m_bLoginRequested = true;
}

void CtpMarket::SubscribeMarketData()
{
    MLOG_DEBUG(QStringLiteral("发起订阅行情"));
    std::list<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        // Copied under the lock so the slow API call below does not hold it.
        ids = m_oInstrumentIDs;
    }
    if (ids.empty()) {
        MLOG_INFO(QStringLiteral("m_oInstrumentIDs为空"));
        return;
    }
    try {
        // Blocks the calling thread for 500 ms, which is the API's callback thread when called
        // from OnRspUserLogin.
        QThread::msleep(500);
        InstrumentIdArray array(ids);
        CThostFtdcMdApi* api = m_pMdApi;
        const int result = api ? api->SubscribeMarketData(array.data(), array.size()) : -1;
        MLOG_DEBUG(QStringLiteral("订阅行情%1").arg(result == 0 ? QStringLiteral("成功") : QStringLiteral("失败")));
    } catch (...) {
        MLOG_ERROR(QStringLiteral("订阅行情异常"));
    }
}

bool CtpMarket::IsErrorRspInfo(CThostFtdcRspInfoField* pRspInfo)
{
    if (pRspInfo == nullptr || pRspInfo->ErrorID == 0)
        return false;
    MLOG_ERROR(QStringLiteral("行情响应错误:id=%1,msg=%2").arg(errorId(pRspInfo), errorMsg(pRspInfo)));
    return true;
}

void CtpMarket::addInstrumentID(const QString& id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // A repeated confirmation changes nothing. The GBK id is appended without checking whether
    // m_oInstrumentIDs already holds it.
    if (m_oConfirmed.contains(id))
        return;
    m_oConfirmed.append(id);
    m_oInstrumentIDs.push_back(toGbk(id).toStdString());
}

void CtpMarket::doRecvDepthMarketDataInqueue(CThostFtdcDepthMarketDataField, const QString& instrumentID)
{
    if (g_pBZData.isNull())
        return;
    // The posted copy only names the instrument: the newest tick is used.
    CThostFtdcDepthMarketDataField newest{};
    // The task goes on only if the instrument has a stored tick, a known contract and at least one
    // account mark.
    if (!g_pBZData->getDepthMarketData(instrumentID, newest))
        return;
    CThostFtdcInstrumentField instrument{};
    if (!g_pBZData->getInstrument(instrumentID, instrument))
        return;
    const QVector<AccountMarks> marks = g_pBZData->markInstrument(instrumentID, newest, instrument);
    if (marks.isEmpty())
        return;
    // The figures go to the GUI thread in batches rather than one queued
    // event per signal: the views get the same calls in the same order on
    // their thread, and a burst of 5,000 instruments no longer costs the two
    // threads a wake-up per position.
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_oMarksMutex);
        // Only the first data after a drain queues emitMarks. For example, if three instruments
        // arrive before the GUI thread runs, the first queues one call and the other two only
        // append, and that call emits all three.
        wake = m_oPendingMarks.isEmpty();
        const auto pending = m_oPendingIndex.constFind(instrumentID);
        if (pending == m_oPendingIndex.constEnd()) {
            // The index is the entry's position in m_oPendingMarks; both are cleared together in
            // emitMarks, so it stays valid.
            m_oPendingIndex.insert(instrumentID, m_oPendingMarks.size());
            m_oPendingMarks.append({instrumentID, marks});
        } else {
            mergeNewer(m_oPendingMarks[*pending].marks, marks);
        }
        // An account's sums are overwritten by the latest recomputation, whatever the instrument.
        for (const AccountMarks& account : marks)
            m_oPendingSums.insert(account.account, {account.useMargin, account.commission, account.positionProfit,
                                                    account.marketValue});
    }
    // Called by name: the hand-over is all inside Qt, the figures pass under
    // our own lock.
    if (wake)
        QMetaObject::invokeMethod(this, "emitMarks", Qt::QueuedConnection);
}

void CtpMarket::emitMarks()
{
    QVector<InstrumentMarks> batch;
    QHash<QString, AccountSums> sums;
    {
        std::lock_guard<std::mutex> lock(m_oMarksMutex);
        // Swapped out under the lock and emitted after it is released, so slots never run while
        // holding it and the task thread can keep appending.
        batch.swap(m_oPendingMarks);
        sums.swap(m_oPendingSums);
        m_oPendingIndex.clear();
    }
    for (const InstrumentMarks& instrument : qAsConst(batch)) {
        for (const AccountMarks& account : instrument.marks) {
            for (int i = 0; i < account.count; ++i) {
                const PositionMark& mark = account.marks[i];
                // The direction character is sent as a one-character string.
                emit onUpdatePositionProfit(account.account, instrument.instrumentID,
                                            QString(QLatin1Char(mark.PosiDirection)), mark.positionProfit,
                                            mark.lastPrice, mark.marketValue, mark.floatProfit);
            }
            // The account's newest sums, once per batch: sums of an older
            // recomputation would overwrite newer ones shown before them.
            const auto newest = sums.find(account.account);
            // An account's sums go out with its first appearance in the batch and are then erased,
            // so later instruments skip them.
            if (newest == sums.end())
                continue;
            const AccountSums figures = *newest;
            sums.erase(newest);
            emit statistic(account.account, figures.useMargin, figures.commission, figures.positionProfit,
                           figures.marketValue);
        }
    }
}
