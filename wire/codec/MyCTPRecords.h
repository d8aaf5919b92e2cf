#pragma once
// Records named after the CTP trading API's field structs, as the risk servers
// exchange them. The system reads no field of them: each is the byte image of
// the agreed size, copied whole onto the wire.

#include <vector>

// X(name, size in bytes) for every record.
#define TOLLEN_MYCTP_RECORDS(X) \
    X(CThostFtdcAccountregisterField, 248) \
    X(CThostFtdcBrokerTradingAlgosField, 54) \
    X(CThostFtdcBrokerTradingParamsField, 32) \
    X(CThostFtdcCFMMCTradingAccountKeyField, 64) \
    X(CThostFtdcCFMMCTradingAccountTokenField, 64) \
    X(CThostFtdcCancelAccountField, 880) \
    X(CThostFtdcChangeAccountField, 884) \
    X(CThostFtdcContractBankField, 121) \
    X(CThostFtdcDepthMarketDataField, 408) \
    X(CThostFtdcEWarrantOffsetField, 80) \
    X(CThostFtdcErrorConditionalOrderField, 664) \
    X(CThostFtdcExchangeField, 71) \
    X(CThostFtdcExchangeMarginRateAdjustField, 144) \
    X(CThostFtdcExchangeMarginRateField, 80) \
    X(CThostFtdcExchangeRateField, 40) \
    X(CThostFtdcExecOrderActionField, 332) \
    X(CThostFtdcExecOrderField, 428) \
    X(CThostFtdcForQuoteField, 316) \
    X(CThostFtdcForQuoteRspField, 88) \
    X(CThostFtdcInputExecOrderActionField, 136) \
    X(CThostFtdcInputExecOrderField, 120) \
    X(CThostFtdcInputForQuoteField, 84) \
    X(CThostFtdcInputOrderActionField, 152) \
    X(CThostFtdcInputOrderField, 184) \
    X(CThostFtdcInputQuoteActionField, 136) \
    X(CThostFtdcInputQuoteField, 168) \
    X(CThostFtdcInstrumentCommissionRateField, 104) \
    X(CThostFtdcInstrumentField, 296) \
    X(CThostFtdcInstrumentMarginRateField, 104) \
    X(CThostFtdcInstrumentStatusField, 100) \
    X(CThostFtdcInvestorField, 396) \
    X(CThostFtdcInvestorPositionCombineDetailField, 216) \
    X(CThostFtdcInvestorPositionDetailField, 264) \
    X(CThostFtdcInvestorPositionField, 328) \
    X(CThostFtdcInvestorProductGroupMarginField, 248) \
    X(CThostFtdcNoticeField, 514) \
    X(CThostFtdcNotifyQueryAccountField, 632) \
    X(CThostFtdcOpenAccountField, 880) \
    X(CThostFtdcOptionInstrCommRateField, 120) \
    X(CThostFtdcOptionInstrTradeCostField, 96) \
    X(CThostFtdcOrderActionField, 344) \
    X(CThostFtdcOrderField, 576) \
    X(CThostFtdcParkedOrderActionField, 256) \
    X(CThostFtdcParkedOrderField, 296) \
    X(CThostFtdcProductField, 144) \
    X(CThostFtdcQryAccountregisterField, 37) \
    X(CThostFtdcQryBrokerTradingAlgosField, 51) \
    X(CThostFtdcQryBrokerTradingParamsField, 28) \
    X(CThostFtdcQryCFMMCTradingAccountKeyField, 24) \
    X(CThostFtdcQryContractBankField, 20) \
    X(CThostFtdcQryDepthMarketDataField, 31) \
    X(CThostFtdcQryEWarrantOffsetField, 64) \
    X(CThostFtdcQryExchangeField, 9) \
    X(CThostFtdcQryExchangeMarginRateAdjustField, 43) \
    X(CThostFtdcQryExchangeMarginRateField, 43) \
    X(CThostFtdcQryExchangeRateField, 19) \
    X(CThostFtdcQryExecOrderField, 103) \
    X(CThostFtdcQryForQuoteField, 82) \
    X(CThostFtdcQryInstrumentCommissionRateField, 55) \
    X(CThostFtdcQryInstrumentField, 102) \
    X(CThostFtdcQryInstrumentMarginRateField, 56) \
    X(CThostFtdcQryInvestorField, 24) \
    X(CThostFtdcQryInvestorPositionCombineDetailField, 55) \
    X(CThostFtdcQryInvestorPositionDetailField, 55) \
    X(CThostFtdcQryInvestorPositionField, 55) \
    X(CThostFtdcQryInvestorProductGroupMarginField, 56) \
    X(CThostFtdcQryNoticeField, 11) \
    X(CThostFtdcQryOptionInstrCommRateField, 55) \
    X(CThostFtdcQryOptionInstrTradeCostField, 72) \
    X(CThostFtdcQryOrderField, 103) \
    X(CThostFtdcQryParkedOrderActionField, 64) \
    X(CThostFtdcQryParkedOrderField, 64) \
    X(CThostFtdcQryProductField, 32) \
    X(CThostFtdcQryQuoteField, 103) \
    X(CThostFtdcQrySecAgentACIDMapField, 44) \
    X(CThostFtdcQrySettlementInfoConfirmField, 24) \
    X(CThostFtdcQrySettlementInfoField, 33) \
    X(CThostFtdcQryTradeField, 103) \
    X(CThostFtdcQryTradingAccountField, 28) \
    X(CThostFtdcQryTradingCodeField, 45) \
    X(CThostFtdcQryTradingNoticeField, 24) \
    X(CThostFtdcQryTransferBankField, 9) \
    X(CThostFtdcQryTransferSerialField, 32) \
    X(CThostFtdcQueryCFMMCTradingAccountTokenField, 24) \
    X(CThostFtdcQueryMaxOrderVolumeField, 64) \
    X(CThostFtdcQuoteActionField, 332) \
    X(CThostFtdcQuoteField, 520) \
    X(CThostFtdcRemoveParkedOrderActionField, 37) \
    X(CThostFtdcRemoveParkedOrderField, 37) \
    X(CThostFtdcReqQueryAccountField, 524) \
    X(CThostFtdcReqRepealField, 744) \
    X(CThostFtdcReqTransferField, 704) \
    X(CThostFtdcRspInfoField, 88) \
    X(CThostFtdcRspRepealField, 832) \
    X(CThostFtdcRspTransferField, 792) \
    X(CThostFtdcSecAgentACIDMapField, 57) \
    X(CThostFtdcSettlementInfoConfirmField, 42) \
    X(CThostFtdcSettlementInfoField, 548) \
    X(CThostFtdcTradeField, 320) \
    X(CThostFtdcTradingAccountField, 376) \
    X(CThostFtdcTradingAccountPasswordUpdateField, 110) \
    X(CThostFtdcTradingCodeField, 52) \
    X(CThostFtdcTradingNoticeField, 564) \
    X(CThostFtdcTradingNoticeInfoField, 540) \
    X(CThostFtdcTransferBankField, 116) \
    X(CThostFtdcTransferSerialField, 416) \
    X(CThostFtdcUserLogoutField, 27) \
    X(CThostFtdcUserPasswordUpdateField, 109)

// Records carried one per body (RequestStruct).
#define TOLLEN_MYCTP_SINGLE(X) \
    X(CThostFtdcInputExecOrderActionField) \
    X(CThostFtdcInputExecOrderField) \
    X(CThostFtdcInputForQuoteField) \
    X(CThostFtdcInputOrderActionField) \
    X(CThostFtdcInputQuoteActionField) \
    X(CThostFtdcInputQuoteField) \
    X(CThostFtdcInstrumentMarginRateField) \
    X(CThostFtdcParkedOrderActionField) \
    X(CThostFtdcParkedOrderField) \
    X(CThostFtdcQryAccountregisterField) \
    X(CThostFtdcQryBrokerTradingAlgosField) \
    X(CThostFtdcQryBrokerTradingParamsField) \
    X(CThostFtdcQryCFMMCTradingAccountKeyField) \
    X(CThostFtdcQryContractBankField) \
    X(CThostFtdcQryDepthMarketDataField) \
    X(CThostFtdcQryEWarrantOffsetField) \
    X(CThostFtdcQryExchangeField) \
    X(CThostFtdcQryExchangeMarginRateAdjustField) \
    X(CThostFtdcQryExchangeMarginRateField) \
    X(CThostFtdcQryExchangeRateField) \
    X(CThostFtdcQryExecOrderField) \
    X(CThostFtdcQryForQuoteField) \
    X(CThostFtdcQryInstrumentCommissionRateField) \
    X(CThostFtdcQryInstrumentField) \
    X(CThostFtdcQryInstrumentMarginRateField) \
    X(CThostFtdcQryInvestorField) \
    X(CThostFtdcQryInvestorPositionCombineDetailField) \
    X(CThostFtdcQryInvestorPositionDetailField) \
    X(CThostFtdcQryInvestorPositionField) \
    X(CThostFtdcQryInvestorProductGroupMarginField) \
    X(CThostFtdcQryNoticeField) \
    X(CThostFtdcQryOptionInstrCommRateField) \
    X(CThostFtdcQryOptionInstrTradeCostField) \
    X(CThostFtdcQryOrderField) \
    X(CThostFtdcQryParkedOrderActionField) \
    X(CThostFtdcQryParkedOrderField) \
    X(CThostFtdcQryProductField) \
    X(CThostFtdcQryQuoteField) \
    X(CThostFtdcQrySecAgentACIDMapField) \
    X(CThostFtdcQrySettlementInfoConfirmField) \
    X(CThostFtdcQrySettlementInfoField) \
    X(CThostFtdcQryTradeField) \
    X(CThostFtdcQryTradingAccountField) \
    X(CThostFtdcQryTradingCodeField) \
    X(CThostFtdcQryTradingNoticeField) \
    X(CThostFtdcQryTransferBankField) \
    X(CThostFtdcQryTransferSerialField) \
    X(CThostFtdcQueryCFMMCTradingAccountTokenField) \
    X(CThostFtdcQueryMaxOrderVolumeField) \
    X(CThostFtdcRemoveParkedOrderActionField) \
    X(CThostFtdcRemoveParkedOrderField) \
    X(CThostFtdcReqQueryAccountField) \
    X(CThostFtdcReqTransferField) \
    X(CThostFtdcSettlementInfoConfirmField) \
    X(CThostFtdcTradingAccountPasswordUpdateField) \
    X(CThostFtdcUserLogoutField) \
    X(CThostFtdcUserPasswordUpdateField)

// Records carried as lists (ResponseStruct).
#define TOLLEN_MYCTP_LIST(X) \
    X(CThostFtdcAccountregisterField) \
    X(CThostFtdcBrokerTradingAlgosField) \
    X(CThostFtdcBrokerTradingParamsField) \
    X(CThostFtdcCFMMCTradingAccountKeyField) \
    X(CThostFtdcCFMMCTradingAccountTokenField) \
    X(CThostFtdcCancelAccountField) \
    X(CThostFtdcChangeAccountField) \
    X(CThostFtdcContractBankField) \
    X(CThostFtdcDepthMarketDataField) \
    X(CThostFtdcEWarrantOffsetField) \
    X(CThostFtdcErrorConditionalOrderField) \
    X(CThostFtdcExchangeField) \
    X(CThostFtdcExchangeMarginRateAdjustField) \
    X(CThostFtdcExchangeMarginRateField) \
    X(CThostFtdcExchangeRateField) \
    X(CThostFtdcExecOrderActionField) \
    X(CThostFtdcExecOrderField) \
    X(CThostFtdcForQuoteField) \
    X(CThostFtdcForQuoteRspField) \
    X(CThostFtdcInputExecOrderActionField) \
    X(CThostFtdcInputExecOrderField) \
    X(CThostFtdcInputForQuoteField) \
    X(CThostFtdcInputOrderActionField) \
    X(CThostFtdcInputOrderField) \
    X(CThostFtdcInputQuoteActionField) \
    X(CThostFtdcInputQuoteField) \
    X(CThostFtdcInstrumentCommissionRateField) \
    X(CThostFtdcInstrumentField) \
    X(CThostFtdcInstrumentMarginRateField) \
    X(CThostFtdcInstrumentStatusField) \
    X(CThostFtdcInvestorField) \
    X(CThostFtdcInvestorPositionCombineDetailField) \
    X(CThostFtdcInvestorPositionDetailField) \
    X(CThostFtdcInvestorPositionField) \
    X(CThostFtdcInvestorProductGroupMarginField) \
    X(CThostFtdcNoticeField) \
    X(CThostFtdcNotifyQueryAccountField) \
    X(CThostFtdcOpenAccountField) \
    X(CThostFtdcOptionInstrCommRateField) \
    X(CThostFtdcOptionInstrTradeCostField) \
    X(CThostFtdcOrderActionField) \
    X(CThostFtdcOrderField) \
    X(CThostFtdcParkedOrderActionField) \
    X(CThostFtdcParkedOrderField) \
    X(CThostFtdcProductField) \
    X(CThostFtdcQueryCFMMCTradingAccountTokenField) \
    X(CThostFtdcQueryMaxOrderVolumeField) \
    X(CThostFtdcQuoteActionField) \
    X(CThostFtdcQuoteField) \
    X(CThostFtdcRemoveParkedOrderActionField) \
    X(CThostFtdcRemoveParkedOrderField) \
    X(CThostFtdcReqQueryAccountField) \
    X(CThostFtdcReqRepealField) \
    X(CThostFtdcReqTransferField) \
    X(CThostFtdcRspInfoField) \
    X(CThostFtdcRspRepealField) \
    X(CThostFtdcRspTransferField) \
    X(CThostFtdcSecAgentACIDMapField) \
    X(CThostFtdcSettlementInfoConfirmField) \
    X(CThostFtdcSettlementInfoField) \
    X(CThostFtdcTradeField) \
    X(CThostFtdcTradingAccountField) \
    X(CThostFtdcTradingAccountPasswordUpdateField) \
    X(CThostFtdcTradingCodeField) \
    X(CThostFtdcTradingNoticeField) \
    X(CThostFtdcTradingNoticeInfoField) \
    X(CThostFtdcTransferBankField) \
    X(CThostFtdcTransferSerialField) \
    X(CThostFtdcUserLogoutField) \
    X(CThostFtdcUserPasswordUpdateField)

namespace MyCTP {

#define TOLLEN_MYCTP_DECLARE(name, size) \
    struct name {                        \
        char Data[size];                 \
    };                                   \
    static_assert(sizeof(name) == (size), #name " keeps its wire size");
TOLLEN_MYCTP_RECORDS(TOLLEN_MYCTP_DECLARE)
#undef TOLLEN_MYCTP_DECLARE

// An ordered list of records (list form on the wire).
template <class T>
struct StructVec : std::vector<T> {
    using std::vector<T>::vector;
};

}  // namespace MyCTP
