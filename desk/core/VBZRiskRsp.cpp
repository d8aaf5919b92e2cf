#include "VBZRiskRsp.h"

#include "MLogMgr.h"

VBZRiskRsp::VBZRiskRsp(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<RiskAccount>("RiskAccount");
}

VBZRiskRsp::~VBZRiskRsp()
{
    // Stand-ins say when they go, so that the release order shows in the log.
    MLOG_INFO("VBZRiskRsp released");
}
