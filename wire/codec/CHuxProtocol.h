#pragma once
// The message codec: turns a header and a body record into a signed, partly
// encrypted frame, and a received head and body back into checked records.
//
// Signature: lowercase hexadecimal MD5 of AES(Session + DataTime + body as it
// travels). The bodies of Login, LoginResult, ShareUserState and UpdataPolicy
// travel AES-256-CBC encrypted (SSL 1). The key and vector come from
// CWireSettings.

#include "CPacket.h"
#include "KunoRiskRecords.h"
#include "MyCTPRecords.h"

#include <string>
#include <typeinfo>
#include <unordered_map>

// Records converted field by field to the message of the same name.
#define TOLLEN_MESSAGE_RECORDS(X) \
    X(RspInfo)                    \
    X(Heartbeat)                  \
    X(Login)                      \
    X(LoginResult)                \
    X(Exit)                       \
    X(ShareUserState)             \
    X(ReturnValue)                \
    X(UpdataPolicy)               \
    X(SubscribeChildAcct)         \
    X(RiskAcctInfo)               \
    X(BanOpenInfo)                \
    X(ReqBZDataInfo)              \
    X(RiskAcctInfoData)           \
    X(SubscribeInvestorPosition)  \
    X(SubscribeRiskInfo)          \
    X(RiskInfo)                   \
    X(RiskMdLoginData)            \
    X(RiskInstruments)            \
    X(ChildAccountInfo)           \
    X(QryDaySettlement)           \
    X(QryMonthSettlement)         \
    X(DaySettlement)              \
    X(MonthSettlement)            \
    X(MainAccount)                \
    X(RiskFollowItem)

// kuno::risk raw records carried one per body.
#define TOLLEN_RISK_RAW_RECORDS(X)        \
    X(InputOrder)                         \
    X(InvestorPosition)                   \
    X(Settlement_Data)                    \
    X(TradingAccount)                     \
    X(CThostFtdcTradeField)               \
    X(CThostFtdcOrderField)               \
    X(CThostFtdcInputOrderActionField)    \
    X(CThostFtdcQryOrderField)            \
    X(CThostFtdcRspTransferField)         \
    X(UserPasswordUpdate)                 \
    X(WebQryTrading)                      \
    X(RiskInstrumentMarginRate)           \
    X(RiskInstrumentCommissionRate)       \
    X(RiskAuthenticate)

namespace kuno {
namespace risk {

class CHuxProtocol {
public:
    CHuxProtocol();
    ~CHuxProtocol();
    CHuxProtocol(const CHuxProtocol&);
    CHuxProtocol& operator=(const CHuxProtocol&);

    // Parses a frame's head; false (out untouched) when it does not parse.
    bool DecodeHeader(const std::string& head, Header& out) const;
    unsigned int GetStringHashCode(const std::string& text) const;

    // Stamps Version, structType, DataTime, SSL, SystemID and Sign into header
    // and builds the frame; frame is empty when the message could not be encoded.
    template <class T>
    void EncodeMessage(const T& body, Header& header, std::string& frame) const;

    // Checks the signature, decrypts when SSL is set and parses body into out;
    // false (out unchanged) on any failure. An empty Sign, and a body of the
    // login family in the clear, are refused unless the settings accept
    // unsigned frames.
    template <class T>
    bool DecodeMessage(T& out, const Header& header, const std::string& body) const;

private:
    unsigned int GetVersion() const;
    int GetEncodeType() const;
    std::string GetCurrentDateTime() const;
    std::string GetSystemID() const;
    bool EncodeAES(const std::string& in, std::string& out) const;
    bool DecodeAES(const std::string& in, std::string& out) const;
    bool GetSignWithAesMD5(const Header& header, const std::string& body, std::string& sign) const;
    bool AcceptsUnsigned() const;
    template <class T>
    bool IsEncrypted() const;

#define TOLLEN_CODEC_MEMBERS(T)                                   \
    bool StructToStr(const T& value, std::string& body) const;    \
    bool StrToStruct(const std::string& body, T& value) const;    \
    unsigned int GetMessageHashCode(const T& value) const;
#define TOLLEN_RISK_CODEC_MEMBERS(name) TOLLEN_CODEC_MEMBERS(::kuno::risk::name)
#define TOLLEN_MYCTP_SINGLE_MEMBERS(name) TOLLEN_CODEC_MEMBERS(::MyCTP::name)
#define TOLLEN_MYCTP_LIST_MEMBERS(name) TOLLEN_CODEC_MEMBERS(::MyCTP::StructVec<::MyCTP::name>)
    TOLLEN_CODEC_MEMBERS(Header)
    TOLLEN_MESSAGE_RECORDS(TOLLEN_RISK_CODEC_MEMBERS)
    TOLLEN_RISK_RAW_RECORDS(TOLLEN_RISK_CODEC_MEMBERS)
    TOLLEN_CODEC_MEMBERS(StructVec<CThostFtdcOrderField>)
    TOLLEN_MYCTP_SINGLE(TOLLEN_MYCTP_SINGLE_MEMBERS)
    TOLLEN_MYCTP_LIST(TOLLEN_MYCTP_LIST_MEMBERS)
    TOLLEN_CODEC_MEMBERS(int)
#undef TOLLEN_MYCTP_LIST_MEMBERS
#undef TOLLEN_MYCTP_SINGLE_MEMBERS
#undef TOLLEN_RISK_CODEC_MEMBERS
#undef TOLLEN_CODEC_MEMBERS

    // Body types whose bodies travel encrypted, by type identity.
    std::unordered_map<std::size_t, const std::type_info*> EncryptedTypes;
};

template <class T>
bool CHuxProtocol::IsEncrypted() const
{
    return EncryptedTypes.count(typeid(T).hash_code()) != 0;
}

template <class T>
void CHuxProtocol::EncodeMessage(const T& body, Header& header, std::string& frame) const
{
    header.Version = static_cast<int>(GetVersion());
    header.structType = static_cast<int>(GetMessageHashCode(body));
    header.DataTime = GetCurrentDateTime();
    header.SSL = IsEncrypted<T>() ? GetEncodeType() : 0;
    header.SystemID = GetSystemID();
    frame.clear();
    PacketConnect pc;
    if (!StructToStr(body, pc.BodyStr))
        return;
    if (header.SSL != 0 && !EncodeAES(pc.BodyStr, pc.BodyStr))
        return;
    if (!GetSignWithAesMD5(header, pc.BodyStr, header.Sign))
        return;
    if (!StructToStr(header, pc.HeadStr))
        return;
    frame = CPacket::PacketConnectStructToSendBitStr(pc, header.Session);
}

template <class T>
bool CHuxProtocol::DecodeMessage(T& out, const Header& header, const std::string& body) const
{
    if (header.Sign.empty()) {
        if (!AcceptsUnsigned())
            return false;
    } else {
        std::string sign;
        if (!GetSignWithAesMD5(header, body, sign) || sign != header.Sign)
            return false;
    }
    if (header.SSL == 0) {
        // The login family travels encrypted only: a clear one is refused
        // unless the settings relax the checks.
        if (IsEncrypted<T>() && !AcceptsUnsigned())
            return false;
        return StrToStruct(body, out);
    }
    std::string plain;
    if (!DecodeAES(body, plain))
        return false;
    return StrToStruct(plain, out);
}

}  // namespace risk
}  // namespace kuno
