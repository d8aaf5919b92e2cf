#pragma once
// The records shared by tollen_desk, tollen_link and tollen_wire.
//
// Two kinds: text-and-number records, converted field by field to the wire
// message of the same name (their memory layout is no wire format), and raw
// records, copied byte for byte onto the wire (their layout IS the wire format,
// 32-bit-compatible little-endian with natural alignment; every size and every
// offset the peers rely on is asserted below).

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace kuno {
namespace risk {

// ---------------------------------------------------------------- frames

// Head of every frame; the codec stamps Version, structType, DataTime, SSL,
// Sign and SystemID, the caller fills the rest.
struct Header {
    int Version = 0;
    std::string Session;
    int RequestType = 0;
    int structType = 0;
    int RequestID = 0;
    std::string DataTime;
    int SSL = 0;
    std::string Sign;
    std::string SystemID;
    std::string SendSession;
    std::string RecvSession;
};

// The 12-byte frame prefix, in memory order.
struct PacketHeader {
    unsigned char Flag[4];
    std::uint16_t HeadLen;
    unsigned char Reserved[2];
    std::uint32_t BodyLen;
};
static_assert(sizeof(PacketHeader) == 12, "frame prefix is 12 bytes");

// One cut frame: BitStr is the frame from offset 4 as received, HeadStr and
// BodyStr the (inflated) head and body.
struct PacketConnect {
    std::string BitStr;
    std::string HeadStr;
    std::string BodyStr;
};

// ------------------------------------------------ text-and-number records

struct RspInfo {
    int ID = 0;
    std::string Msg;
};

struct ConnectedField {
    std::string LinkInfo;
};

struct DisConnectedField {
    std::string LinkInfo;
};

struct Heartbeat {
    std::string HeartbeatStr;
};

struct Login {
    std::string UserName;
    std::string PassWord;
    std::string Mac;
};

struct LoginResult {
    std::string UserLoginName;
    int CompanyID = 0;
    int UserID = 0;
    int RoleID = 0;
};

struct Exit {
    int expanded = 0;
};

struct ShareUserState {
    bool isLogin = false;
    LoginResult m_LoginResult;
    int CurrentLinkNum = 0;
    bool isSubscribeChildAcct = false;
};

struct ReturnValue {
    int ReqEquipID = 0;
    int EquipID = 0;
    int Value = 0;
    std::string Type;
    std::string SendSesion;
    std::string RecvSesion;
};

struct UpdataPolicy {
    int OpcType = 0;
    std::string Item;
    int EquipID = 0;
    int PolicyID = 0;
};

struct SubscribeChildAcct {
    int acct_id = 0;
};

// opCode: 0 add, 1 modify, 2 delete, 3 move.
struct RiskAcctInfo {
    std::string AcctID;
    std::string ParentAcctID;
    std::string AcctName;
    std::string BrokerID;
    std::string BIDS;
    int opCode = 0;
};

// The wire carries opCode and detail as 64-bit numbers; the record keeps their
// low 32 bits.
struct BanOpenInfo {
    std::string AcctID;
    std::string BrokerID;
    int BanOpenType = 0;
    long long Time = 0;
    int opCode = 0;
    int detail = 0;
};

struct ReqBZDataInfo {
    int reqNo = 0;
    int bzNo = 0;
    int total = 0;
    int num = 0;
    long long Time = 0;
    std::string user;
    std::string account;
    std::string jsonData;
};

struct RiskAcctInfoData {
    int code = 0;
    std::string msg;
    std::string jsonData;
};

struct SubscribeInvestorPosition {
    int ID = 0;
};

struct SubscribeRiskInfo {
    int ID = 0;
};

struct RiskInfo {
    int ID = 0;
    int Level = 0;
    std::string AccountID;
    std::string Item;
    std::string Details;
};

struct RiskMdLoginData {
    std::string IPPort;
    std::string Broker;
    std::string User;
    std::string Password;
};

// Instrument ids joined by "|".
struct RiskInstruments {
    std::string Instruments;
};

struct QryDaySettlement {
    std::string InvestorID;
    std::string TradingDay;
};

struct QryMonthSettlement {
    std::string InvestorID;
    std::string TradingMonth;
};

struct DaySettlement {
    std::string InvestorID;
    std::string TradingDay;
    int SettlementID = 0;
    std::string Content;
};

struct MonthSettlement {
    std::string InvestorID;
    std::string TradingMonth;
    int SettlementID = 0;
    std::string Content;
};

struct ChildAccountInfo {
    std::string m_sMainBrokerID;
    std::string m_sMainInvestorID;
    std::string m_sMainChildDBID;
    double m_dInitialMoney = 0;
    double m_dCreditAmount = 0;
    double m_dDesirablePercentage = 0;
    std::string m_sBrokerID;
    std::string m_sInvestorID;
    std::string m_sPassword;
    std::string m_sChildDBID;
    std::string m_sAuthCode;
    std::string m_sUserProductInfo;
    double m_dCloseRatioByMoney = 0;  // travels as a whole number
    double m_dCloseRatioByVolume = 0;
    double m_dCloseTodayRatioByMoney = 0;
    double m_dCloseTodayRatioByVolume = 0;
    char m_cInvestorRange = 0;
    double m_dOpenRatioByMoney = 0;
    double m_dOpenRatioByVolume = 0;
    char m_cHedgeFlag = 0;
    int m_nIsRelative = 0;
    double m_dLongMarginRatioByMoney = 0;
    double m_dLongMarginRatioByVolume = 0;
    double m_dShortMarginRatioByMoney = 0;
    double m_dShortMarginRatioByVolume = 0;
    int m_nID = 0;
    int m_nStatus = 0;
    int m_nParentID = 0;
    std::string m_sInvestorName;
};

struct MainAccount {
    std::string BrokerID;
    std::string InvestorID;
    std::string Password;
    std::string ChildDBID;
    int Status = 0;
    std::string BrokerName;
    std::string IP_URL;
    int TradeTypeID = 0;
    double InitialMoney = 0;
    std::string TradeFrontAddress;
    std::vector<std::string> TradeFrontAddressList;
    std::string MarketFrontAddress;
    std::vector<std::string> MarketFrontAddressList;
    int AllowLoginNum = 0;
    int MatchTypeID = 0;
    std::string UserProductInfo;
    std::string AuthCode;
    int ID = 0;
    int AccountType = 0;
    int Main_ID = 0;
    std::string Main_BrokerID;
    std::string Main_InvestorID;
    int Open_Type = 0;
    int Close_Type = 0;
    std::string Trade_Limit;
    std::string Action_Limit;
    bool is_login = false;
    std::string Status_Msg;
    bool is_include_secondary = false;
    std::string BrokerEName;
    int FgFlag = 0;
};

struct RiskFollowItem {
    int ID = 0;
    std::string A_BrokerID;
    std::string A_InvestorID;
    std::string B_BrokerID;
    std::string B_InvestorID;
    float acc_lots_rate = 0;
    int acc_lots_max = 0;
    bool is_left_corr = false;
    int order_direction = 0;
    int order_type = 0;
    std::string InstrumentID_include;
    std::string InstrumentID_exclude;
};

// ----------------------------------------------------------- raw records
// Plain images: fill them after clearing to zero (`T x{};`). Fields not used by
// the system lie in the Reserved arrays and are passed on unchanged. Character
// arrays hold zero-ended GBK text.

// One position of one account (CTP's investor position layout).
struct InvestorPosition {
    char InstrumentID[31];
    char BrokerID[11];
    char InvestorID[13];
    char PosiDirection;  // '1' net, '2' long, '3' short
    char HedgeFlag;
    char PositionDate;
    char Reserved1[6];
    std::int32_t Position;
    char Reserved2[52];
    double PositionCost;
    char Reserved3[8];
    double UseMargin;
    char Reserved4[32];
    double Commission;
    char Reserved5[8];
    double PositionProfit;
    char Reserved6[32];
    double OpenCost;
    char Reserved7[40];
    std::int32_t TodayPosition;
    char Reserved8[44];
};

// The funds of one trading account: CTP's trading-account layout (376 bytes)
// followed by 64 bytes of the risk server's own.
struct TradingAccount {
    char BrokerID[11];
    char AccountID[13];
    char Reserved1[24];
    double PreBalance;
    char Reserved2[24];
    double Deposit;
    double Withdraw;
    char Reserved3[8];
    double FrozenCash;
    char Reserved4[8];
    double CurrMargin;
    char Reserved5[8];
    double Commission;
    double CloseProfit;
    double PositionProfit;
    char Reserved6[8];
    double Available;
    double WithdrawQuota;
    char Reserved7[24];
    double Credit;
    char Reserved8[160];
    char ServerReserved[48];
    double Shares;
    double NetValue;
};

// An order to insert (CTP's input order layout).
struct InputOrder {
    char BrokerID[11];
    char InvestorID[13];
    char InstrumentID[31];
    char OrderRef[13];
    char UserID[16];
    char OrderPriceType;
    char Direction;
    char CombOffsetFlag[5];
    char CombHedgeFlag[5];
    double LimitPrice;
    std::int32_t VolumeTotalOriginal;
    char TimeCondition;
    char Reserved1[9];
    char VolumeCondition;
    char Reserved2[1];
    std::int32_t MinVolume;
    char ContingentCondition;
    char Reserved3[3];
    double StopPrice;
    char ForceCloseReason;
    char Reserved4[3];
    std::int32_t IsAutoSuspend;
    char Reserved5[40];
};

// One settlement line of one account (the risk server's own record).
struct Settlement_Data {
    char TradingDay[9];
    char Padding1[3];
    std::int32_t SettlementID;
    char BrokerID[11];
    char InvestorID[13];
    std::int32_t SequenceNo;
    char Padding2[4];
    double PreBalance;
    double Balance;
    double Available;
    double WithdrawQuota;
    double CloseProfit;
    double PositionProfit;
    double Commission;
    double Equity;
    double CurrMargin;
};

// A trade notice: CTP's trade layout (320 bytes) plus 16 bytes never read.
struct CThostFtdcTradeField {
    char BrokerID[11];
    char InvestorID[13];
    char Reserved[312];
};

// An order answer or notice (CTP's order layout).
struct CThostFtdcOrderField {
    char BrokerID[11];
    char InvestorID[13];
    char InstrumentID[31];
    char OrderRef[13];
    char Reserved1[17];
    char Direction;
    char CombOffsetFlag[5];
    char Reserved2[5];
    double LimitPrice;
    std::int32_t VolumeTotalOriginal;
    char Reserved3[64];
    char OrderLocalID[13];
    char Reserved4[133];
    char OrderStatus;
    char Reserved5[18];
    char InsertTime[9];
    char Reserved6[74];
    std::int32_t FrontID;
    std::int32_t SessionID;
    char Reserved7[11];
    char StatusMsg[81];
    char Reserved8[56];
};

// A cancel request for a waiting order (CTP's input order action layout).
struct CThostFtdcInputOrderActionField {
    char BrokerID[11];
    char InvestorID[13];
    char Reserved1[4];
    char OrderRef[13];
    char Reserved2[7];
    std::int32_t FrontID;
    std::int32_t SessionID;
    char Reserved3[60];
    char InstrumentID[31];
    char Reserved4[5];
};

// An order query; all zero asks for every order.
struct CThostFtdcQryOrderField {
    char BrokerID[11];
    char InvestorID[13];
    char InstrumentID[31];
    char ExchangeID[9];
    char OrderSysID[21];
    char InsertTimeStart[9];
    char InsertTimeEnd[9];
};

// Records of the protocol that nothing in the system fills or reads: carried
// as images of the agreed sizes.
struct CThostFtdcRspTransferField { char Data[800]; };
struct UserPasswordUpdate { char Data[109]; };
struct WebQryTrading { char Data[24]; };
struct RiskInstrumentMarginRate { char Data[104]; };
struct RiskInstrumentCommissionRate { char Data[104]; };
struct RiskAuthenticate { char Data[55]; };

// An ordered list of raw records (list form on the wire).
template <class T>
struct StructVec : std::vector<T> {
    using std::vector<T>::vector;
};

// The checks stay defined for the CTP records of MyCTPRecords.h.
#define TOLLEN_RAW_RECORD_CHECK(T, size)                                                        \
    static_assert(sizeof(T) == (size), #T " keeps its wire size");                              \
    static_assert(std::is_trivially_copyable<T>::value && std::is_standard_layout<T>::value,    \
                  #T " is a plain image")
TOLLEN_RAW_RECORD_CHECK(InputOrder, 184);
TOLLEN_RAW_RECORD_CHECK(InvestorPosition, 328);
TOLLEN_RAW_RECORD_CHECK(Settlement_Data, 120);
TOLLEN_RAW_RECORD_CHECK(TradingAccount, 440);
TOLLEN_RAW_RECORD_CHECK(CThostFtdcTradeField, 336);
TOLLEN_RAW_RECORD_CHECK(CThostFtdcOrderField, 576);
TOLLEN_RAW_RECORD_CHECK(CThostFtdcInputOrderActionField, 152);
TOLLEN_RAW_RECORD_CHECK(CThostFtdcQryOrderField, 103);
TOLLEN_RAW_RECORD_CHECK(CThostFtdcRspTransferField, 800);
TOLLEN_RAW_RECORD_CHECK(UserPasswordUpdate, 109);
TOLLEN_RAW_RECORD_CHECK(WebQryTrading, 24);
TOLLEN_RAW_RECORD_CHECK(RiskInstrumentMarginRate, 104);
TOLLEN_RAW_RECORD_CHECK(RiskInstrumentCommissionRate, 104);
TOLLEN_RAW_RECORD_CHECK(RiskAuthenticate, 55);

#define TOLLEN_AT(T, field, offset) \
    static_assert(offsetof(T, field) == (offset), #T "::" #field " keeps its wire offset")
TOLLEN_AT(InvestorPosition, InstrumentID, 0);
TOLLEN_AT(InvestorPosition, BrokerID, 31);
TOLLEN_AT(InvestorPosition, InvestorID, 42);
TOLLEN_AT(InvestorPosition, PosiDirection, 55);
TOLLEN_AT(InvestorPosition, HedgeFlag, 56);
TOLLEN_AT(InvestorPosition, PositionDate, 57);
TOLLEN_AT(InvestorPosition, Position, 64);
TOLLEN_AT(InvestorPosition, PositionCost, 120);
TOLLEN_AT(InvestorPosition, UseMargin, 136);
TOLLEN_AT(InvestorPosition, Commission, 176);
TOLLEN_AT(InvestorPosition, PositionProfit, 192);
TOLLEN_AT(InvestorPosition, OpenCost, 232);
TOLLEN_AT(InvestorPosition, TodayPosition, 280);
TOLLEN_AT(TradingAccount, BrokerID, 0);
TOLLEN_AT(TradingAccount, AccountID, 11);
TOLLEN_AT(TradingAccount, PreBalance, 48);
TOLLEN_AT(TradingAccount, Deposit, 80);
TOLLEN_AT(TradingAccount, Withdraw, 88);
TOLLEN_AT(TradingAccount, FrozenCash, 104);
TOLLEN_AT(TradingAccount, CurrMargin, 120);
TOLLEN_AT(TradingAccount, Commission, 136);
TOLLEN_AT(TradingAccount, CloseProfit, 144);
TOLLEN_AT(TradingAccount, PositionProfit, 152);
TOLLEN_AT(TradingAccount, Available, 168);
TOLLEN_AT(TradingAccount, WithdrawQuota, 176);
TOLLEN_AT(TradingAccount, Credit, 208);
TOLLEN_AT(TradingAccount, ServerReserved, 376);
TOLLEN_AT(TradingAccount, Shares, 424);
TOLLEN_AT(TradingAccount, NetValue, 432);
TOLLEN_AT(InputOrder, BrokerID, 0);
TOLLEN_AT(InputOrder, InvestorID, 11);
TOLLEN_AT(InputOrder, InstrumentID, 24);
TOLLEN_AT(InputOrder, OrderRef, 55);
TOLLEN_AT(InputOrder, UserID, 68);
TOLLEN_AT(InputOrder, OrderPriceType, 84);
TOLLEN_AT(InputOrder, Direction, 85);
TOLLEN_AT(InputOrder, CombOffsetFlag, 86);
TOLLEN_AT(InputOrder, CombHedgeFlag, 91);
TOLLEN_AT(InputOrder, LimitPrice, 96);
TOLLEN_AT(InputOrder, VolumeTotalOriginal, 104);
TOLLEN_AT(InputOrder, TimeCondition, 108);
TOLLEN_AT(InputOrder, VolumeCondition, 118);
TOLLEN_AT(InputOrder, MinVolume, 120);
TOLLEN_AT(InputOrder, ContingentCondition, 124);
TOLLEN_AT(InputOrder, StopPrice, 128);
TOLLEN_AT(InputOrder, ForceCloseReason, 136);
TOLLEN_AT(InputOrder, IsAutoSuspend, 140);
TOLLEN_AT(Settlement_Data, TradingDay, 0);
TOLLEN_AT(Settlement_Data, SettlementID, 12);
TOLLEN_AT(Settlement_Data, BrokerID, 16);
TOLLEN_AT(Settlement_Data, InvestorID, 27);
TOLLEN_AT(Settlement_Data, SequenceNo, 40);
TOLLEN_AT(Settlement_Data, PreBalance, 48);
TOLLEN_AT(Settlement_Data, Balance, 56);
TOLLEN_AT(Settlement_Data, Available, 64);
TOLLEN_AT(Settlement_Data, WithdrawQuota, 72);
TOLLEN_AT(Settlement_Data, CloseProfit, 80);
TOLLEN_AT(Settlement_Data, PositionProfit, 88);
TOLLEN_AT(Settlement_Data, Commission, 96);
TOLLEN_AT(Settlement_Data, Equity, 104);
TOLLEN_AT(Settlement_Data, CurrMargin, 112);
TOLLEN_AT(CThostFtdcTradeField, BrokerID, 0);
TOLLEN_AT(CThostFtdcTradeField, InvestorID, 11);
TOLLEN_AT(CThostFtdcOrderField, BrokerID, 0);
TOLLEN_AT(CThostFtdcOrderField, InvestorID, 11);
TOLLEN_AT(CThostFtdcOrderField, InstrumentID, 24);
TOLLEN_AT(CThostFtdcOrderField, OrderRef, 55);
TOLLEN_AT(CThostFtdcOrderField, Direction, 85);
TOLLEN_AT(CThostFtdcOrderField, CombOffsetFlag, 86);
TOLLEN_AT(CThostFtdcOrderField, LimitPrice, 96);
TOLLEN_AT(CThostFtdcOrderField, VolumeTotalOriginal, 104);
TOLLEN_AT(CThostFtdcOrderField, OrderLocalID, 172);
TOLLEN_AT(CThostFtdcOrderField, OrderStatus, 318);
TOLLEN_AT(CThostFtdcOrderField, InsertTime, 337);
TOLLEN_AT(CThostFtdcOrderField, FrontID, 420);
TOLLEN_AT(CThostFtdcOrderField, SessionID, 424);
TOLLEN_AT(CThostFtdcOrderField, StatusMsg, 439);
TOLLEN_AT(CThostFtdcInputOrderActionField, BrokerID, 0);
TOLLEN_AT(CThostFtdcInputOrderActionField, InvestorID, 11);
TOLLEN_AT(CThostFtdcInputOrderActionField, OrderRef, 28);
TOLLEN_AT(CThostFtdcInputOrderActionField, FrontID, 48);
TOLLEN_AT(CThostFtdcInputOrderActionField, SessionID, 52);
TOLLEN_AT(CThostFtdcInputOrderActionField, InstrumentID, 116);
TOLLEN_AT(CThostFtdcQryOrderField, BrokerID, 0);
TOLLEN_AT(CThostFtdcQryOrderField, InvestorID, 11);
TOLLEN_AT(CThostFtdcQryOrderField, InstrumentID, 24);
TOLLEN_AT(CThostFtdcQryOrderField, ExchangeID, 55);
TOLLEN_AT(CThostFtdcQryOrderField, OrderSysID, 64);
TOLLEN_AT(CThostFtdcQryOrderField, InsertTimeStart, 85);
TOLLEN_AT(CThostFtdcQryOrderField, InsertTimeEnd, 94);

}  // namespace risk
}  // namespace kuno
