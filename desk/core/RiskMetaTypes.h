#pragma once
// The records that travel in queued signals, declared to Qt under the names
// their receivers register before they connect, e.g.
// qRegisterMetaType<kuno::risk::InvestorPosition>() registers
// "kuno::risk::InvestorPosition".

#include "CThostFtdcMdApi.h"
#include "KunoRiskRecords.h"

#include <QMetaType>

Q_DECLARE_METATYPE(kuno::risk::BanOpenInfo)
Q_DECLARE_METATYPE(kuno::risk::CThostFtdcOrderField)
Q_DECLARE_METATYPE(kuno::risk::CThostFtdcTradeField)
Q_DECLARE_METATYPE(kuno::risk::InvestorPosition)
Q_DECLARE_METATYPE(kuno::risk::ReqBZDataInfo)
Q_DECLARE_METATYPE(kuno::risk::RiskInfo)
Q_DECLARE_METATYPE(kuno::risk::Settlement_Data)
Q_DECLARE_METATYPE(kuno::risk::TradingAccount)
Q_DECLARE_METATYPE(CThostFtdcDepthMarketDataField)
