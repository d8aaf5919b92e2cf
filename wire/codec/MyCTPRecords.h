/*
 * Builds the MyCTP record types from X-macro tables. Every name in the image table becomes a
 * struct holding one char array of its listed size. The fielded records are written out by hand,
 * with Reserved gaps so their readable fields land at the listed offsets. The single and list
 * tables only name records for other code to expand. At the end, every tabled record goes with its
 * size to TOLLEN_RAW_RECORD_CHECK, and every named field goes with its byte offset to TOLLEN_AT,
 * so the hand layouts are tied to the numbers written here. StructVec gives list bodies a vector
 * type of their own.
 */
#pragma once
// Records named after the CTP API's field structs. Most of them the system
// only carries for the risk servers: each is the byte image of the agreed
// size, copied whole onto the wire. The records the desktop reads (market
// data, instruments, orders) have their fields, at the offsets the peers use;
// the bytes no one reads lie in Reserved arrays and pass unchanged.

#include "KunoRiskRecords.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// X(name, size in bytes) for the records carried as images.
#define TOLLEN_MYCTP_IMAGES(X) \
    X(CThostFtdcAccountregisterField, 248) \
    X(CThostFtdcBrokerTradingAlgosField, 54) \
    X(CThostFtdcBrokerTradingParamsField, 32) \
    X(CThostFtdcCFMMCTradingAccountKeyField, 64) \
    X(CThostFtdcCFMMCTradingAccountTokenField, 64) \
    X(CThostFtdcCancelAccountField, 880) \
    X(CThostFtdcChangeAccountField, 884) \
    X(CThostFtdcContractBankField, 121) \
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
    X(CThostFtdcInputOrderField, 184) \
    X(CThostFtdcInputQuoteActionField, 136) \
    X(CThostFtdcInputQuoteField, 168) \
    X(CThostFtdcInstrumentCommissionRateField, 104) \
    X(CThostFtdcInstrumentMarginRateField, 104) \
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

// X(name, size in bytes) for the records with fields, declared below.
#define TOLLEN_MYCTP_FIELDED(X) \
    X(CThostFtdcDepthMarketDataField, 408) \
    X(CThostFtdcInputOrderActionField, 152) \
    X(CThostFtdcInstrumentField, 296) \
    X(CThostFtdcInstrumentStatusField, 100) \
    X(CThostFtdcOrderField, 576) \
    X(CThostFtdcQryOrderField, 103) \
    X(CThostFtdcRspInfoField, 88)

// Joins both tables so the size checks further down cover the image records and the hand-laid ones
// alike. A new record belongs in exactly one of the two, since a name in both would be declared
// twice inside MyCTP.
#define TOLLEN_MYCTP_RECORDS(X) TOLLEN_MYCTP_IMAGES(X) TOLLEN_MYCTP_FIELDED(X)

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

// Expands one image row into a struct whose only member is Data. A char array has alignment 1 and
// no padding, so sizeof equals the listed size; for example, CThostFtdcExchangeField is exactly 71
// bytes.
#define TOLLEN_MYCTP_DECLARE(name, size) \
    struct name {                        \
        char Data[size];                 \
    };
// Expanded inside namespace MyCTP even though the tables are defined outside it, so the image
// types are MyCTP names. The helper macro is undefined right after so it does not leak to
// includers.
TOLLEN_MYCTP_IMAGES(TOLLEN_MYCTP_DECLARE)
#undef TOLLEN_MYCTP_DECLARE

// The latest quote of one instrument, as the market front delivers it.
struct CThostFtdcDepthMarketDataField {
    // Covers bytes 0 to 8; with the 31-byte InstrumentID after them, the next gap starts at offset
    // 40.
    char Reserved1[9];
    char InstrumentID[31];
    char Reserved2[40];
    // Sits at offset 80 (9 + 31 + 40), already a multiple of 8, so the compiler inserts no padding
    // before this double and the layout equals the plain sum of the declared sizes.
    double LastPrice;
    // These 88 bytes take LastPrice's end at 88 up to 176, where the limit prices start.
    char Reserved3[88];
    double UpperLimitPrice;
    double LowerLimitPrice;
    // Fills the space between LowerLimitPrice, which ends at 192, and BidPrice1 at 224.
    char Reserved4[32];
    double BidPrice1;
    // One 8-byte gap separates the bid at 224 from the ask at 240.
    char Reserved5[8];
    double AskPrice1;
    // The 160-byte tail brings the struct from 248 to 408, the size listed in the fielded table.
    char Reserved6[160];
};

// One instrument of the servers' instrument list.
struct CThostFtdcInstrumentField {
    // Starts this record at offset 0, unlike the market data record, where the ID sits at offset
    // 9.
    char InstrumentID[31];
    char Reserved1[9];
    // Sits at offset 40, after 31 + 9 bytes.
    char InstrumentName[21];
    // Runs from 61 to 148, which is a multiple of 4, so VolumeMultiple needs no padding.
    char Reserved2[87];
    std::int32_t VolumeMultiple;
    // Offset 152 is a multiple of 8, so this double follows the 4-byte int directly.
    double PriceTick;
    char Reserved3[48];
    std::int32_t IsTrading;
    // Brings the first margin ratio from 212 to 216, the next multiple of 8, in declared bytes
    // rather than implicit padding.
    char Reserved4[4];
    double LongMarginRatio;
    double ShortMarginRatio;
    // Fills 232 to 264, where StrikePrice sits.
    char Reserved5[32];
    double StrikePrice;
    // Ends the record at 272 + 24 = 296, the listed size.
    char Reserved6[24];
};

// The trading state of one instrument.
struct CThostFtdcInstrumentStatusField {
    // These 49 unread bytes put InstrumentID at offset 49, and 49 + 31 + 20 gives the listed 100.
    char Reserved1[49];
    char InstrumentID[31];
    char Reserved2[20];
};

// Result of a request: ErrorID 0 is success, any other value an error whose
// text is ErrorMsg.
struct CThostFtdcRspInfoField {
    std::int32_t ErrorID;
    // Starts at offset 4, right after the int; 4 + 81 = 85.
    char ErrorMsg[81];
    // Rounds the record to 88, a multiple of the int's 4-byte alignment, so no hidden tail padding
    // appears.
    char Reserved[3];
};

// The order records share the layout of the risk records of the same name;
// they stay types of their own because the wire tells them apart by name.
struct CThostFtdcOrderField : kuno::risk::CThostFtdcOrderField {};
// An empty derived struct adds no members, so its fields and offsets are those of the base record.
// This one appears in both the single and the list tables.
struct CThostFtdcInputOrderActionField : kuno::risk::CThostFtdcInputOrderActionField {};
// Travels one per body, per the single table, while the order record itself appears only in the
// list table.
struct CThostFtdcQryOrderField : kuno::risk::CThostFtdcQryOrderField {};

// Records of the market front only; the risk servers never carry them.

// Login to the market front.
struct CThostFtdcReqUserLoginField {
    // Not in any table, so no size check covers this record. Its offsets of 0, 11 and 27 follow
    // from the array lengths alone, making 68 bytes.
    char BrokerID[11];
    char UserID[16];
    char Password[41];
};

// The front's answer to a login.
struct CThostFtdcRspUserLoginField {
    // Also outside the tables and unchecked: 11 + 16 = 27 bytes.
    char BrokerID[11];
    char UserID[16];
};

// The instrument a subscription answer is about.
struct CThostFtdcSpecificInstrumentField {
    // Uses the same 31-byte length as the InstrumentID of the fielded records.
    char InstrumentID[31];
};

// Turns each table row into a TOLLEN_RAW_RECORD_CHECK of that record and size. The semicolon sits
// inside the macro because the table expands into one run of rows.
#define TOLLEN_MYCTP_CHECK(name, size) TOLLEN_RAW_RECORD_CHECK(name, size);
// Covers image and fielded records only; the market-front records above are in neither table.
TOLLEN_MYCTP_RECORDS(TOLLEN_MYCTP_CHECK)
#undef TOLLEN_MYCTP_CHECK

TOLLEN_AT(CThostFtdcDepthMarketDataField, InstrumentID, 9);
// Each line pairs a named field with the offset the layout arithmetic gives; for LastPrice that is
// 9 + 31 + 40 = 80.
TOLLEN_AT(CThostFtdcDepthMarketDataField, LastPrice, 80);
TOLLEN_AT(CThostFtdcDepthMarketDataField, UpperLimitPrice, 176);
TOLLEN_AT(CThostFtdcDepthMarketDataField, LowerLimitPrice, 184);
// Bid and ask are 16 bytes apart only because of the 8-byte Reserved5 between them.
TOLLEN_AT(CThostFtdcDepthMarketDataField, BidPrice1, 224);
TOLLEN_AT(CThostFtdcDepthMarketDataField, AskPrice1, 240);
TOLLEN_AT(CThostFtdcInstrumentField, InstrumentName, 40);
TOLLEN_AT(CThostFtdcInstrumentField, VolumeMultiple, 148);
TOLLEN_AT(CThostFtdcInstrumentField, PriceTick, 152);
// IsTrading is an int32 at 208, between the 48 reserved bytes after PriceTick and the margin
// ratios.
TOLLEN_AT(CThostFtdcInstrumentField, IsTrading, 208);
TOLLEN_AT(CThostFtdcInstrumentField, LongMarginRatio, 216);
TOLLEN_AT(CThostFtdcInstrumentField, ShortMarginRatio, 224);
TOLLEN_AT(CThostFtdcInstrumentField, StrikePrice, 264);
TOLLEN_AT(CThostFtdcInstrumentStatusField, InstrumentID, 49);
// ErrorID occupies bytes 0 to 3, so ErrorMsg at 4 confirms that no padding follows the int.
TOLLEN_AT(CThostFtdcRspInfoField, ErrorMsg, 4);
// These two offsets are the only layout pins for the login record, which has no size check.
TOLLEN_AT(CThostFtdcReqUserLoginField, UserID, 11);
TOLLEN_AT(CThostFtdcReqUserLoginField, Password, 27);

// An ordered list of records (list form on the wire).
template <class T>
struct StructVec : std::vector<T> {
    using std::vector<T>::vector;
};

}  // namespace MyCTP
