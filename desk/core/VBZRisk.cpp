#include "VBZRisk.h"

#include "MLogMgr.h"

#include "VBZRiskRsp.h"
#include "VDispatcher.h"

VBZRisk::VBZRisk(QObject* parent) : QObject(parent) {}

void VBZRisk::doLogin(const QString& user, const QString& password, int loginType)
{
    m_oLoginUser.user = user;
    m_oLoginUser.password = password;
    m_oLoginUser.loginType = loginType;
    emit onShowProgressMsg(40, "登录成功");
    VDispatcher* dispatcher = VDispatcher::instance();
    VBZRiskRsp* rsp = dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr;
    if (rsp != nullptr)
        emit rsp->onLoginCompleted(0, QString());
}

void VBZRisk::doLoginCompleted(int code, const QString&)
{
    m_oLoginUser.online = code == 0;
}

VBZRisk::~VBZRisk()
{
    // Stand-ins say when they go, so that the release order shows in the log.
    MLOG_INFO("VBZRisk released");
}
