#include "VBZRiskRsp.h"

VBZRiskRsp::VBZRiskRsp(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<RiskAccount>("RiskAccount");
}
