#include "VDispatcher.h"

#include "DeleyedHDThread.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VLoginForm.h"
#include "VMainForm.h"
#include "VStateCube.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

namespace {
// The market feed asks for the registry on its own threads, also while main
// releases it: creation, lookup and release go through one lock.
QMutex g_oInstanceMutex;
QPointer<VDispatcher> g_pInstance;
bool g_bReleased = false;
} // namespace

VDispatcher::VDispatcher(QObject* parent) : QObject(parent) {}

VDispatcher* VDispatcher::instance()
{
    QMutexLocker locker(&g_oInstanceMutex);
    if (g_pInstance.isNull() && !g_bReleased)
        g_pInstance = new VDispatcher;
    return g_pInstance.data();
}

void VDispatcher::release()
{
    QMutexLocker locker(&g_oInstanceMutex);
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

void VDispatcher::connectAll()
{
    QObject* loginForm = m_pLoginForm;
    QObject* mainForm = m_pMainForm;
    QObject* risk = m_pBZRisk;
    QObject* rsp = m_pBZRiskRsp;
    QObject* stateCube = m_pStateCube;

    connect(loginForm, SIGNAL(onLogin(QString,QString,int)), risk, SLOT(doLogin(QString,QString,int)));
    connect(rsp, SIGNAL(onLoginCompleted(int,QString)), loginForm, SLOT(doLoginCompleted(int,QString)));
    connect(rsp, SIGNAL(onLoginCompleted(int,QString)), risk, SLOT(doLoginCompleted(int,QString)));
    connect(risk, SIGNAL(onShowProgressMsg(int,QString)), loginForm, SLOT(doShowProgressMsg(int,QString)));
    connect(risk, SIGNAL(onShowErrMsg(QString)), mainForm, SLOT(doShowErrMsg(QString)));
    connect(risk, SIGNAL(onShowInfoMsg(QString)), mainForm, SLOT(doShowInfoMsg(QString)));
    connect(rsp, SIGNAL(onBZLogin()), risk, SLOT(doBZLogin()));
    connect(rsp, SIGNAL(onBZSubscribeChildAccount()), risk, SLOT(doBZSubscribeChildAccount()));
    connect(rsp, SIGNAL(onBZSubscribeRiskInfo()), risk, SLOT(doBZSubscribeRiskInfo()));
    connect(rsp, SIGNAL(onChangeConnState(bool)), risk, SLOT(doChangeConnState(bool)));
    connect(rsp, SIGNAL(onBZQryBanOpen()), risk, SLOT(doBZQryBanOpen()));
    // The market feed's three connections to the positions and trading-account
    // views, and its state line, join here with the feed and those views.
    connect(rsp, SIGNAL(connInfo(int,QString)), stateCube, SLOT(showInfo(int,QString)));
    connect(rsp, SIGNAL(onRecvAccountData(RiskAccount)), risk, SLOT(doBzRecvAccountData(RiskAccount)));
}
