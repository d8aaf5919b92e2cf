#include "VDispatcher.h"

#include "DeleyedHDThread.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VLoginForm.h"
#include "VMainForm.h"
#include "VStateCube.h"

#include <QPointer>
#include <QThread>

#include <mutex>
#include <shared_mutex>

namespace {
// Creation, release and the end of visits take it exclusively, visits shared.
std::shared_mutex g_oInstanceMutex;
QPointer<VDispatcher> g_pInstance;
bool g_bReleased = false;
bool g_bShuttingDown = false;
} // namespace

VDispatcher::VDispatcher(QObject* parent) : QObject(parent) {}

VDispatcher* VDispatcher::instance()
{
    std::unique_lock<std::shared_mutex> lock(g_oInstanceMutex);
    if (g_pInstance.isNull() && !g_bReleased)
        g_pInstance = new VDispatcher;
    if (g_pInstance.isNull() || g_pInstance->thread() != QThread::currentThread())
        return nullptr;
    return g_pInstance.data();
}

bool VDispatcher::visit(const std::function<void(VDispatcher&)>& use)
{
    std::shared_lock<std::shared_mutex> lock(g_oInstanceMutex);
    if (g_pInstance.isNull() || g_bShuttingDown)
        return false;
    use(*g_pInstance);
    return true;
}

void VDispatcher::beginShutdown()
{
    std::unique_lock<std::shared_mutex> lock(g_oInstanceMutex);
    g_bShuttingDown = true;
}

void VDispatcher::release()
{
    std::unique_lock<std::shared_mutex> lock(g_oInstanceMutex);
    g_bShuttingDown = true;
    if (g_pInstance.isNull())
        return;
    delete g_pInstance.data();
    g_pInstance.clear();
    g_bReleased = true;
}

bool VDispatcher::start()
{
    try {
        connectAll();
        return true;
    } catch (...) {
        return false;
    }
}

bool VDispatcher::connectStateInfo(QObject* sender)
{
    if (sender == nullptr || m_pStateCube == nullptr)
        return false;
    return connect(sender, SIGNAL(connInfo(int,QString)), m_pStateCube, SLOT(showInfo(int,QString)));
}

void VDispatcher::connectAll()
{
    QObject* loginForm = m_pLoginForm;
    QObject* mainForm = m_pMainForm;
    QObject* risk = m_pBZRisk;
    QObject* rsp = m_pBZRiskRsp;

    connect(loginForm, SIGNAL(onLogin(QString,QString,int)), risk, SLOT(doLogin(QString,QString,int)));
    connect(rsp, SIGNAL(onLoginCompleted(int,QString)), loginForm, SLOT(doLoginCompleted(int,QString)));
    connectRisk(m_pBZRisk, m_pBZRiskRsp);
    connect(risk, SIGNAL(onShowProgressMsg(int,QString)), loginForm, SLOT(doShowProgressMsg(int,QString)));
    connect(risk, SIGNAL(onShowErrMsg(QString)), mainForm, SLOT(doShowErrMsg(QString)));
    connect(risk, SIGNAL(onShowInfoMsg(QString)), mainForm, SLOT(doShowInfoMsg(QString)));
    connectStateInfo(rsp);
    // The feed's figures go to the positions view, its sums per account to
    // the funds panel (from the delayed-task thread, queued), its link state
    // to the state display.
    // By name: the shell library does not link the views.
    if (m_pCtpMarket != nullptr && mainForm != nullptr)
        QMetaObject::invokeMethod(mainForm, "connectMarketFeed", Q_ARG(QObject*, m_pCtpMarket));
    QObject* funds = nullptr;
    if (mainForm != nullptr)
        QMetaObject::invokeMethod(mainForm, "tdAcctPanel", Qt::DirectConnection, Q_RETURN_ARG(QObject*, funds));
    if (m_pCtpMarket != nullptr && funds != nullptr)
        connect(m_pCtpMarket, SIGNAL(statistic(QString,double,double,double,double)), funds,
                SLOT(doStatistic(QString,double,double,double,double)));
    connectStateInfo(m_pCtpMarket);
}

void VDispatcher::connectRisk(VBZRisk* riskObject, VBZRiskRsp* rspObject)
{
    QObject* risk = riskObject;
    QObject* rsp = rspObject;
    connect(rsp, SIGNAL(onLoginCompleted(int,QString)), risk, SLOT(doLoginCompleted(int,QString)));
    connect(rsp, SIGNAL(onBZLogin()), risk, SLOT(doBZLogin()));
    connect(rsp, SIGNAL(onBZSubscribeChildAccount()), risk, SLOT(doBZSubscribeChildAccount()));
    connect(rsp, SIGNAL(onBZSubscribeRiskInfo()), risk, SLOT(doBZSubscribeRiskInfo()));
    connect(rsp, SIGNAL(onChangeConnState(bool)), risk, SLOT(doChangeConnState(bool)));
    connect(rsp, SIGNAL(onBZQryBanOpen()), risk, SLOT(doBZQryBanOpen()));
    // On the receive worker that decoded the account: a large tree's funds and
    // positions requests (two per account) would otherwise take the GUI
    // thread between the accounts it is filling into the tree.
    connect(rsp, SIGNAL(onRecvAccountData(RiskAccount)), risk, SLOT(doBzRecvAccountData(RiskAccount)),
            Qt::DirectConnection);
}
