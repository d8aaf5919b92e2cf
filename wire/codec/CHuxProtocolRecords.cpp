// Codecs of the records that map field by field onto the message of the same name.

#include "CHuxProtocol.h"

#include "IBaseFuns.h"
#include "Protobuf.pb.h"
#include "WireParse.h"

#include <climits>
#include <cmath>

namespace kuno {
namespace risk {

namespace {
// Plain conversion of a message value into a record field: integers keep their
// low bits, chars their low byte.
template <class D, class S>
void Assign(D& target, const S& source)
{
    // Used for every decoded field. For example, a message int of 300 stored into an 8-bit char
    // field keeps 44, its low byte; a string field is simply copied.
    target = static_cast<D>(source);
}

// Whole-number conversion that is defined for every double: truncation toward
// zero, saturated at the int32 range, NaN as 0.
std::int32_t SaturatedInt32(double value)
{
    // NaN fails every comparison, so it is tested first. The range tests come before the cast
    // because converting an out-of-range double to an integer is undefined. Examples: 3.9 gives 3,
    // -3.9 gives -3 and 1e12 gives INT32_MAX. ChildAccountInfo encodes m_dCloseRatioByMoney
    // through this function, so 0.75 travels as 0 and decodes as 0.0.
    if (std::isnan(value))
        return 0;
    // INT32_MAX converts to a double exactly, so >= catches every value too large to fit.
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    // Only values strictly inside the int32 range reach this cast, which drops the fraction.
    return static_cast<std::int32_t>(value);
}
}  // namespace

// F(record field, message accessor name) per field; conversions as Assign does.
#define TOLLEN_FIELDS_Header(F)                                                                      \
    F(Version, version) F(Session, session) F(RequestType, requesttype) F(RequestID, requestid)       \
    F(structType, structtype) F(DataTime, datatime) F(SSL, ssl) F(Sign, sign) F(SystemID, systemid)  \
    F(SendSession, sendsession) F(RecvSession, recvsession)
// Each F pairs a record member with the accessor protoc generates for the message field, whose
// name is the field name in lower case. A member missing from its record's list is neither sent
// nor read. RspInfo's ID and Msg are the id and text that CErrors hands out.
#define TOLLEN_FIELDS_RspInfo(F) F(ID, id) F(Msg, msg)
#define TOLLEN_FIELDS_Heartbeat(F) F(HeartbeatStr, heartbeatstr)
// These fields travel inside a body that EncodeMessage encrypts, because Login is registered in
// CHuxProtocol's constructor.
#define TOLLEN_FIELDS_Login(F) F(UserName, username) F(PassWord, password) F(Mac, mac)
#define TOLLEN_FIELDS_LoginResult(F) \
    F(UserLoginName, userloginname) F(CompanyID, companyid) F(UserID, userid) F(RoleID, roleid)
#define TOLLEN_FIELDS_Exit(F) F(expanded, expanded)
#define TOLLEN_FIELDS_ReturnValue(F)                                                                  \
    F(ReqEquipID, reqequipid) F(EquipID, equipid) F(Value, value) F(Type, type) F(SendSesion, sendsesion) \
    F(RecvSesion, recvsesion)
#define TOLLEN_FIELDS_UpdataPolicy(F) F(OpcType, opctype) F(Item, item) F(EquipID, equipid) F(PolicyID, policyid)
#define TOLLEN_FIELDS_SubscribeChildAcct(F) F(acct_id, acct_id)
#define TOLLEN_FIELDS_RiskAcctInfo(F)                                                                  \
    F(AcctID, acctid) F(ParentAcctID, parentacctid) F(AcctName, acctname) F(BrokerID, brokerid) F(BIDS, bids) \
    F(opCode, opcode)
#define TOLLEN_FIELDS_BanOpenInfo(F)                                                                   \
    F(AcctID, acctid) F(BrokerID, brokerid) F(BanOpenType, banopentype) F(Time, time) F(opCode, opcode)  \
    F(detail, detail)
#define TOLLEN_FIELDS_ReqBZDataInfo(F)                                                                 \
    F(reqNo, reqno) F(bzNo, bzno) F(total, total) F(num, num) F(Time, time) F(user, user) F(account, account) \
    F(jsonData, jsondata)
#define TOLLEN_FIELDS_RiskAcctInfoData(F) F(code, code) F(msg, msg) F(jsonData, jsondata)
#define TOLLEN_FIELDS_SubscribeInvestorPosition(F) F(ID, id)
#define TOLLEN_FIELDS_SubscribeRiskInfo(F) F(ID, id)
#define TOLLEN_FIELDS_RiskInfo(F) F(ID, id) F(Level, level) F(AccountID, accountid) F(Item, item) F(Details, details)
#define TOLLEN_FIELDS_RiskMdLoginData(F) F(IPPort, ipport) F(Broker, broker) F(User, user) F(Password, password)
#define TOLLEN_FIELDS_RiskInstruments(F) F(Instruments, instruments)
#define TOLLEN_FIELDS_QryDaySettlement(F) F(InvestorID, investorid) F(TradingDay, tradingday)
#define TOLLEN_FIELDS_QryMonthSettlement(F) F(InvestorID, investorid) F(TradingMonth, tradingmonth)
#define TOLLEN_FIELDS_DaySettlement(F) \
    F(InvestorID, investorid) F(TradingDay, tradingday) F(SettlementID, settlementid) F(Content, content)
#define TOLLEN_FIELDS_MonthSettlement(F) \
    F(InvestorID, investorid) F(TradingMonth, tradingmonth) F(SettlementID, settlementid) F(Content, content)
// m_dCloseRatioByMoney travels as a whole number: handled apart.
#define TOLLEN_FIELDS_ChildAccountInfo(F)                                                              \
    F(m_sMainBrokerID, m_smainbrokerid) F(m_sMainInvestorID, m_smaininvestorid)                         \
    F(m_sMainChildDBID, m_smainchilddbid) F(m_dInitialMoney, m_dinitialmoney)                           \
    F(m_dCreditAmount, m_dcreditamount) F(m_dDesirablePercentage, m_ddesirablepercentage)               \
    F(m_sBrokerID, m_sbrokerid) F(m_sInvestorID, m_sinvestorid) F(m_sPassword, m_spassword)             \
    F(m_sChildDBID, m_schilddbid) F(m_sAuthCode, m_sauthcode) F(m_sUserProductInfo, m_suserproductinfo) \
    F(m_dCloseRatioByVolume, m_dcloseratiobyvolume) F(m_dCloseTodayRatioByMoney, m_dclosetodayratiobymoney) \
    F(m_dCloseTodayRatioByVolume, m_dclosetodayratiobyvolume) F(m_cInvestorRange, m_cinvestorrange)     \
    F(m_dOpenRatioByMoney, m_dopenratiobymoney) F(m_dOpenRatioByVolume, m_dopenratiobyvolume)           \
    F(m_cHedgeFlag, m_chedgeflag) F(m_nIsRelative, m_nisrelative)                                       \
    F(m_dLongMarginRatioByMoney, m_dlongmarginratiobymoney)                                             \
    F(m_dLongMarginRatioByVolume, m_dlongmarginratiobyvolume)                                           \
    F(m_dShortMarginRatioByMoney, m_dshortmarginratiobymoney)                                           \
    F(m_dShortMarginRatioByVolume, m_dshortmarginratiobyvolume) F(m_nID, m_nid) F(m_nStatus, m_nstatus) \
    F(m_nParentID, m_nparentid) F(m_sInvestorName, m_sinvestorname)
// The two address lists are handled apart.
#define TOLLEN_FIELDS_MainAccount(F)                                                                   \
    F(BrokerID, brokerid) F(InvestorID, investorid) F(Password, password) F(ChildDBID, childdbid)         \
    F(Status, status) F(BrokerName, brokername) F(IP_URL, ip_url) F(TradeTypeID, tradetypeid)             \
    F(InitialMoney, initialmoney) F(TradeFrontAddress, tradefrontaddress)                                 \
    F(MarketFrontAddress, marketfrontaddress) F(AllowLoginNum, allowloginnum) F(MatchTypeID, matchtypeid) \
    F(UserProductInfo, userproductinfo) F(AuthCode, authcode) F(ID, id) F(AccountType, accounttype)       \
    F(Main_ID, main_id) F(Main_BrokerID, main_brokerid) F(Main_InvestorID, main_investorid)               \
    F(Open_Type, open_type) F(Close_Type, close_type) F(Trade_Limit, trade_limit)                         \
    F(Action_Limit, action_limit) F(is_login, is_login) F(Status_Msg, status_msg)                         \
    F(is_include_secondary, is_include_secondary) F(BrokerEName, brokerename) F(FgFlag, fgflag)
// For example, the record's InstrumentID_include is set through set_instrumentid_include and read
// back through instrumentid_include().
#define TOLLEN_FIELDS_RiskFollowItem(F)                                                                \
    F(ID, id) F(A_BrokerID, a_brokerid) F(A_InvestorID, a_investorid) F(B_BrokerID, b_brokerid)           \
    F(B_InvestorID, b_investorid) F(acc_lots_rate, acc_lots_rate) F(acc_lots_max, acc_lots_max)           \
    F(is_left_corr, is_left_corr) F(order_direction, order_direction) F(order_type, order_type)           \
    F(InstrumentID_include, instrumentid_include) F(InstrumentID_exclude, instrumentid_exclude)

// Encoding relies on the setter's own implicit conversion rather than Assign, so any narrowing on
// the way out follows the setter's parameter type.
#define TOLLEN_SET_FIELD(field, accessor) m.set_##accessor(value.field);
// On decode, a field absent from the body reads as the message default, 0 or empty, and still
// overwrites the record member.
#define TOLLEN_GET_FIELD(field, accessor) Assign(value.field, m.accessor());

// Per record: what is set after the listed fields when encoding, and read when
// decoding (after a successful parse; false leaves the record untouched).
#define TOLLEN_NOTHING_MORE
// Expands to the three codec members of Rec against MyPB::Rec. MoreSet runs after the listed
// setters and before SerializeBody. MoreGet runs before the listed reads, and only once ParseBody
// has succeeded. The type code is the hash of "MyPB." followed by the record name, e.g.
// "MyPB.Login".
#define TOLLEN_MESSAGE_CODEC(Rec, MoreSet, MoreGet)                                    \
    bool CHuxProtocol::StructToStr(const Rec& value, std::string& body) const          \
    {                                                                                  \
        MyPB::Rec m;                                                                   \
        TOLLEN_FIELDS_##Rec(TOLLEN_SET_FIELD) MoreSet return SerializeBody(m, body);   \
    }                                                                                  \
    bool CHuxProtocol::StrToStruct(const std::string& body, Rec& value) const          \
    {                                                                                  \
        MyPB::Rec m;                                                                   \
        if (!ParseBody(m, body))                                                       \
            return false;                                                              \
        MoreGet TOLLEN_FIELDS_##Rec(TOLLEN_GET_FIELD) return true;                     \
    }                                                                                  \
    unsigned int CHuxProtocol::GetMessageHashCode(const Rec&) const                    \
    {                                                                                  \
        return g_PIBaseFuns->GetStringHashCode("MyPB." #Rec);                          \
    }
// For records whose members all appear in their TOLLEN_FIELDS list. ChildAccountInfo and
// MainAccount instead pass extra steps for the members their lists leave out.
#define TOLLEN_PLAIN_CODEC(Rec) TOLLEN_MESSAGE_CODEC(Rec, TOLLEN_NOTHING_MORE, TOLLEN_NOTHING_MORE)

// DecodeHeader and EncodeMessage use this Header codec for the frame head, so its field list fixes
// which header fields the head carries.
TOLLEN_PLAIN_CODEC(Header)
TOLLEN_PLAIN_CODEC(RspInfo)
TOLLEN_PLAIN_CODEC(Heartbeat)
TOLLEN_PLAIN_CODEC(Login)
TOLLEN_PLAIN_CODEC(LoginResult)
TOLLEN_PLAIN_CODEC(Exit)
TOLLEN_PLAIN_CODEC(ReturnValue)
TOLLEN_PLAIN_CODEC(UpdataPolicy)
TOLLEN_PLAIN_CODEC(SubscribeChildAcct)
TOLLEN_PLAIN_CODEC(RiskAcctInfo)
TOLLEN_PLAIN_CODEC(BanOpenInfo)
TOLLEN_PLAIN_CODEC(ReqBZDataInfo)
TOLLEN_PLAIN_CODEC(RiskAcctInfoData)
TOLLEN_PLAIN_CODEC(SubscribeInvestorPosition)
TOLLEN_PLAIN_CODEC(SubscribeRiskInfo)
TOLLEN_PLAIN_CODEC(RiskInfo)
TOLLEN_PLAIN_CODEC(RiskMdLoginData)
TOLLEN_PLAIN_CODEC(RiskInstruments)
TOLLEN_PLAIN_CODEC(QryDaySettlement)
TOLLEN_PLAIN_CODEC(QryMonthSettlement)
TOLLEN_PLAIN_CODEC(DaySettlement)
TOLLEN_PLAIN_CODEC(MonthSettlement)
TOLLEN_PLAIN_CODEC(RiskFollowItem)

TOLLEN_MESSAGE_CODEC(ChildAccountInfo,
                     m.set_m_dcloseratiobymoney(SaturatedInt32(value.m_dCloseRatioByMoney));,
                     value.m_dCloseRatioByMoney = m.m_dcloseratiobymoney();)

// Received list entries are appended after what the record's lists hold.
TOLLEN_MESSAGE_CODEC(MainAccount,
                     for (const auto& a : value.TradeFrontAddressList) m.add_tradefrontaddresslist(a);
                     for (const auto& a : value.MarketFrontAddressList) m.add_marketfrontaddresslist(a);,
                     value.TradeFrontAddressList.insert(value.TradeFrontAddressList.end(),
                                                        m.tradefrontaddresslist().begin(),
                                                        m.tradefrontaddresslist().end());
                     value.MarketFrontAddressList.insert(value.MarketFrontAddressList.end(),
                                                         m.marketfrontaddresslist().begin(),
                                                         m.marketfrontaddresslist().end());)

// The login result travels nested, serialised by its own codec. A nested part
// that does not parse fails the whole body, leaving the record untouched.
bool CHuxProtocol::StructToStr(const ShareUserState& value, std::string& body) const
{
    // The m_loginresult field holds the serialised LoginResult body as a string, written by
    // LoginResult's own codec straight into the message.
    MyPB::ShareUserState m;
    m.set_islogin(value.isLogin);
    // A nested encode failure returns before body is written.
    if (!StructToStr(value.m_LoginResult, *m.mutable_m_loginresult()))
        return false;
    m.set_currentlinknum(value.CurrentLinkNum);
    m.set_issubscribechildacct(value.isSubscribeChildAcct);
    return SerializeBody(m, body);
}

bool CHuxProtocol::StrToStruct(const std::string& body, ShareUserState& value) const
{
    MyPB::ShareUserState m;
    // Decoding into a local first means that a bad nested part returns before any member of value
    // changes.
    LoginResult nested;
    // The nested body is parsed without a signature check or decryption of its own; only the outer
    // body passes through DecodeMessage's checks.
    if (!ParseBody(m, body) || !StrToStruct(m.m_loginresult(), nested))
        return false;
    value.isLogin = m.islogin();
    value.m_LoginResult = std::move(nested);
    value.CurrentLinkNum = m.currentlinknum();
    value.isSubscribeChildAcct = m.issubscribechildacct();
    return true;
}

// Written by hand to match the macro's naming, so the type code is the hash of
// "MyPB.ShareUserState".
unsigned int CHuxProtocol::GetMessageHashCode(const ShareUserState&) const
{
    return g_PIBaseFuns->GetStringHashCode("MyPB.ShareUserState");
}

}  // namespace risk
}  // namespace kuno
