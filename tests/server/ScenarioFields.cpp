/*
 * Turns a scenario's JSON description of a raw record into an encoded request frame.
 * RawRecordBuilders maps each record name to a builder made by Raw, which holds the list of fields
 * that name may set; each field pairs a JSON key with a setter made by Text, Char or Number. A
 * builder starts from a value-initialised record and hands each JSON member to the setter with the
 * same name. It stops at the first unknown or unfitting member with an error naming record and
 * field; only when all members fit does it encode the record with CTestRiskServer::EncodeFrame.
 */
#include "ScenarioFields.h"

#include "CTestRiskServer.h"
#include "FieldText.h"
#include "KunoRiskRecords.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using nlohmann::json;
using namespace kuno::risk;

namespace {

// One field of a raw record: its name and how a JSON value is stored in it.
template <class R>
struct RawField
{
    // Matched against the JSON member's key by exact, case-sensitive comparison.
    const char* name;
    // Writes the value into the record and returns true, or puts a reason in the string and
    // returns false; Raw prefixes that reason with the record and field names.
    std::function<bool(R&, const json&, std::string&)> set;
};

// A zero-ended text of the field's size at most; never cut.
template <class R, std::size_t N>
RawField<R> Text(const char* name, char (R::*member)[N])
{
    // The member pointer is captured by value, so one setter serves every record of type R it is
    // applied to.
    return {name, [member](R& record, const json& value, std::string& error) {
                std::string gbk;
                // A JSON value that is not a string and a text that Utf8ToGbk cannot carry are
                // both refused here, before any byte reaches the field.
                if (!value.is_string() || !Utf8ToGbk(value.get<std::string>(), gbk)) {
                    error = "a text GBK can carry expected";
                    return false;
                }
                // N counts the terminator, so a char[9] field takes at most 8 bytes and the
                // message reports N - 1; the limit applies to the GBK bytes, not to the UTF-8 the
                // scenario holds.
                if (CopyToField(record.*member, N, gbk.data(), gbk.size(), FieldUse::Identifier) == FieldFit::Refused) {
                    error = "at most " + std::to_string(N - 1) + " bytes of text expected";
                    return false;
                }
                return true;
            }};
}

// One character: a text of one ASCII character, or its code.
template <class R>
RawField<R> Char(const char* name, char R::*member)
{
    return {name, [member](R& record, const json& value, std::string& error) {
                // size() counts bytes, so "A" sets 'A' but a non-ASCII character, several UTF-8
                // bytes long, is refused here.
                if (value.is_string() && value.get<std::string>().size() == 1) {
                    record.*member = value.get<std::string>()[0];
                    return true;
                }
                // The code form reaches any byte value: 48 sets '0', while 300 and -1 are refused.
                if (value.is_number_integer() && value.get<int>() >= 0 && value.get<int>() < 256) {
                    record.*member = static_cast<char>(value.get<int>());
                    return true;
                }
                error = "one character expected";
                return false;
            }};
}

template <class R, class T>
RawField<R> Number(const char* name, T R::*member)
{
    return {name, [member](R& record, const json& value, std::string& error) {
                const bool whole = std::is_integral<T>::value;
                if (whole ? !value.is_number_integer() : !value.is_number()) {
                    error = whole ? "a whole number expected" : "a number expected";
                    return false;
                }
                // get<T>() converts to the member's own type; for example an integer 3 stored into
                // a double member becomes 3.0.
                record.*member = value.get<T>();
                return true;
            }};
}

// The returned lambda copies recordName and fields, so it outlives its arguments; requestType,
// requestID and session go unchanged to EncodeFrame.
template <class R>
RawRecordBuilder Raw(const std::string& recordName, std::vector<RawField<R>> fields)
{
    return [recordName, fields](const json& values, const std::string& requestType, int requestID,
                                const std::string& session, std::string& frame, std::string& error) {
        // An array or scalar is refused whole; an empty object is accepted and gives a record with
        // no field set from JSON.
        if (!values.is_object()) {
            error = recordName + ": an object of fields expected";
            return false;
        }
        // Value-initialised: every field the JSON does not name keeps that initial value in the
        // frame.
        R record{};
        // nlohmann::json keeps object members sorted by key, so members are set, and the first
        // error is found, in key order rather than in the scenario's written order.
        for (const auto& [name, value] : values.items()) {
            const auto field = std::find_if(fields.begin(), fields.end(),
                                            [&](const RawField<R>& f) { return name == f.name; });
            // Example: {"Position": 1, "Qty": 2} on InvestorPosition sets Position first, then
            // fails with "InvestorPosition.Qty: InvestorPosition has no such field".
            if (field == fields.end()) {
                error = recordName + "." + name + ": " + recordName + " has no such field";
                return false;
            }
            std::string why;
            // The first failure ends the build; later members are not looked at and frame is not
            // written.
            if (!field->set(record, value, why)) {
                error = recordName + "." + name + ": " + why;
                return false;
            }
        }
        // Reached only when every member fitted, so frame is written only on success.
        frame = CTestRiskServer::EncodeFrame(requestType, record, requestID, session);
        return true;
    };
}

} // namespace

// Built afresh on each call; each key equals the recordName its builder uses in error messages.
std::map<std::string, RawRecordBuilder> RawRecordBuilders()
{
    using P = InvestorPosition;
    using A = TradingAccount;
    using S = Settlement_Data;
    using O = CThostFtdcOrderField;
    using T = CThostFtdcTradeField;
    using I = InputOrder;
    // CThostFtdcTradeField lists only BrokerID and InvestorID, so a trade in a scenario can set
    // nothing else.
    return {
        {"InvestorPosition",
         Raw<P>("InvestorPosition",
                {Text("InstrumentID", &P::InstrumentID), Text("BrokerID", &P::BrokerID),
                 Text("InvestorID", &P::InvestorID), Char("PosiDirection", &P::PosiDirection),
                 Char("HedgeFlag", &P::HedgeFlag), Char("PositionDate", &P::PositionDate),
                 Number("Position", &P::Position), Number("PositionCost", &P::PositionCost),
                 Number("UseMargin", &P::UseMargin), Number("Commission", &P::Commission),
                 Number("PositionProfit", &P::PositionProfit), Number("OpenCost", &P::OpenCost),
                 Number("TodayPosition", &P::TodayPosition)})},
        {"TradingAccount",
         Raw<A>("TradingAccount",
                {Text("BrokerID", &A::BrokerID), Text("AccountID", &A::AccountID),
                 Number("PreBalance", &A::PreBalance), Number("Deposit", &A::Deposit),
                 Number("Withdraw", &A::Withdraw), Number("FrozenCash", &A::FrozenCash),
                 Number("CurrMargin", &A::CurrMargin), Number("Commission", &A::Commission),
                 Number("CloseProfit", &A::CloseProfit), Number("PositionProfit", &A::PositionProfit),
                 Number("Available", &A::Available), Number("WithdrawQuota", &A::WithdrawQuota),
                 Number("Credit", &A::Credit), Number("Shares", &A::Shares), Number("NetValue", &A::NetValue)})},
        {"Settlement_Data",
         Raw<S>("Settlement_Data",
                {Text("TradingDay", &S::TradingDay), Number("SettlementID", &S::SettlementID),
                 Text("BrokerID", &S::BrokerID), Text("InvestorID", &S::InvestorID),
                 Number("SequenceNo", &S::SequenceNo), Number("PreBalance", &S::PreBalance),
                 Number("Balance", &S::Balance), Number("Available", &S::Available),
                 Number("WithdrawQuota", &S::WithdrawQuota), Number("CloseProfit", &S::CloseProfit),
                 Number("PositionProfit", &S::PositionProfit), Number("Commission", &S::Commission),
                 Number("Equity", &S::Equity), Number("CurrMargin", &S::CurrMargin)})},
        {"CThostFtdcOrderField",
         Raw<O>("CThostFtdcOrderField",
                {Text("BrokerID", &O::BrokerID), Text("InvestorID", &O::InvestorID),
                 Text("InstrumentID", &O::InstrumentID), Text("OrderRef", &O::OrderRef),
                 Char("Direction", &O::Direction), Text("CombOffsetFlag", &O::CombOffsetFlag),
                 Number("LimitPrice", &O::LimitPrice), Number("VolumeTotalOriginal", &O::VolumeTotalOriginal),
                 Text("OrderLocalID", &O::OrderLocalID), Char("OrderStatus", &O::OrderStatus),
                 Text("InsertTime", &O::InsertTime), Number("FrontID", &O::FrontID),
                 Number("SessionID", &O::SessionID), Text("StatusMsg", &O::StatusMsg)})},
        {"CThostFtdcTradeField",
         Raw<T>("CThostFtdcTradeField", {Text("BrokerID", &T::BrokerID), Text("InvestorID", &T::InvestorID)})},
        {"InputOrder",
         Raw<I>("InputOrder",
                {Text("BrokerID", &I::BrokerID), Text("InvestorID", &I::InvestorID),
                 Text("InstrumentID", &I::InstrumentID), Char("Direction", &I::Direction),
                 Text("CombOffsetFlag", &I::CombOffsetFlag), Number("LimitPrice", &I::LimitPrice),
                 Number("VolumeTotalOriginal", &I::VolumeTotalOriginal)})},
    };
}
