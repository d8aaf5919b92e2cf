/*
 * Turns a JSON scenario into a scripted risk server. Load checks the whole text, trying each
 * record by building its frame, and replaces the shared State only when all of it passes. Play
 * starts the scenario's market front, if it has one, moves the dates, registers State's
 * AnswerLogin and AnswerRequest as server scripts and starts RunPushes. Each record goes from JSON
 * through protobuf reflection into a message and then through the codec into the wire record, so
 * scenario values are read as a client reads them. An accepted login schedules pushes, drops and
 * fills in State::due for RunPushes, and with appliesActions the desk's orders, cancels and lifts
 * change the stored records.
 */
#include "CTestScenario.h"

#include "CTestMarketScenario.h"

#include "CHuxProtocol.h"
#include "CWireSettings.h"
#include "IBaseFuns.h"
#include "Protobuf.pb.h"
#include "FieldText.h"
#include "ScenarioFields.h"
#include "StringFuns.h"
#include "TradingDays.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <condition_variable>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_map>

using nlohmann::json;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// Declared ahead because Store calls Fill for a nested message and Fill calls Store for each
// field.
bool Fill(Message& message, const json& fields, const std::string& where, std::string& error);

// Sets (or, for a repeated field, adds) one value of the JSON type the field needs.
bool Store(Message& message, const FieldDescriptor* field, const json& value, const std::string& where,
           std::string& error)
{
    const auto* reflection = message.GetReflection();
    // For a repeated field each call appends one element; Fill calls it once per item of the JSON
    // list.
    const bool add = field->is_repeated();
    const auto fail = [&](const char* wanted) {
        error = where + ": " + wanted + " expected";
        return false;
    };
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_ENUM:
        // Whole numbers only: 3 passes, while 3.0 (a float in JSON) or "3" is refused.
        if (!value.is_number_integer())
            return fail("a whole number");
        // Enums are set by their number, not by name.
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM)
            add ? reflection->AddEnumValue(&message, field, value.get<int>())
                : reflection->SetEnumValue(&message, field, value.get<int>());
        else
            add ? reflection->AddInt32(&message, field, value.get<std::int32_t>())
                : reflection->SetInt32(&message, field, value.get<std::int32_t>());
        return true;
    case FieldDescriptor::CPPTYPE_INT64:
        if (!value.is_number_integer())
            return fail("a whole number");
        add ? reflection->AddInt64(&message, field, value.get<std::int64_t>())
            : reflection->SetInt64(&message, field, value.get<std::int64_t>());
        return true;
    case FieldDescriptor::CPPTYPE_UINT32:
        // A JSON number of 0 or more parses as unsigned, so 5 passes and -1 is refused.
        if (!value.is_number_unsigned())
            return fail("a whole number of at least 0");
        add ? reflection->AddUInt32(&message, field, value.get<std::uint32_t>())
            : reflection->SetUInt32(&message, field, value.get<std::uint32_t>());
        return true;
    case FieldDescriptor::CPPTYPE_UINT64:
        if (!value.is_number_unsigned())
            return fail("a whole number of at least 0");
        add ? reflection->AddUInt64(&message, field, value.get<std::uint64_t>())
            : reflection->SetUInt64(&message, field, value.get<std::uint64_t>());
        return true;
    case FieldDescriptor::CPPTYPE_DOUBLE:
    // Any JSON number is accepted here, whole ones included.
    case FieldDescriptor::CPPTYPE_FLOAT:
        if (!value.is_number())
            return fail("a number");
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE)
            add ? reflection->AddDouble(&message, field, value.get<double>())
                : reflection->SetDouble(&message, field, value.get<double>());
        else
            add ? reflection->AddFloat(&message, field, value.get<float>())
                : reflection->SetFloat(&message, field, value.get<float>());
        return true;
    case FieldDescriptor::CPPTYPE_BOOL:
        if (!value.is_boolean())
            return fail("true or false");
        add ? reflection->AddBool(&message, field, value.get<bool>())
            : reflection->SetBool(&message, field, value.get<bool>());
        return true;
    case FieldDescriptor::CPPTYPE_STRING: {
        // The wire carries GBK, so the UTF-8 text is converted; a character GBK cannot carry fails
        // the load with the field's path.
        if (!value.is_string())
            return fail("a text");
        std::string gbk;
        if (!Utf8ToGbk(value.get<std::string>(), gbk)) {
            error = where + ": a character that GBK cannot carry";
            return false;
        }
        add ? reflection->AddString(&message, field, gbk) : reflection->SetString(&message, field, gbk);
        return true;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        // A nested object is filled in place (a new element for a repeated field), and its errors
        // carry the longer path.
        return Fill(add ? *reflection->AddMessage(&message, field) : *reflection->MutableMessage(&message, field),
                    value, where, error);
    }
    // Reached only by a kind the switch does not list.
    return fail("a known kind of value");
}

// Fills every key of fields into message and stops at the first error, leaving the fields already
// set. Error paths grow as where.name and where.name[i], so a bad third item of field f of message
// M reads "M.f[2]: ...".
bool Fill(Message& message, const json& fields, const std::string& where, std::string& error)
{
    if (!fields.is_object()) {
        error = where + ": an object of fields expected";
        return false;
    }
    const auto* descriptor = message.GetDescriptor();
    for (const auto& [name, value] : fields.items()) {
        const std::string at = where + "." + name;
        // A key the message does not have is refused rather than ignored, so a misspelt field
        // shows up at load.
        const FieldDescriptor* field = descriptor->FindFieldByName(name);
        if (!field) {
            error = at + ": " + descriptor->name() + " has no such field";
            return false;
        }
        if (!field->is_repeated()) {
            if (!Store(message, field, value, at, error))
                return false;
            continue;
        }
        // A repeated field needs a JSON list even for one value.
        if (!value.is_array()) {
            error = at + ": a list expected";
            return false;
        }
        for (size_t i = 0; i < value.size(); ++i)
            if (!Store(message, field, value[i], at + "[" + std::to_string(i) + "]", error))
                return false;
    }
    return true;
}

// Required fields a scenario leaves out get their defaults, as a server that
// fills every field would send them.
void FillRequired(Message& message)
{
    // Recurses into repeated sub-messages and into singular sub-messages that are required or
    // already set, and gives each unset required scalar its declared default. Unset optional
    // fields stay unset.
    const auto* descriptor = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        if (field->is_repeated()) {
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
                for (int k = 0; k < reflection->FieldSize(message, field); ++k)
                    FillRequired(*reflection->MutableRepeatedMessage(&message, field, k));
            continue;
        }
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            // MutableMessage creates a required sub-message that is missing, so its own required
            // fields are filled too.
            if (field->is_required() || reflection->HasField(message, field))
                FillRequired(*reflection->MutableMessage(&message, field));
            continue;
        }
        if (!field->is_required() || reflection->HasField(message, field))
            continue;
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: reflection->SetInt32(&message, field, field->default_value_int32()); break;
        case FieldDescriptor::CPPTYPE_INT64: reflection->SetInt64(&message, field, field->default_value_int64()); break;
        case FieldDescriptor::CPPTYPE_UINT32: reflection->SetUInt32(&message, field, field->default_value_uint32()); break;
        case FieldDescriptor::CPPTYPE_UINT64: reflection->SetUInt64(&message, field, field->default_value_uint64()); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: reflection->SetDouble(&message, field, field->default_value_double()); break;
        case FieldDescriptor::CPPTYPE_FLOAT: reflection->SetFloat(&message, field, field->default_value_float()); break;
        case FieldDescriptor::CPPTYPE_BOOL: reflection->SetBool(&message, field, field->default_value_bool()); break;
        case FieldDescriptor::CPPTYPE_ENUM: reflection->SetEnum(&message, field, field->default_value_enum()); break;
        case FieldDescriptor::CPPTYPE_STRING: reflection->SetString(&message, field, field->default_value_string()); break;
        case FieldDescriptor::CPPTYPE_MESSAGE: break;
        }
    }
}

// The record a peer would decode from the message's bytes: the bytes go
// through the codec as a well-signed frame (encrypted where the type travels
// so), so the scenario's records are read exactly as the client reads them.
template <class Record>
bool RecordFromMessage(const Message& message, Record& record)
{
    // An empty Record is encoded only to learn whether the codec sets SSL for this record type, so
    // the body below is encrypted in the same way.
    kuno::risk::CHuxProtocol codec;
    kuno::risk::Header probe;
    std::string unused;
    codec.EncodeMessage(Record(), probe, unused);
    const std::string& key = kuno::risk::CWireSettings::Instance().m_ProtocolKey;
    kuno::risk::Header header;
    // A fixed DataTime, with the Session left empty; both go into the signature together with the
    // body.
    header.DataTime = "scenario";
    header.SSL = probe.SSL;
    const std::string plain = message.SerializeAsString();
    const std::string body = header.SSL ? g_PIBaseFuns->EncodeAES(plain, key) : plain;
    // The signature is made from the encrypted body when SSL is set, so DecodeMessage sees a frame
    // signed and encrypted as sent.
    header.Sign = g_PIBaseFuns->GetMD5(g_PIBaseFuns->EncodeAES(header.Session + header.DataTime + body, key));
    return codec.DecodeMessage(record, header, body);
}

// One builder per pair of protobuf message and record: fill from JSON, default the required
// fields, turn into the record through the codec, then encode the frame under the asked request
// type, id and session. Errors start with the message's name.
template <class Pb, class Record>
CTestScenario::RecordBuilder MessageRecord()
{
    return [](const json& fields, const std::string& requestType, int requestID, const std::string& session,
              std::string& frame, std::string& error) {
        Pb message;
        if (!Fill(message, fields, Pb::descriptor()->name(), error))
            return false;
        FillRequired(message);
        Record record;
        if (!RecordFromMessage(message, record)) {
            error = Pb::descriptor()->name() + ": the codec does not take it";
            return false;
        }
        frame = CTestRiskServer::EncodeFrame(requestType, record, requestID, session);
        return true;
    };
}

std::map<std::string, CTestScenario::RecordBuilder>& Records()
{
    // Built once, on the first call; a function-local static is initialised under the language's
    // own lock.
    static std::map<std::string, CTestScenario::RecordBuilder> records = [] {
        std::map<std::string, CTestScenario::RecordBuilder> known;
// Each record of the message-record list gets a builder of its protobuf message and its record of
// the same name.
#define TOLLEN_SCENARIO_RECORD(name) known[#name] = MessageRecord<MyPB::name, kuno::risk::name>();
        TOLLEN_MESSAGE_RECORDS(TOLLEN_SCENARIO_RECORD)
#undef TOLLEN_SCENARIO_RECORD
        for (auto& [name, builder] : RawRecordBuilders())
            known[name] = builder;
        return known;
    }();
    return records;
}

// Guards the registry for lookups and for AddRecord; BuildFrame copies the builder out and runs it
// after releasing the lock.
std::mutex& RecordsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Reads an optional key of an object with the JSON type the reader wants.
template <class T>
bool Optional(const json& object, const char* key, T& out, const std::string& where, std::string& error)
{
    // A missing key leaves out as it was, so callers set defaults first.
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    // A value of the wrong JSON kind, such as a string where a number is read, throws in get and
    // becomes an error with the key's path.
    try {
        out = found->get<T>();
        return true;
    } catch (const json::exception&) {
        error = where + "." + key + ": wrong kind of value";
        return false;
    }
}

// Refuses the first key outside the list. A non-object is refused too, so the callers need no
// check of their own.
bool OnlyKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where,
              std::string& error)
{
    if (!object.is_object()) {
        error = where + ": an object expected";
        return false;
    }
    for (const auto& [name, value] : object.items()) {
        (void)value;
        if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return name == key; })) {
            // At the top level where is empty, so an error reads "key: unknown key" without a
            // leading dot.
            error = where + (where.empty() ? "" : ".") + name + ": unknown key";
            return false;
        }
    }
    return true;
}


// The text of a raw record's field, in UTF-8.
template <std::size_t N>
std::string FieldUtf8(const char (&field)[N])
{
    // The length comes from FieldLength with the array's size N, so the text is cut within the
    // array before it is turned from GBK into UTF-8.
    return kuno::risk::GbkToUtf8(std::string(field, kuno::risk::FieldLength(field, N)));
}

// The records of a list whose field `key` holds the text; every record when
// the text is empty and `allWhenEmpty` is set.
std::vector<json> Matching(const std::vector<json>& list, const char* key, const std::string& value,
                           bool allWhenEmpty = false)
{
    // A record without the key compares as empty text.
    std::vector<json> found;
    for (const json& item : list)
        if ((allWhenEmpty && value.empty()) || item.value(key, std::string()) == value)
            found.push_back(item);
    return found;
}

// The records of a list by the text of one of their fields. A desk of
// thousands of accounts asks for every account's records: a scan of the whole
// list per request would make this server what a measurement of the desk
// measures.
class RecordIndex final
{
public:
    // Rebuilt from scratch. Row numbers point into the list, so the list may grow by push_back
    // (with Add) but must not be reordered or shrunk without a rebuild.
    void Build(const std::vector<json>& list, const char* key)
    {
        m_Rows.clear();
        // A row without the key is filed under the empty text.
        for (size_t i = 0; i < list.size(); ++i)
            m_Rows[list[i].value(key, std::string())].push_back(i);
    }
    void Add(const std::string& value, size_t row) { m_Rows[value].push_back(row); }
    const std::vector<size_t>& Find(const std::string& value) const
    {
        // An empty static lets Find return a reference for a value that is absent.
        static const std::vector<size_t> none;
        const auto found = m_Rows.find(value);
        return found == m_Rows.end() ? none : found->second;
    }

private:
    std::unordered_map<std::string, std::vector<size_t>> m_Rows;
};

// A list of records under a key of the scenario, each tried once.
bool LoadRecords(const json& root, const char* key, const char* record, std::vector<json>& out, std::string& error)
{
    // A missing key leaves the list empty. Each item is tried by building its frame under a
    // placeholder request type, so a bad field shows at load as "positions[2]: InvestorPosition.f:
    // ...".
    out.clear();
    if (!root.contains(key))
        return true;
    const json& list = root[key];
    if (!list.is_array()) {
        error = std::string(key) + ": a list expected";
        return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        std::string trial;
        if (!CTestScenario::BuildFrame(record, list[i], "scenario", 0, "", trial, error)) {
            error = std::string(key) + "[" + std::to_string(i) + "]: " + error;
            return false;
        }
        // The JSON is kept rather than the frame, because answers are built later with the asking
        // request's id and session.
        out.push_back(list[i]);
    }
    return true;
}

// Only ID and Msg are allowed. Msg is converted only when given, so without it info.Msg keeps what
// it held before the call.
bool LoadRspInfo(const json& item, const std::string& where, kuno::risk::RspInfo& info, std::string& error)
{
    std::string message;
    if (!OnlyKeys(item, {"ID", "Msg"}, where, error) || !Optional(item, "ID", info.ID, where, error)
        || !Optional(item, "Msg", message, where, error))
        return false;
    if (item.contains("Msg") && !Utf8ToGbk(message, info.Msg)) {
        error = where + ".Msg: a character that GBK cannot carry";
        return false;
    }
    return true;
}

// The request types answered with a return value and, with appliesActions, acted on; they are also
// the only keys returnValues may have.
const char* const kBlockingRequests[] = {"reqInputOrder", "reqInputOrderBanOpen", "reqRemoveBanOpen"};

// The digits of a date or time ("2026-12-13 09:30:00" -> "20261213093000"),
// so that the forms of the queries and of the rows compare alike.
std::string Digits(const std::string& text)
{
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// A row's time against a query's range, each side as precise as it is given.
bool WithinRange(const std::string& when, const std::string& begin, const std::string& end)
{
    // Each bound is compared over as many leading digits as it has. A begin of eight digits (a
    // day) matches the first eight digits of the value, so every time of that day is not before
    // it. A 14-digit end cuts to the second.
    const std::string value = Digits(when);
    const std::string from = Digits(begin);
    const std::string to = Digits(end);
    // An empty begin or end sets no bound on that side.
    if (!from.empty() && value.compare(0, from.size(), from) < 0)
        return false;
    return to.empty() || value.compare(0, to.size(), to) <= 0;
}

// A history ask's "begin" or "end": its text, empty when not given, none
// when it is no text (a bad ask, answered empty).
std::optional<std::string> RangeEnd(const json& range, const char* key)
{
    // A range that is not an object gives empty text for both ends, so nothing is cut by time.
    if (!range.is_object() || !range.contains(key))
        return std::string();
    if (!range[key].is_string())
        return std::nullopt;
    return range[key].get<std::string>();
}

// The field naming a history row's account, and the one dating it.
std::string RowAccount(const json& row)
{
    // InvestorID wins when both fields are texts; empty text when neither is.
    for (const char* key : {"InvestorID", "AccountID"})
        if (row.contains(key) && row[key].is_string())
            return row[key].get<std::string>();
    return std::string();
}

// The first of InsertDT, TradeDate and TradingDay that holds a text.
std::optional<std::string> RowTime(const json& row)
{
    for (const char* key : {"InsertDT", "TradeDate", "TradingDay"})
        if (row.contains(key) && row[key].is_string())
            return row[key].get<std::string>();
    return std::nullopt;
}

// Business numbers of the histories the scenario treats in its own way; they are keys of history
// and the bzNo of a reqBZData.
constexpr int kSettlementStatement = 9527;
constexpr int kTransferHistory = 9529;
constexpr int kTradeHistory = 9530;
constexpr int kInstrumentList = 9531;

// The commission of a closed lot unless the scenario says otherwise: the
// demo's rate.
constexpr double kCommissionPerLot = 3.2;
// The share of the available money that may be withdrawn, as the demo's rows
// have it.
constexpr double kWithdrawableShare = 0.95;
// The code the desk reads as a force close that could not be started.
constexpr int kForceCloseFailed = 1025;

// The money fields of a position that grow with its volume.
const char* const kVolumeMoney[] = {"PositionCost", "OpenCost", "UseMargin", "Commission", "PositionProfit"};

// What an instrument list ("9531") says of each instrument a close needs.
struct Instrument
{
    // 1 when the list gives none, so a lot of an unknown instrument is valued at its price.
    double multiple = 1;
    double tick = 0; // 0: not said
    // 0 when not given: no margin.
    double longMargin = 0;
    double shortMargin = 0;
    std::string exchange;
};

// Reads the instrument-list history as JSON. A text that does not parse as a list gives no
// instruments; a row without a text InstrumentID is skipped; a later row of the same id replaces
// an earlier one.
std::map<std::string, Instrument> InstrumentsOf(const std::map<int, std::string>& history)
{
    std::map<std::string, Instrument> found;
    const auto list = history.find(kInstrumentList);
    if (list == history.end())
        return found;
    const json rows = json::parse(list->second, nullptr, false);
    if (!rows.is_array())
        return found;
    for (const json& row : rows) {
        if (!row.is_object() || !row.contains("InstrumentID") || !row["InstrumentID"].is_string())
            continue;
        Instrument instrument;
        // A non-positive VolumeMultiple or PriceTick keeps the default.
        if (row.contains("VolumeMultiple") && row["VolumeMultiple"].is_number() && row["VolumeMultiple"].get<double>() > 0)
            instrument.multiple = row["VolumeMultiple"].get<double>();
        if (row.contains("PriceTick") && row["PriceTick"].is_number() && row["PriceTick"].get<double>() > 0)
            instrument.tick = row["PriceTick"].get<double>();
        instrument.longMargin = row.value("LongMarginRatio", 0.0);
        instrument.shortMargin = row.value("ShortMarginRatio", 0.0);
        instrument.exchange = row.value("ExchangeID", std::string());
        found[row["InstrumentID"].get<std::string>()] = instrument;
    }
    return found;
}

// The price a close of part of a position trades at and the money it moves.
struct Closed
{
    // The price traded at.
    double price = 0;
    double closeProfit = 0;
    double commission = 0;
    // ClosePart gives it as a positive amount; ApplyFill stores an open's margin negated, so
    // BookToFunds moves the funds the other way.
    double margin = 0;         // released
    double positionProfit = 0; // the closed lots' share, now booked as close profit
};

// A missing key counts as 0, so the first add creates the field.
void AddTo(json& record, const char* key, double amount)
{
    record[key] = record.value(key, 0.0) + amount;
}

// Whether an order closes a position: a whole account closes every position;
// an order closes the side its direction closes, a buy the short, a sell the
// long.
bool Closes(const kuno::risk::InputOrder& order, const json& position)
{
    // An order without an instrument closes every position of the account, whatever its side.
    const std::string instrument = FieldUtf8(order.InstrumentID);
    if (instrument.empty())
        return true;
    // A long ("2") is closed only by a sell (Direction '1') and a short ("3") only by a buy ('0');
    // a position of any other side matches by instrument alone.
    const std::string side = position.value("PosiDirection", std::string());
    return position.value("InstrumentID", std::string()) == instrument
           && !(side == "2" && order.Direction != '1') && !(side == "3" && order.Direction != '0');
}

// The price an order trades at against the market front's book: a buy
// meets the best ask, a sell the best bid, when the order names no price or
// its limit reaches that price; else at its limit; without either at
// `otherwise`.
double TradePrice(bool buy, double limit, const CTestMarketFront::Quote& quote, double otherwise)
{
    // Example: a buy limited at 100 against an ask of 99 trades at 99; against an ask of 101 it
    // trades at its limit, 100; with no ask and no limit it trades at otherwise.
    const double best = buy ? quote.ask : quote.bid;
    const bool limited = limit > 0;
    if (best > 0 && (!limited || (buy ? limit >= best : limit <= best)))
        return best;
    return limited ? limit : otherwise;
}

// Seconds of a time of day ("09:31:27"); -1 when it is none.
long SecondsOf(const std::string& time)
{
    // Parses hh:mm:ss with each part in range.
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    char rest = 0;
    // A character after the seconds is read by %c and makes the count 4, so "09:31:27x" is
    // refused, as is "9:31" with its count of 2.
    if (std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &hours, &minutes, &seconds, &rest) != 3 || hours > 23
        || minutes > 59 || seconds > 59 || hours < 0 || minutes < 0 || seconds < 0)
        return -1;
    // Example: "09:31:27" gives 9 × 3600 + 31 × 60 + 27 = 34287.
    return hours * 3600L + minutes * 60L + seconds;
}

std::string TimeText(long seconds)
{
    // Hours wrap at 24, so 34287 gives "09:31:27".
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

// The net value of a funds record as the desk works it out from the rest of
// its row: the dynamic equity less the money moved in and out, a share.
double NetValue(const json& funds)
{
    // A missing field counts as 0.
    const auto field = [&](const char* key) { return funds.value(key, 0.0); };
    const double shares = field("Shares");
    // Shares nearer 0 than 0.000001 give 0 instead of a division.
    if (std::fabs(shares) < 0.000001)
        return 0;
    // Example: PreBalance 1000, CloseProfit 50, Commission 10 and Shares 100, nothing else: equity
    // 1040, so the result is 1040 / 100 = 10.4.
    const double equity = field("PositionProfit") + field("PreBalance") + field("CloseProfit") - field("Commission")
                          + field("Deposit") - field("Withdraw");
    return (equity - field("Deposit") + field("Withdraw")) / shares;
}

// The day a date ("20261211", "2026-12-11", "2026-12-11T09:30:00") starts with.
bool DayOf(const std::string& text, long& days)
{
    // A dash at index 4 means the dashed form, whose first 10 characters are read; otherwise the
    // first 8. Only the digits are kept.
    const std::string digits = Digits(text.substr(0, text.size() >= 10 && text[4] == '-' ? 10 : 8));
    if (digits.size() != 8)
        return false;
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    // The month must be 1 to 12 and the day 1 to 31, whatever the month.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // The day as a number, so days compare and map as numbers.
    days = DayNumber(digits);
    return true;
}

// A scenario's trading days moved to the run: its last settled day becomes
// the weekday before today, each earlier day keeps its place counted in
// weekdays (a weekend day stays as far after the weekday before it), and
// every day after the last settled one is today.
class DayShift final
{
public:
    // m_To is the weekday before today; m_Today receives every day later than the last settled
    // one.
    DayShift(long lastSettled, long today) : m_From(lastSettled), m_To(WeekdayBefore(today)), m_Today(today) {}

    // The loop steps at back from m_From one WeekdayBefore at a time until it reaches the day's
    // weekday, moving the target back by the same number of steps. A weekend day is first backed
    // up to its weekday, and the days backed over are added on after.
    long Map(long day) const
    {
        if (day > m_From)
            return m_Today;
        long weekday = day;
        long past = 0;
        // past counts the weekend days between the day and the weekday before it.
        while (Weekend(weekday)) {
            --weekday;
            ++past;
        }
        long moved = m_To;
        for (long at = m_From; at > weekday; at = WeekdayBefore(at))
            moved = WeekdayBefore(moved);
        return moved + past;
    }
    // Every date field of the records, wherever they lie, in its own form.
    void Apply(json& value) const
    {
        // Recurses through arrays and objects, so a date inside a nested section moves too.
        if (value.is_array()) {
            for (json& item : value)
                Apply(item);
            return;
        }
        if (!value.is_object())
            return;
        for (auto& [key, item] : value.items()) {
            long day = 0;
            // Only keys IsDateField names, holding a text DayOf can read, are rewritten; any other
            // value is searched further.
            if (item.is_string() && IsDateField(key) && DayOf(item.get<std::string>(), day)) {
                const std::string text = item.get<std::string>();
                const std::string moved = DayText(Map(day));
                // The dashed form keeps everything after its 10th character (a time) and the digit
                // form everything after its 8th, so only the date part changes.
                item = text.size() >= 10 && text[4] == '-'
                           ? moved.substr(0, 4) + "-" + moved.substr(4, 2) + "-" + moved.substr(6, 2) + text.substr(10)
                           : moved + text.substr(8);
            } else {
                Apply(item);
            }
        }
    }
    // The weekday the last settled day moves to.
    long LastSettled() const { return m_To; }

private:
    static bool IsDateField(const std::string& key)
    {
        return key == "TradingDay" || key == "TradeDate" || key == "OpenDate" || key == "InsertDT";
    }

    long m_From;
    long m_To;
    long m_Today;
};

} // namespace

// Everything the answers and the pushes use; shared with the scripts the
// server keeps.
struct CTestScenario::State
{
    // A waiting order the exchange fills while the scenario plays.
    struct Fill
    {
        // Counted from the first accepted login, when the fill is scheduled.
        std::chrono::milliseconds after{0};
        std::string account;
        // Matched with account against an order's InvestorID and OrderLocalID.
        std::string orderLocalID;
    };
    // A history row of an account, as it is answered, with what orders it.
    struct LedgerRow
    {
        // Day and time put the rows of a ledger in order; text is the row as it is written into a
        // history answer.
        std::string day;
        std::string time;
        std::string text;
    };
    // An account's rows of a history, in the order they were made.
    using Ledger = std::unordered_map<std::string, std::vector<LedgerRow>>;

    // Accepted logins get sessions named prefix-1, prefix-2, ... counting across connections.
    std::string sessionPrefix = "session";
    std::vector<User> users;
    // Sent to each refused login.
    kuno::risk::RspInfo loginError;
    std::vector<Push> pushes;
    // The scenario's records as JSON; answers are built from them when asked, with the asking
    // request's id and session.
    std::vector<json> accounts;
    std::vector<json> funds;
    std::vector<json> positions;
    std::vector<json> settlements;
    std::vector<json> orders;
    std::vector<json> bans;
    // Row numbers into funds, positions and settlements; rebuilt by Load, and positionsByAccount
    // extended by ApplyFill when an open makes a new position.
    RecordIndex fundsByAccount;
    RecordIndex positionsByAccount;
    RecordIndex settlementsByAccount;
    // Business number to the answer's JSON text; BookTrade appends to the trade history and
    // PrepareHistory may rewrite the texts.
    std::map<int, std::string> history;
    // From the instrument list: multipliers and price ticks.
    std::map<std::string, Instrument> instruments;
    // The price the market section starts an instrument at, for a close
    // while its front has no price for it.
    std::map<std::string, double> marketPrices;
    // The scenario's market front while it plays (under `mutex`): a close
    // trades against its best prices.
    const CTestMarketFront* marketFront = nullptr;
    // The highest local number of the orders so far; a filled close takes the next.
    long lastOrderLocalID = 0;
    // Charged per closed or opened lot.
    double commissionPerLot = kCommissionPerLot;
    // No value: no return value is sent.
    std::map<std::string, std::optional<int>> returnValues;
    // A type listed here is answered with this error and nothing else.
    std::map<std::string, kuno::risk::RspInfo> errors;
    // Extra records added to the answer of a request type.
    std::vector<Answer> answers;
    // The market login answer pointing at the scenario's own front (-1: none).
    int marketAnswer = -1;
    // Each one suspends the server for a while, counted from the first accepted login.
    std::vector<Drop> drops;
    std::vector<Fill> fills;
    // The delay of a login answer on a connection not named in slowLogins.
    int loginDelayMs = 0;
    // What the desk does changes what the server answers next (a cancel, a
    // lift, a force close), and history answers keep only what was asked.
    bool appliesActions = false;
    // With it, history answers keep only the rows of the asked accounts and range.
    bool filtersHistory = false;
    // Statements (9527) are worked out from the settlement lines, transfers
    // and trades when asked; the dates move to the run when it starts.
    bool statementsFromLedger = false;
    // With it, Play moves the scenario's dates to the day played.
    bool datedToRun = false;
    // The day played (YYYYMMDD): today's trades carry it. The local date
    // unless set.
    std::string today;
    // The time of day the play started (seconds; -1: the local time at
    // Play) and when, so that what the server books follows on from it.
    long startSeconds = -1;
    // With startSeconds, the base of TimePlayed.
    std::chrono::steady_clock::time_point playedAt;
    // The trades ("9530") and transfers ("9529") by account, for the
    // statements: built when the scenario starts, a booked trade added.
    Ledger tradesOf;
    // Filled only when statementsFromLedger is set.
    Ledger transfersOf;
    // The records the actions change; taken by the answers only.
    std::mutex dataMutex;
    // Connection number -> the delay of the login answers on it.
    std::map<int, int> slowLogins;
    std::function<void(const std::string&)> log;

    // Guards due, sessionOn, sessions, dropsScheduled, stop, marketFront and answers.
    // AnswerRequest takes it while holding dataMutex, and RunPushes releases it before taking
    // dataMutex, so dataMutex comes first.
    std::mutex mutex;
    std::condition_variable changed;
    // One scheduled event for RunPushes.
    struct Due
    {
        enum Kind { Push, DropStart, DropEnd, FillDue };
        Kind kind = Push;
        std::chrono::steady_clock::time_point at;
        // The connection of a push; 0 for a drop or a fill.
        int connection = 0;
        // The session the push goes out under; a push whose connection has logged in again since
        // is not sent again.
        std::string session;
        // Index into pushes, drops or fills, by kind.
        size_t item = 0;
        // Sendings left of a push, counted down on each sending.
        int left = 0;
    };
    // Kept unsorted: RunPushes takes the earliest each time.
    std::vector<Due> due;
    // Connection number -> the session its last login opened (none when it
    // was refused): a login ends what the connection's earlier session was
    // pushed, so a second login does not get every push twice.
    std::map<int, std::string> sessionOn;
    // Counts the accepted logins.
    int sessions = 0;
    // Set by the first accepted login, so drops and fills are scheduled once for the whole play.
    bool dropsScheduled = false;
    // Set by the destructor to end RunPushes.
    bool stop = false;

    // Checks the user and password and, when they match, opens a session and schedules the pushes.
    ServerReply AnswerLogin(const ReceivedRequest& request);
    // Makes `session` the connection's own and drops the pushes still due to
    // its earlier one (`mutex` held).
    void OpenSession(int connection, const std::string& session);
    // Answers every other scripted request type from the records, under dataMutex.
    ServerReply AnswerRequest(const ReceivedRequest& request);
    // The changes a request makes when the scenario applies actions: the
    // records to push about them go to `pushes` as (record, type, fields).
    using Pushed = std::vector<std::tuple<std::string, std::string, json>>;
    // Cancels a waiting order the request names.
    void ApplyCancel(const ReceivedRequest& request, Pushed& pushes);
    // Takes away the account's client ban.
    void ApplyLift(const ReceivedRequest& request, Pushed& pushes);
    // Closes the positions an order names, and with banOpen bans the account.
    void ApplyForceClose(const ReceivedRequest& request, bool banOpen, Pushed& pushes);
    // Fills a waiting order whole, as ApplyForceClose books a close.
    void ApplyFill(const Fill& fill, Pushed& pushes);
    // Books a trade of today (the time played now): into the "9530"
    // history and the account's ledger, pushed.
    void BookTrade(json trade, Pushed& pushes);
    // The time of day now, as played from the start.
    std::string TimePlayed() const;
    // The error a close of more lots than the account holds on the side it
    // closes is answered with; none for any other order.
    std::optional<kuno::risk::RspInfo> RefusedClose(const ReceivedRequest& request) const;
    // Takes `closed` lots of the position away at the price an exchange
    // fills the order at against the front's best prices (Closed::price).
    Closed ClosePart(json& position, int closed, const std::string& offset, double orderPrice,
                     const CTestMarketFront::Quote& quote) const;
    // The front's last prices of the instrument, under mutex; an empty quote when no front plays.
    CTestMarketFront::Quote MarketQuote(const std::string& instrument);
    // The funds of the account after a close, pushed.
    void BookToFunds(const std::string& account, const Closed& closed, Pushed& pushes);
    // The account's bans go (each one the panel would keep beside the new
    // ban pushed as removed) and a server ban takes their place, pushed.
    void BanByServer(const std::string& account, Pushed& pushes);
    // The accounts under an account, itself included.
    std::vector<std::string> Subtree(const std::string& account) const;
    // The history answer cut to the asked accounts and range.
    std::string HistoryAnswer(int bzNo, const std::string& answer, const kuno::risk::ReqBZDataInfo& asked) const;
    // Moves the scenario's dates to the day played (`today`) and today's
    // rows before the start, and builds the ledgers of the statements: one
    // reading of each history.
    void PrepareHistory();
    // Today's time of day scaled into the part of today before the start.
    std::string BeforeStart(const std::string& time) const;
    // The account's statement of the day, from its settlement line,
    // transfers and trades.
    std::string LedgerStatement(const std::string& account, const std::string& day) const;
    // Quiet when no log function is set.
    void Log(const std::string& line) const
    {
        if (log)
            log(line);
    }
};

// The refusal message is stored in GBK, as it travels; Load keeps this error unless the scenario
// gives its own.
CTestScenario::CTestScenario() : m_State(std::make_shared<State>())
{
    m_State->loginError.ID = 1;
    Utf8ToGbk("用户名或密码错误", m_State->loginError.Msg);
}

// stop, set under the mutex and notified, wakes RunPushes from its wait so the join returns.
CTestScenario::~CTestScenario()
{
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->stop = true;
        // The server may answer on after the front has gone with the scenario.
        m_State->marketFront = nullptr;
        m_State->changed.notify_all();
    }
    // Not joinable when Play never ran.
    if (m_Thread.joinable())
        m_Thread.join();
}

const std::vector<CTestScenario::User>& CTestScenario::Users() const
{
    return m_State->users;
}

const std::vector<CTestScenario::Push>& CTestScenario::Pushes() const
{
    return m_State->pushes;
}

// Read by Play, where an empty day becomes the local date.
void CTestScenario::SetToday(const std::string& day)
{
    m_State->today = day;
}

// A time SecondsOf cannot read gives -1, which Play replaces with the local time.
void CTestScenario::SetStartTime(const std::string& time)
{
    m_State->startSeconds = SecondsOf(time);
}

void CTestScenario::SetLog(std::function<void(const std::string&)> log)
{
    m_State->log = std::move(log);
}

// A record of the same name is replaced, so a test can change how a record is built.
void CTestScenario::AddRecord(const std::string& name, RecordBuilder builder)
{
    std::lock_guard<std::mutex> lock(RecordsMutex());
    Records()[name] = std::move(builder);
}

// Builds one frame of a named record from JSON fields; the record's name is quoted in the error
// when no builder has it.
bool CTestScenario::BuildFrame(const std::string& record, const json& fields, const std::string& requestType,
                               int requestID, const std::string& session, std::string& frame, std::string& error)
{
    RecordBuilder builder;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        const auto found = Records().find(record);
        if (found == Records().end()) {
            error = "\"" + record + "\": no such record";
            return false;
        }
        // Copied so the builder runs without RecordsMutex held.
        builder = found->second;
    }
    return builder(fields, requestType, requestID, session, frame, error);
}

bool CTestScenario::LoadFile(const std::string& path, std::string& error)
{
    // Read whole and in binary; an error is prefixed with the path.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!Load(text.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool CTestScenario::Load(const std::string& jsonText, std::string& error)
{
    // Parsed without exceptions: a syntax error gives a discarded value.
    const json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded()) {
        error = "not JSON";
        return false;
    }
    // Any key outside this list fails the load with its name, so a misspelt section does not pass
    // silently.
    if (!OnlyKeys(root, {"session", "users", "loginError", "accounts", "funds", "positions", "settlements", "orders",
                         "bans", "history", "returnValues", "errors", "answers", "pushes", "drops", "loginDelayMs",
                         "slowLogins", "market", "appliesActions", "filtersHistory", "commissionPerLot",
                         "statementsFromLedger", "datedToRun", "fills"},
                  "", error))
        return false;
    // Built aside and taken over only when the whole text is read.
    State next;
    // Absent keys leave the defaults of State.
    if (!Optional(root, "session", next.sessionPrefix, "", error)
        || !Optional(root, "loginDelayMs", next.loginDelayMs, "", error)
        || !Optional(root, "appliesActions", next.appliesActions, "", error)
        || !Optional(root, "filtersHistory", next.filtersHistory, "", error)
        || !Optional(root, "statementsFromLedger", next.statementsFromLedger, "", error)
        || !Optional(root, "datedToRun", next.datedToRun, "", error)
        || !Optional(root, "commissionPerLot", next.commissionPerLot, "", error))
        return false;
    // A negative commission is refused.
    if (!(next.commissionPerLot >= 0)) {
        error = "commissionPerLot: a number from 0 on";
        return false;
    }
    if (next.loginDelayMs < 0) {
        error = "loginDelayMs: a time from 0 on";
        return false;
    }

    // Stand in for absent sections, so the loops below need no case of their own.
    const json noList = json::array();
    const json noObject = json::object();
    const json& userList = root.contains("users") ? root["users"] : noList;
    if (!userList.is_array()) {
        error = "users: a list expected";
        return false;
    }
    // Each user needs a name; the password may be absent (empty). The result is tried as a login
    // answer now, so a bad field fails the load rather than the login.
    for (size_t i = 0; i < userList.size(); ++i) {
        const std::string where = "users[" + std::to_string(i) + "]";
        const json& item = userList[i];
        User user;
        if (!OnlyKeys(item, {"user", "password", "result"}, where, error)
            || !Optional(item, "user", user.name, where, error)
            || !Optional(item, "password", user.password, where, error)
            || !Optional(item, "result", user.result, where, error))
            return false;
        // A user without a name could not be matched by a login, so it is refused.
        if (user.name.empty()) {
            error = where + ".user: a name expected";
            return false;
        }
        std::string trial;
        if (!BuildFrame("LoginResult", user.result, "reqLoginKunoRiskServ", 0, "", trial, error)) {
            error = where + ".result: " + error;
            return false;
        }
        next.users.push_back(std::move(user));
    }

    // Starts from the current error, so a scenario without loginError keeps the constructor's
    // default or the last load's.
    next.loginError = m_State->loginError;
    if (root.contains("loginError") && !LoadRspInfo(root["loginError"], "loginError", next.loginError, error))
        return false;

    // Each list is tried with its record type; the first bad item stops the load.
    if (!LoadRecords(root, "accounts", "RiskAcctInfo", next.accounts, error)
        || !LoadRecords(root, "funds", "TradingAccount", next.funds, error)
        || !LoadRecords(root, "positions", "InvestorPosition", next.positions, error)
        || !LoadRecords(root, "settlements", "Settlement_Data", next.settlements, error)
        || !LoadRecords(root, "orders", "CThostFtdcOrderField", next.orders, error)
        || !LoadRecords(root, "bans", "BanOpenInfo", next.bans, error))
        return false;

    const json& history = root.contains("history") ? root["history"] : noObject;
    if (!history.is_object()) {
        error = "history: an object of business numbers expected";
        return false;
    }
    // Keys must be whole integers written in full: in "95x" stoi uses 2 of 3 characters, so the
    // key is refused; "x" throws and counts as none used. An overflowing number also throws.
    for (const auto& [number, answer] : history.items()) {
        int bzNo = 0;
        std::size_t used = 0;
        try {
            bzNo = std::stoi(number, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != number.size()) {
            error = "history." + number + ": a business number expected";
            return false;
        }
        // A string is kept as written; any other JSON value is kept as its dump, so an inline list
        // reads like a list given as text.
        next.history[bzNo] = answer.is_string() ? answer.get<std::string>() : answer.dump();
    }

    const json& values = root.contains("returnValues") ? root["returnValues"] : noObject;
    // Only the request types answered with a return value may be named.
    if (!OnlyKeys(values, {kBlockingRequests[0], kBlockingRequests[1], kBlockingRequests[2]}, "returnValues", error))
        return false;
    for (const auto& [type, value] : values.items()) {
        if (!value.is_null() && !value.is_number_integer()) {
            error = "returnValues." + type + ": a whole number or null expected";
            return false;
        }
        // null means no return value is sent, and then no action is applied either.
        next.returnValues[type] = value.is_null() ? std::nullopt : std::optional<int>(value.get<int>());
    }

    const json& errors = root.contains("errors") ? root["errors"] : noObject;
    if (!errors.is_object()) {
        error = "errors: an object of request types expected";
        return false;
    }
    // An error may be given for any request type; each entry is an ID and a Msg.
    for (const auto& [type, item] : errors.items())
        if (!LoadRspInfo(item, "errors." + type, next.errors[type], error))
            return false;

    const json& answerList = root.contains("answers") ? root["answers"] : noList;
    if (!answerList.is_array()) {
        error = "answers: a list expected";
        return false;
    }
    // Each answer needs the request type it follows and the type it goes out under; it is tried
    // with a request id of 0.
    for (size_t i = 0; i < answerList.size(); ++i) {
        const std::string where = "answers[" + std::to_string(i) + "]";
        const json& item = answerList[i];
        Answer answer;
        if (!OnlyKeys(item, {"request", "type", "record", "fields"}, where, error)
            || !Optional(item, "request", answer.request, where, error)
            || !Optional(item, "type", answer.type, where, error)
            || !Optional(item, "record", answer.record, where, error)
            || !Optional(item, "fields", answer.fields, where, error))
            return false;
        if (answer.request.empty() || answer.type.empty()) {
            error = where + ": the request type answered and the type of the answer expected";
            return false;
        }
        std::string trial;
        if (!BuildFrame(answer.record, answer.fields, answer.type, 0, "", trial, error)) {
            error = where + ": " + error;
            return false;
        }
        next.answers.push_back(std::move(answer));
    }

    const json& pushList = root.contains("pushes") ? root["pushes"] : noList;
    if (!pushList.is_array()) {
        error = "pushes: a list expected";
        return false;
    }
    // Example: afterMs 1000, everyMs 500, times 3 sends at 1.0, 1.5 and 2.0 seconds after each
    // accepted login.
    for (size_t i = 0; i < pushList.size(); ++i) {
        const std::string where = "pushes[" + std::to_string(i) + "]";
        const json& item = pushList[i];
        Push push;
        long long after = 0;
        long long every = 0;
        if (!OnlyKeys(item, {"afterMs", "everyMs", "times", "type", "record", "fields"}, where, error)
            || !Optional(item, "afterMs", after, where, error) || !Optional(item, "everyMs", every, where, error)
            || !Optional(item, "times", push.times, where, error) || !Optional(item, "type", push.type, where, error)
            || !Optional(item, "record", push.record, where, error)
            || !Optional(item, "fields", push.fields, where, error))
            return false;
        // Negative times and fewer than one sending are refused.
        if (after < 0 || every < 0 || push.times < 1) {
            error = where + ": times from 0 on, and at least one sending";
            return false;
        }
        if (push.type.empty()) {
            error = where + ".type: the request type the push goes out under expected";
            return false;
        }
        push.after = std::chrono::milliseconds(after);
        push.every = std::chrono::milliseconds(every);
        std::string trial;
        if (!BuildFrame(push.record, push.fields, push.type, 0, "", trial, error)) {
            error = where + ": " + error;
            return false;
        }
        next.pushes.push_back(std::move(push));
    }

    const json& dropList = root.contains("drops") ? root["drops"] : noList;
    if (!dropList.is_array()) {
        error = "drops: a list expected";
        return false;
    }
    // Each drop suspends the server afterMs after the first accepted login for downMs; moveMarket
    // also starts a new market front meanwhile.
    for (size_t i = 0; i < dropList.size(); ++i) {
        const std::string where = "drops[" + std::to_string(i) + "]";
        long long after = 0;
        long long down = 0;
        bool moveMarket = false;
        if (!OnlyKeys(dropList[i], {"afterMs", "downMs", "moveMarket"}, where, error)
            || !Optional(dropList[i], "afterMs", after, where, error)
            || !Optional(dropList[i], "downMs", down, where, error)
            || !Optional(dropList[i], "moveMarket", moveMarket, where, error))
            return false;
        if (after < 0 || down < 0) {
            error = where + ": times from 0 on";
            return false;
        }
        next.drops.push_back({std::chrono::milliseconds(after), std::chrono::milliseconds(down), moveMarket});
    }

    const json& fillList = root.contains("fills") ? root["fills"] : noList;
    if (!fillList.is_array()) {
        error = "fills: a list expected";
        return false;
    }
    // Each fill must name an order of the list by InvestorID and OrderLocalID; the orders have
    // been loaded above, so they can be checked.
    for (size_t i = 0; i < fillList.size(); ++i) {
        const std::string where = "fills[" + std::to_string(i) + "]";
        long long after = 0;
        State::Fill fill;
        if (!OnlyKeys(fillList[i], {"afterMs", "InvestorID", "OrderLocalID"}, where, error)
            || !Optional(fillList[i], "afterMs", after, where, error)
            || !Optional(fillList[i], "InvestorID", fill.account, where, error)
            || !Optional(fillList[i], "OrderLocalID", fill.orderLocalID, where, error))
            return false;
        if (after < 0) {
            error = where + ".afterMs: a time from 0 on";
            return false;
        }
        if (std::none_of(next.orders.begin(), next.orders.end(), [&](const json& order) {
                return order.value("InvestorID", std::string()) == fill.account
                       && order.value("OrderLocalID", std::string()) == fill.orderLocalID;
            })) {
            error = where + ": no order of that account and local number";
            return false;
        }
        fill.after = std::chrono::milliseconds(after);
        next.fills.push_back(std::move(fill));
    }

    const json& slowList = root.contains("slowLogins") ? root["slowLogins"] : noList;
    if (!slowList.is_array()) {
        error = "slowLogins: a list expected";
        return false;
    }
    // Connections are numbered from 1, as the server numbers them in accept order.
    for (size_t i = 0; i < slowList.size(); ++i) {
        const std::string where = "slowLogins[" + std::to_string(i) + "]";
        int connection = 0;
        int delay = 0;
        if (!OnlyKeys(slowList[i], {"connection", "delayMs"}, where, error)
            || !Optional(slowList[i], "connection", connection, where, error)
            || !Optional(slowList[i], "delayMs", delay, where, error))
            return false;
        if (connection < 1 || delay < 0) {
            error = where + ": a connection from 1 on and a time from 0 on";
            return false;
        }
        next.slowLogins[connection] = delay;
    }

    // From the instrument-list history just read.
    next.instruments = InstrumentsOf(next.history);
    for (const json& order : next.orders) {
        const std::string local = order.value("OrderLocalID", std::string());
        // Only an all-digit number of fewer than 10 digits counts, so stol fits a long. Example:
        // "000012" makes the next booked order "000013".
        if (!local.empty() && Digits(local) == local && local.size() < 10)
            next.lastOrderLocalID = std::max(next.lastOrderLocalID, std::stol(local));
    }
    // A copy of the market section, with ticks added, kept for Play and MoveMarketFront.
    json market;
    if (root.contains("market")) {
        market = root["market"];
        // The front's ticks keep to the price ticks of the instrument list,
        // unless the section names its own.
        if (market.is_object() && market.contains("stream") && market["stream"].is_object()) {
            // Only when the section has a stream object; the ticks it names itself are kept.
            json& stream = market["stream"];
            if (!stream.contains("ticks"))
                stream["ticks"] = json::object();
            if (stream["ticks"].is_object())
                for (const auto& [id, instrument] : next.instruments)
                    if (instrument.tick > 0 && !stream["ticks"].contains(id))
                        stream["ticks"][id] = instrument.tick;
        }
        // Tried now so a bad section fails the load; the front it would start is not kept.
        CTestMarketScenario trial;
        if (!trial.Load(market, error)) {
            // A "scenario:" prefix is swapped for "market": "scenario: x" becomes "market: x", and
            // any other error e becomes "market.e".
            error = "market" + (error.rfind("scenario:", 0) == 0 ? error.substr(8) : "." + error);
            return false;
        }
        // Instruments with a positive start price; ClosePart, ApplyFill and LedgerStatement price
        // with them.
        for (const std::string& id : trial.StreamInstruments())
            if (trial.StartPrice(id) > 0)
                next.marketPrices[id] = trial.StartPrice(id);
    }

    // Only now does the live State change. today, startSeconds, log, the ledgers, sessions and due
    // are not assigned here.
    State& state = *m_State;
    state.sessionPrefix = std::move(next.sessionPrefix);
    state.users = std::move(next.users);
    state.loginError = next.loginError;
    state.accounts = std::move(next.accounts);
    state.funds = std::move(next.funds);
    state.positions = std::move(next.positions);
    state.settlements = std::move(next.settlements);
    state.orders = std::move(next.orders);
    state.bans = std::move(next.bans);
    // Rebuilt after the lists move in, so the row numbers point into the new lists.
    state.fundsByAccount.Build(state.funds, "AccountID");
    state.positionsByAccount.Build(state.positions, "InvestorID");
    state.settlementsByAccount.Build(state.settlements, "InvestorID");
    state.history = std::move(next.history);
    state.instruments = std::move(next.instruments);
    state.marketPrices = std::move(next.marketPrices);
    state.lastOrderLocalID = next.lastOrderLocalID;
    state.commissionPerLot = next.commissionPerLot;
    state.returnValues = std::move(next.returnValues);
    state.errors = std::move(next.errors);
    state.answers = std::move(next.answers);
    state.pushes = std::move(next.pushes);
    state.drops = std::move(next.drops);
    state.fills = std::move(next.fills);
    state.loginDelayMs = next.loginDelayMs;
    state.appliesActions = next.appliesActions;
    state.filtersHistory = next.filtersHistory;
    state.statementsFromLedger = next.statementsFromLedger;
    state.datedToRun = next.datedToRun;
    state.slowLogins = std::move(next.slowLogins);
    m_Market = std::move(market);
    return true;
}

// Starts the scenario against the server; the market front, if any, lives with the scenario.
void CTestScenario::Play(CTestRiskServer& server, std::chrono::milliseconds marketLifetime)
{
    m_Server = &server;
    const std::shared_ptr<State> state = m_State;
    // The section passed its trial at Load, so the error is not checked again.
    if (!m_Market.is_null()) {
        CTestMarketScenario market;
        std::string error;
        market.Load(m_Market, error);
        m_MarketLifetime = marketLifetime;
        // Port 0: a free port, whose address the market login answer names.
        m_MarketFront = std::make_unique<CTestMarketFront>(0, marketLifetime);
        market.Play(*m_MarketFront);
        {
            // Under the mutex because MarketQuote reads it from the server thread.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->marketFront = m_MarketFront.get();
        }
        // The market login answer points at the front, unless the scenario
        // answers it itself (set before any request is answered).
        const json credentials = m_Market.value("credentials", json::object());
        if (std::none_of(state->answers.begin(), state->answers.end(),
                         [](const Answer& answer) { return answer.request == "reqQryMdLogin"; })) {
            // The index is kept so MoveMarketFront can point this answer at a new front. Missing
            // credentials give empty texts.
            state->marketAnswer = static_cast<int>(state->answers.size());
            state->answers.push_back({"reqQryMdLogin", "onQryMdLogin", "RiskMdLoginData",
                                      {{"IPPort", m_MarketFront->Address()},
                                       {"Broker", credentials.value("broker", "")},
                                       {"User", credentials.value("user", "")},
                                       {"Password", credentials.value("password", "")}}});
        }
    }
    {
        // Under dataMutex because PrepareHistory rewrites the history and orders that the answers
        // read.
        std::lock_guard<std::mutex> applying(state->dataMutex);
        if (state->today.empty())
            state->today = Today("%Y%m%d");
        if (state->startSeconds < 0)
            state->startSeconds = SecondsOf(Today("%H:%M:%S"));
        state->playedAt = std::chrono::steady_clock::now();
        state->PrepareHistory();
    }
    // Each script holds the shared State, so the State lives as long as the server keeps the
    // scripts, even past the scenario.
    server.On("reqLoginKunoRiskServ", [state](const ReceivedRequest& request) { return state->AnswerLogin(request); });
    // These types are answered from the State; any other type stays unanswered.
    for (const char* type : {"reqSubscribeChildAcct", "reqQryTradingAccount", "reqSubscribeInvestorPosition",
                             "reqSettlementData", "reqQryOrder", "reqQryBanOpen", "reqBZData", "reqInputOrder",
                             "reqInputOrderBanOpen", "reqRemoveBanOpen", "reqSubscribeRiskInfo", "reqQryMdLogin",
                             "reqQryMdInstruments", "reqOrderAction"})
        server.On(type, [state](const ReceivedRequest& request) { return state->AnswerRequest(request); });
    // Started last, once the server and the State are ready; it reads m_Server.
    m_Thread = std::thread([this] { RunPushes(); });
}

// Matches the decoded user name and password against the scenario's users.
ServerReply CTestScenario::State::AnswerLogin(const ReceivedRequest& request)
{
    kuno::risk::Login login;
    // A login that does not decode matches no user and is refused.
    const bool decoded = request.Decode(login);
    // The wire carries GBK; the scenario's texts are UTF-8.
    const std::string name = kuno::risk::GbkToUtf8(login.UserName);
    const std::string password = kuno::risk::GbkToUtf8(login.PassWord);
    const auto user = std::find_if(users.begin(), users.end(), [&](const User& candidate) {
        return decoded && candidate.name == name && candidate.password == password;
    });
    const std::string who = "login of \"" + name + "\" on connection " + std::to_string(request.Connection);
    const auto slow = slowLogins.find(request.Connection);
    // A per-connection delay from slowLogins wins over loginDelayMs.
    const int delayMs = slow != slowLogins.end() ? slow->second : loginDelayMs;
    if (user == users.end()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A refused login ends the connection's earlier session: its pending pushes go, and an
            // empty session keeps fill pushes away from it.
            OpenSession(request.Connection, std::string());
        }
        Log(who + " refused");
        return {CTestRiskServer::Delay(delayMs),
                CTestRiskServer::Frame("reqLoginKunoRiskServ", loginError, request.Header.RequestID,
                                       request.Header.Session)};
    }
    std::string session;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Example: with the prefix "session" the first accepted login gets "session-1" and the
        // next, on any connection, "session-2".
        session = sessionPrefix + "-" + std::to_string(++sessions);
        OpenSession(request.Connection, session);
        const auto now = std::chrono::steady_clock::now();
        // Every push is scheduled for this connection, relative to this login.
        for (size_t i = 0; i < pushes.size(); ++i)
            due.push_back({Due::Push, now + pushes[i].after, request.Connection, session, i, pushes[i].times});
        // Drops and fills are scheduled once, relative to the first accepted login.
        if (!dropsScheduled) {
            dropsScheduled = true;
            for (size_t i = 0; i < drops.size(); ++i)
                due.push_back({Due::DropStart, now + drops[i].after, 0, std::string(), i, 1});
            for (size_t i = 0; i < fills.size(); ++i)
                due.push_back({Due::FillDue, now + fills[i].after, 0, std::string(), i, 1});
        }
        changed.notify_all();
    }
    // The login name defaults to the user's name.
    json fields = user->result;
    if (!fields.contains("UserLoginName"))
        fields["UserLoginName"] = user->name;
    std::string frame;
    std::string error;
    // The result was tried at Load, so the result of the build is not checked.
    BuildFrame("LoginResult", fields, "reqLoginKunoRiskServ", request.Header.RequestID, session, frame, error);
    Log(who + " accepted, session " + session);
    // The delay is a step of the reply, so Write sleeps on the server thread before the answer
    // goes out.
    return {CTestRiskServer::Delay(delayMs), CTestRiskServer::Send(frame)};
}

// Only the connection's Push items go; drops and fills, on connection 0, stay.
void CTestScenario::State::OpenSession(int connection, const std::string& session)
{
    sessionOn[connection] = session;
    due.erase(std::remove_if(due.begin(), due.end(),
                             [&](const Due& item) { return item.kind == Due::Push && item.connection == connection; }),
              due.end());
}

// Builds the answer to one request; the records changed by an action go into the same reply.
ServerReply CTestScenario::State::AnswerRequest(const ReceivedRequest& request)
{
    const std::string& type = request.TypeName;
    const int id = request.Header.RequestID;
    const std::string& session = request.Header.Session;
    ServerReply reply;
    // A record that does not build is logged and left out; the rest of the reply still goes.
    const auto add = [&](const std::string& record, const json& fields, const std::string& answerType) {
        std::string frame;
        std::string error;
        if (BuildFrame(record, fields, answerType, id, session, frame, error))
            reply.push_back(CTestRiskServer::Send(frame));
        else
            Log("answer to " + type + " not built: " + error);
    };
    // An error entry answers with the error alone, before any record is read or changed.
    const auto failure = errors.find(type);
    if (failure != errors.end()) {
        Log("answer to " + type + ": error " + std::to_string(failure->second.ID));
        return {CTestRiskServer::Frame(type, failure->second, id, session)};
    }
    // Held for the rest of the answer, so a fill played by RunPushes cannot change the records
    // meanwhile.
    std::lock_guard<std::mutex> applying(dataMutex);
    Pushed pushed;

    // Every account, whatever is asked.
    if (type == "reqSubscribeChildAcct") {
        for (const json& account : accounts)
            add("RiskAcctInfo", account, "onSubscribeChildAcct");
        // Sent after the accounts as a record with no fields.
        add("RiskAcctInfoData", json::object(), "onSubscribeChildAcctData");
    } else if (type == "reqQryTradingAccount") {
        kuno::risk::RiskAcctInfo asked;
        request.Decode(asked);
        // Looked up by the asked account through the index.
        for (const size_t row : fundsByAccount.Find(kuno::risk::GbkToUtf8(asked.AcctID)))
            add("TradingAccount", funds[row], "onQryTradingAccount");
    } else if (type == "reqSubscribeInvestorPosition") {
        kuno::risk::InvestorPosition asked{};
        request.Decode(asked);
        for (const size_t row : positionsByAccount.Find(FieldUtf8(asked.InvestorID)))
            add("InvestorPosition", positions[row], "onSubscribeInvestorPosition");
    } else if (type == "reqSettlementData") {
        kuno::risk::Settlement_Data asked{};
        request.Decode(asked);
        // The previous day's settlement: the account's latest line, the
        // later one of a day given twice.
        const json* latest = nullptr;
        // TradingDay texts compare as text; >= makes the later of two lines of the same day win.
        for (const size_t row : settlementsByAccount.Find(FieldUtf8(asked.InvestorID)))
            if (!latest
                || settlements[row].value("TradingDay", std::string()) >= latest->value("TradingDay", std::string()))
                latest = &settlements[row];
        if (latest)
            add("Settlement_Data", *latest, "onSettlementData");
    } else if (type == "reqQryOrder") {
        kuno::risk::CThostFtdcQryOrderField asked{};
        request.Decode(asked);
        // An empty InvestorID asks for every order.
        for (const json& item : Matching(orders, "InvestorID", FieldUtf8(asked.InvestorID), true))
            add("CThostFtdcOrderField", item, "onRspQryOrder");
    } else if (type == "reqQryBanOpen") {
        // Every ban, whatever is asked.
        for (const json& item : bans)
            add("BanOpenInfo", item, "onQryBanOpen");
    } else if (type == "reqBZData") {
        kuno::risk::ReqBZDataInfo asked;
        request.Decode(asked);
        const auto entry = history.find(asked.bzNo);
        // The statement's day is the first 8 digits of "begin"; a begin that is missing or not a
        // text gives no day, and no settlement line of that day is found.
        if (asked.bzNo == kSettlementStatement && statementsFromLedger) {
            const json range = json::parse(kuno::risk::GbkToUtf8(asked.jsonData), nullptr, false);
            const std::optional<std::string> begin = RangeEnd(range, "begin");
            if (!begin)
                Log("history ask " + std::to_string(asked.bzNo) + " answered empty: \"begin\" is no text in "
                    + range.dump());
            const std::string day = Digits(begin.value_or(std::string())).substr(0, 8);
            add("ReqBZDataInfo",
                {{"reqNo", asked.reqNo}, {"bzNo", asked.bzNo}, {"Time", asked.Time},
                 {"user", kuno::risk::GbkToUtf8(asked.user)}, {"account", kuno::risk::GbkToUtf8(asked.account)},
                 {"jsonData", LedgerStatement(kuno::risk::GbkToUtf8(asked.account), day)}},
                "onBZData");
        } else if (entry != history.end())
            add("ReqBZDataInfo",
                {{"reqNo", asked.reqNo}, {"bzNo", asked.bzNo}, {"Time", asked.Time},
                 {"user", kuno::risk::GbkToUtf8(asked.user)}, {"account", kuno::risk::GbkToUtf8(asked.account)},
                 {"jsonData", filtersHistory ? HistoryAnswer(asked.bzNo, entry->second, asked) : entry->second}},
                "onBZData");
    } else if (std::find(std::begin(kBlockingRequests), std::end(kBlockingRequests), type)
               != std::end(kBlockingRequests)) {
        // A blocking request: the return value, then, when it is 0 and actions apply, the change.
        const auto value = returnValues.find(type);
        // A type not listed returns 0; a listed null returns nothing.
        const std::optional<int> returned = value == returnValues.end() ? std::optional<int>(0) : value->second;
        // A close of more lots than held is refused whole, as a risk server
        // refuses it: the error is the answer, and nothing changes.
        if (appliesActions && returned == 0 && type != "reqRemoveBanOpen")
            if (const auto refusal = RefusedClose(request))
                return {CTestRiskServer::Frame(type, *refusal, id, session)};
        // A non-zero value is sent but changes nothing; a null sends nothing.
        if (returned)
            add("ReturnValue", {{"Value", *returned}}, "MySendReturnValue");
        // Only what the server accepted changes anything.
        if (appliesActions && returned == 0) {
            // A lift, or a force close; reqInputOrderBanOpen also bans the account.
            if (type == "reqRemoveBanOpen")
                ApplyLift(request, pushed);
            else
                ApplyForceClose(request, type == "reqInputOrderBanOpen", pushed);
        }
    } else if (type == "reqOrderAction" && appliesActions) {
        ApplyCancel(request, pushed);
    }
    // The changed records go to the asking connection only, after any return value, under its id
    // and session.
    for (const auto& [record, pushType, fields] : pushed)
        add(record, fields, pushType);
    std::vector<Answer> extra;
    {
        // A market front move changes them.
        std::lock_guard<std::mutex> lock(mutex);
        // Copied under the mutex because MoveMarketFront rewrites the market answer's address.
        extra = answers;
    }
    for (const Answer& answer : extra)
        if (answer.request == type)
            add(answer.record, answer.fields, answer.type);
    // An empty reply is not logged.
    if (!reply.empty())
        Log("answer to " + type + " RequestID=" + std::to_string(id) + ": " + std::to_string(reply.size())
            + " records");
    return reply;
}

// The first order of the account with the same OrderRef, FrontID and SessionID decides; a cancel
// of a finished order changes nothing.
void CTestScenario::State::ApplyCancel(const ReceivedRequest& request, Pushed& pushes)
{
    kuno::risk::CThostFtdcInputOrderActionField action{};
    // A request that does not decode changes nothing.
    if (!request.Decode(action))
        return;
    const std::string account = FieldUtf8(action.InvestorID);
    const std::string reference = FieldUtf8(action.OrderRef);
    for (json& order : orders) {
        if (order.value("InvestorID", std::string()) != account || order.value("OrderRef", std::string()) != reference
            || order.value("FrontID", 0) != action.FrontID || order.value("SessionID", 0) != action.SessionID)
            continue;
        // Only an order still in the queue can go: "1" part filled, "3" none filled.
        const std::string status = order.value("OrderStatus", std::string());
        if (status != "1" && status != "3") {
            Log("cancel of order " + reference + " of " + account + ": no longer waiting");
            return;
        }
        // Marked cancelled with a status message and pushed back as an order return.
        order["OrderStatus"] = "5";
        order["StatusMsg"] = "已撤单";
        pushes.emplace_back("CThostFtdcOrderField", "onRtnOrder", order);
        Log("order " + reference + " of " + account + " cancelled");
        return;
    }
    Log("cancel of order " + reference + " of " + account + ": no such order");
}

// Takes away the first client ban (BanOpenType 1) of the account and pushes it back with opCode 2.
void CTestScenario::State::ApplyLift(const ReceivedRequest& request, Pushed& pushes)
{
    kuno::risk::RiskAcctInfo asked;
    if (!request.Decode(asked))
        return;
    const std::string account = kuno::risk::GbkToUtf8(asked.AcctID);
    // A ban by the server stays: only the web counter lifts it.
    const auto lifted = std::find_if(bans.begin(), bans.end(), [&](const json& ban) {
        return ban.value("AcctID", std::string()) == account && ban.value("BanOpenType", 0) == 1;
    });
    if (lifted == bans.end()) {
        Log("lift of the ban on " + account + ": no client ban");
        return;
    }
    json removal = *lifted;
    // opCode 2 marks a removal, as BanByServer marks the bans it replaces.
    removal["opCode"] = 2;
    bans.erase(lifted);
    pushes.emplace_back("BanOpenInfo", "onQryBanOpen", removal);
    Log("ban on " + account + " lifted");
}

// Each position of the account the order closes loses its lots through ClosePart, gets a filled
// order and a trade, and is pushed; the funds are booked once with the sums.
void CTestScenario::State::ApplyForceClose(const ReceivedRequest& request, bool banOpen, Pushed& pushes)
{
    kuno::risk::InputOrder order{};
    if (!request.Decode(order))
        return;
    const std::string account = FieldUtf8(order.InvestorID);
    const std::string instrument = FieldUtf8(order.InstrumentID);
    // The first character of the offset flag, "1" when the order leaves it empty.
    const std::string offset = order.CombOffsetFlag[0] ? std::string(1, order.CombOffsetFlag[0]) : std::string("1");
    Closed total;
    bool closedAny = false;
    // Rows of the index, so a closed position's row stays in place with its Position lowered.
    for (const size_t row : positionsByAccount.Find(account)) {
        json& position = positions[row];
        const int held = position.value("Position", 0);
        const std::string side = position.value("PosiDirection", std::string());
        if (held <= 0 || !Closes(order, position))
            continue;
        // Example: 5 held and 3 ordered closes 3; no instrument or no volume closes all 5; 8
        // ordered closes 5, but with actions applied RefusedClose has refused such an order
        // before.
        const int closed = instrument.empty() || order.VolumeTotalOriginal <= 0
                               ? held
                               : std::min(held, static_cast<int>(order.VolumeTotalOriginal));
        const std::string id = position.value("InstrumentID", std::string());
        // ClosePart changes the position in place and returns what the close moved.
        const Closed part = ClosePart(position, closed, offset, order.LimitPrice, MarketQuote(id));
        total.closeProfit += part.closeProfit;
        total.commission += part.commission;
        total.margin += part.margin;
        total.positionProfit += part.positionProfit;
        closedAny = true;
        // The order comes back filled, as the orders panel and later queries see it.
        char local[24];
        // Six digits, zero-padded: after 12 the order gets "000013".
        std::snprintf(local, sizeof local, "%06ld", ++lastOrderLocalID);
        // A short is closed by a buy ("0"), a long by a sell ("1"). Without a price of its own the
        // order carries the traded price.
        orders.push_back({{"BrokerID", position.value("BrokerID", std::string())},
                          {"InvestorID", account},
                          {"InstrumentID", id},
                          {"OrderRef", FieldUtf8(order.OrderRef)},
                          {"Direction", side == "3" ? "0" : "1"},
                          {"CombOffsetFlag", offset},
                          {"LimitPrice", order.LimitPrice > 0 ? order.LimitPrice : part.price},
                          {"VolumeTotalOriginal", closed},
                          {"OrderLocalID", local},
                          {"OrderStatus", "0"},
                          {"InsertTime", TimePlayed()},
                          {"StatusMsg", "全部成交"}});
        // The order first, then the position after the close.
        pushes.emplace_back("CThostFtdcOrderField", "onRtnOrder", orders.back());
        pushes.emplace_back("InvestorPosition", "onSubscribeInvestorPosition", position);
        BookTrade({{"BrokerID", position.value("BrokerID", std::string())},
                   {"InvestorID", account},
                   {"InstrumentID", id},
                   {"Direction", side == "3" ? "0" : "1"},
                   {"OffsetFlag", offset},
                   {"Price", part.price},
                   {"Volume", closed},
                   {"Commission", part.commission},
                   {"CloseProfit", part.closeProfit},
                   {"OrderLocalID", local}},
                  pushes);
        Log("force close of " + id + " of " + account + ": " + std::to_string(closed) + " closed at "
            + json(part.price).dump());
    }
    // The funds move only when something closed.
    if (closedAny)
        BookToFunds(account, total, pushes);
    // The ban follows even when nothing closed.
    if (banOpen)
        BanByServer(account, pushes);
}

// Fills a waiting order whole: an open adds to its side's position and a close takes from it
// through ClosePart; the order, position, trade and funds are then pushed.
void CTestScenario::State::ApplyFill(const Fill& fill, Pushed& pushes)
{
    const std::string what = "fill of order " + fill.orderLocalID + " of " + fill.account;
    const auto found = std::find_if(orders.begin(), orders.end(), [&](const json& order) {
        return order.value("InvestorID", std::string()) == fill.account
               && order.value("OrderLocalID", std::string()) == fill.orderLocalID;
    });
    // Only an order with status "3" is filled; any other is logged and left.
    if (found == orders.end() || found->value("OrderStatus", std::string()) != "3") {
        Log(what + ": not waiting");
        return;
    }
    json& order = *found;
    const std::string id = order.value("InstrumentID", std::string());
    // The first character of the offset flag, "0" (an open) by default.
    const std::string offset = order.value("CombOffsetFlag", std::string("0")).substr(0, 1);
    const bool buy = order.value("Direction", std::string()) == "0";
    const int volume = order.value("VolumeTotalOriginal", 0);
    const double limit = order.value("LimitPrice", 0.0);
    // An open adds to the side it buys or sells; a close takes from the other.
    const std::string side = (offset == "0") == buy ? "2" : "3";
    // Example: an open buy goes to the long side "2", an open sell to the short "3", a closing buy
    // to "3" and a closing sell to "2". The last matching row wins.
    json* position = nullptr;
    for (const size_t row : positionsByAccount.Find(fill.account))
        if (positions[row].value("InstrumentID", std::string()) == id
            && positions[row].value("PosiDirection", std::string()) == side)
            position = &positions[row];
    // A close needs at least as many lots held as it closes; an open needs only a positive volume.
    if (volume <= 0 || (offset != "0" && (!position || position->value("Position", 0) < volume))) {
        Log(what + ": nothing to fill or fewer lots held than it closes");
        return;
    }
    const auto known = instruments.find(id);
    const Instrument instrument = known == instruments.end() ? Instrument() : known->second;
    const auto market = marketPrices.find(id);
    Closed moved;
    if (offset == "0") {
        // Without a front price and without a start price the open trades at its limit.
        moved.price = TradePrice(buy, limit, MarketQuote(id), market != marketPrices.end() ? market->second : limit);
        // An open with no position of its side yet makes a new row, indexed so later lookups find
        // it.
        if (!position) {
            positions.push_back({{"InstrumentID", id},
                                 {"BrokerID", order.value("BrokerID", std::string())},
                                 {"InvestorID", fill.account},
                                 {"PosiDirection", side},
                                 {"HedgeFlag", "1"},
                                 {"Position", 0}});
            positionsByAccount.Add(fill.account, positions.size() - 1);
            position = &positions.back();
        }
        // Valued where the other positions are: at the price the market
        // section starts the instrument at.
        const double mark = market != marketPrices.end() ? market->second : moved.price;
        // Example: an open buy of 2 lots at 101, started at 100, multiple 10, long margin 0.1,
        // commission 3.2: cost 2020, value 2000, margin 200, profit -20, commission 6.4.
        // BookToFunds then lowers Available by 200 + 20 + 6.4 = 226.4.
        const double cost = moved.price * instrument.multiple * volume;
        const double value = mark * instrument.multiple * volume;
        const double margin = value * (side == "2" ? instrument.longMargin : instrument.shortMargin);
        const double profit = (side == "2" ? 1 : -1) * (value - cost);
        moved.commission = commissionPerLot * volume;
        // An open takes margin and adds position profit: a close's release the other way round.
        moved.margin = -margin;
        moved.positionProfit = -profit;
        (*position)["Position"] = position->value("Position", 0) + volume;
        (*position)["TodayPosition"] = position->value("TodayPosition", 0) + volume;
        (*position)["PositionDate"] = "1";
        // The money of the new lots is added to what the position had.
        AddTo(*position, "PositionCost", cost);
        AddTo(*position, "OpenCost", cost);
        AddTo(*position, "UseMargin", margin);
        AddTo(*position, "Commission", moved.commission);
        AddTo(*position, "PositionProfit", profit);
    } else {
        // A close of a waiting order trades as a force close does, at the limit or the front's
        // price.
        moved = ClosePart(*position, volume, offset, limit, MarketQuote(id));
    }
    // Filled whole, with a status message.
    order["OrderStatus"] = "0";
    order["StatusMsg"] = "全部成交";
    pushes.emplace_back("CThostFtdcOrderField", "onRtnOrder", order);
    pushes.emplace_back("InvestorPosition", "onSubscribeInvestorPosition", *position);
    BookTrade({{"BrokerID", order.value("BrokerID", std::string())},
               {"InvestorID", fill.account},
               {"InstrumentID", id},
               {"Direction", buy ? "0" : "1"},
               {"OffsetFlag", offset},
               {"Price", moved.price},
               {"Volume", volume},
               {"Commission", moved.commission},
               {"CloseProfit", moved.closeProfit},
               {"OrderLocalID", fill.orderLocalID}},
              pushes);
    // Booked per fill, with what this fill moved.
    BookToFunds(fill.account, moved, pushes);
    Log(what + ": " + std::to_string(volume) + " of " + id + " traded at " + json(moved.price).dump());
}

// Dates the trade today at the played time, adds it to the trade history text and the account's
// ledger, and pushes a trade note.
void CTestScenario::State::BookTrade(json trade, Pushed& pushes)
{
    const std::string account = trade.value("InvestorID", std::string());
    // Both date fields carry the day played, so statements and filtered histories find the trade
    // on it.
    trade["TradingDay"] = today;
    trade["TradeDate"] = today;
    trade["TradeTime"] = TimePlayed();
    const std::string row = trade.dump();
    // Added to the list as it stands: a trade more is no reason to read the
    // whole day's trades again.
    std::string& text = history[kTradeHistory];
    // The text is edited in place instead of parsed and written again.
    const size_t end = text.find_last_not_of(" \t\r\n");
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A text that is not a bracketed list is replaced by a one-row list. Example: "[]" gets the
    // row without a comma, a list with rows gets ",row" before its closing bracket.
    if (end == std::string::npos || text[end] != ']' || text[first] != '[')
        text = "[" + row + "]";
    else
        text.insert(end, text.find_first_not_of(" \t\r\n", first + 1) == end ? row : "," + row);
    // Added last in the ledger, so a statement asked later counts it after the earlier trades.
    tradesOf[account].push_back({today, trade["TradeTime"], row});
    // The push carries only the broker and the account.
    pushes.emplace_back("CThostFtdcTradeField", "onRtnTrad",
                        json{{"BrokerID", trade.value("BrokerID", std::string())}, {"InvestorID", account}});
}

std::string CTestScenario::State::TimePlayed() const
{
    // Example: started at 09:30:00 (34200) and 90 s played gives "09:31:30".
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - playedAt);
    // A day played past its midnight stays on its last second.
    return TimeText(std::min(startSeconds + static_cast<long>(since.count()), 86399L));
}

// Refuses a close of more lots than the account holds on the side the order closes; an order
// without an instrument or with no volume is not refused.
std::optional<kuno::risk::RspInfo> CTestScenario::State::RefusedClose(const ReceivedRequest& request) const
{
    kuno::risk::InputOrder order{};
    if (!request.Decode(order) || order.InstrumentID[0] == '\0' || order.VolumeTotalOriginal <= 0)
        return std::nullopt;
    const std::string account = FieldUtf8(order.InvestorID);
    const std::string instrument = FieldUtf8(order.InstrumentID);
    int held = 0;
    // Lots on every matching position add up, a negative Position counting as 0.
    for (const size_t row : positionsByAccount.Find(account))
        if (Closes(order, positions[row]))
            held += std::max(0, positions[row].value("Position", 0));
    // Example: 2 long lots held and a sell of 3: 3 > 2, so the order is refused with
    // kForceCloseFailed and a message naming 3 asked and 2 held.
    if (order.VolumeTotalOriginal <= held)
        return std::nullopt;
    const std::string asked = std::to_string(order.VolumeTotalOriginal);
    Log("force close of " + instrument + " of " + account + " refused: " + asked + " asked, "
        + std::to_string(held) + " held");
    kuno::risk::RspInfo refusal;
    refusal.ID = kForceCloseFailed;
    Utf8ToGbk("合约" + instrument + "平仓" + asked + "手,超过持仓" + std::to_string(held) + "手,不能平仓",
              refusal.Msg);
    return refusal;
}

CTestMarketFront::Quote CTestScenario::State::MarketQuote(const std::string& instrument)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The front is read under the mutex, as MoveMarketFront replaces it under the same lock.
    return marketFront ? marketFront->LastQuote(instrument) : CTestMarketFront::Quote();
}

// Takes closed lots out of the position, scales its money to the lots left and returns what the
// close moved.
Closed CTestScenario::State::ClosePart(json& position, int closed, const std::string& offset, double orderPrice,
                                       const CTestMarketFront::Quote& quote) const
{
    const int held = position.value("Position", 0);
    const int left = held - closed;
    const auto known = instruments.find(position.value("InstrumentID", std::string()));
    const Instrument instrument = known == instruments.end() ? Instrument() : known->second;
    // The callers make sure held is positive, so the division is by at least one lot.
    const double costPerLot = position.value("PositionCost", 0.0) / held;
    const bool shortSide = position.value("PosiDirection", std::string()) == "3";
    // A sell closes a long, a buy a short. No price from the front nor the
    // order: where the market section starts the instrument, else the
    // position's cost.
    const auto market = marketPrices.find(position.value("InstrumentID", std::string()));
    // Example: PositionCost 20200 for 2 lots with multiple 10 gives a cost per lot of 10100 and a
    // price of 1010; with a tick of 0.2 it stays 1010 after rounding.
    double otherwise = market != marketPrices.end() ? market->second : costPerLot / instrument.multiple;
    if (market == marketPrices.end() && instrument.tick > 0)
        otherwise = std::round(otherwise / instrument.tick) * instrument.tick;
    Closed moved;
    // A short is closed by a buy, so shortSide is the buy flag.
    moved.price = TradePrice(shortSide, orderPrice, quote, otherwise);
    const double sign = shortSide ? -1 : 1;
    // Example: a long of cost 10100 per lot, 2 lots closed at 1015 with multiple 10: (10150 -
    // 10100) × 2 = 100. A short takes the opposite sign.
    moved.closeProfit = sign * (moved.price * instrument.multiple - costPerLot) * closed;
    moved.commission = commissionPerLot * closed;
    // Margin and position profit go in proportion: a UseMargin of 400 on 4 lots releases 100 for
    // one lot closed.
    moved.margin = position.value("UseMargin", 0.0) * closed / held;
    moved.positionProfit = position.value("PositionProfit", 0.0) * closed / held;
    // What is left keeps its money per lot.
    for (const char* key : kVolumeMoney)
        if (position.contains(key))
            position[key] = position.value(key, 0.0) * left / held;
    const int today = position.value("TodayPosition", 0);
    position["Position"] = left;
    // Example: 5 held, 2 of them today, 4 closed: with offset "3" (today's lots) today becomes
    // max(0, 2 - 4) = 0; otherwise the earlier lots go first, so today becomes min(2, 1) = 1.
    position["TodayPosition"] = offset == "3" ? std::max(0, today - closed) : std::min(today, left);
    // Lots all from before today read as history.
    if (position.contains("PositionDate"))
        position["PositionDate"] = position.value("TodayPosition", 0) > 0 ? "1" : "2";
    return moved;
}

// Books what a close or a fill moved to the account's first funds row and pushes it; without a
// funds row nothing is booked.
void CTestScenario::State::BookToFunds(const std::string& account, const Closed& closed, Pushed& pushes)
{
    const std::vector<size_t>& rows = fundsByAccount.Find(account);
    if (rows.empty()) {
        Log("funds of " + account + ": none to book the close to");
        return;
    }
    // Only the first row of the account is booked to.
    json& record = funds[rows.front()];
    AddTo(record, "CloseProfit", closed.closeProfit);
    AddTo(record, "Commission", closed.commission);
    AddTo(record, "CurrMargin", -closed.margin);
    AddTo(record, "PositionProfit", -closed.positionProfit);
    // The balance moves by what the close booked; the released margin
    // becomes available on top.
    AddTo(record, "Available", closed.closeProfit - closed.positionProfit - closed.commission + closed.margin);
    // Example: closeProfit 100, positionProfit 30, commission 6.4 and margin 100 raise Available
    // by 100 - 30 - 6.4 + 100 = 163.6; WithdrawQuota becomes 0.95 of the new Available, 0 when
    // that is negative.
    record["WithdrawQuota"] = std::max(record.value("Available", 0.0), 0.0) * kWithdrawableShare;
    // Worked out again from the booked row.
    record["NetValue"] = NetValue(record);
    pushes.emplace_back("TradingAccount", "onQryTradingAccount", record);
    Log("funds of " + account + ": close profit " + json(closed.closeProfit).dump() + ", commission "
        + json(closed.commission).dump());
}

// Replaces every ban of the account with a server ban (BanOpenType 0, detail 0); the broker comes
// from the account's record, if there is one.
void CTestScenario::State::BanByServer(const std::string& account, Pushed& pushes)
{
    const auto known = std::find_if(accounts.begin(), accounts.end(), [&](const json& item) {
        return item.value("AcctID", std::string()) == account;
    });
    // Time is in milliseconds since the epoch.
    json ban = {{"AcctID", account},
                {"BrokerID", known == accounts.end() ? std::string() : known->value("BrokerID", std::string())},
                {"BanOpenType", 0},
                {"opCode", 0},
                {"detail", 0},
                {"Time", static_cast<std::int64_t>(std::time(nullptr)) * 1000}};
    const auto sameRow = [&](const json& old) {
        return old.value("BanOpenType", 0) == ban.value("BanOpenType", 0) && old.value("detail", 0) == ban.value("detail", 0);
    };
    // Every old row of the account goes. A row of another type or detail is pushed as removed; a
    // row of the same kind is not, as the new ban overwrites it.
    for (auto old = bans.begin(); old != bans.end();) {
        if (old->value("AcctID", std::string()) != account) {
            ++old;
            continue;
        }
        // The panel keeps a row per account, type and rule: the new ban
        // overwrites a row of its own kind, any other is taken away.
        if (!sameRow(*old)) {
            json removal = *old;
            removal["opCode"] = 2;
            pushes.emplace_back("BanOpenInfo", "onQryBanOpen", removal);
        }
        old = bans.erase(old);
    }
    // The new ban is pushed after the removals.
    bans.push_back(ban);
    pushes.emplace_back("BanOpenInfo", "onQryBanOpen", ban);
    Log("server ban on " + account);
}

// Walks the ParentAcctID links down from the account. Example: A parents B and B parents C gives
// A, B, C.
std::vector<std::string> CTestScenario::State::Subtree(const std::string& account) const
{
    std::vector<std::string> found{account};
    // Breadth first; an id seen once is not taken again, so a loop ends.
    for (size_t next = 0; next < found.size(); ++next)
        for (const json& item : accounts)
            if (item.value("ParentAcctID", std::string()) == found[next]) {
                const std::string child = item.value("AcctID", std::string());
                if (std::find(found.begin(), found.end(), child) == found.end())
                    found.push_back(child);
            }
    // Each step scans every account, so the cost grows with the number of accounts times the
    // subtree's size.
    return found;
}

// Keeps the rows of the asked accounts within the asked range.
std::string CTestScenario::State::HistoryAnswer(int bzNo, const std::string& answer,
                                                const kuno::risk::ReqBZDataInfo& asked) const
{
    json rows = json::parse(answer, nullptr, false);
    const json range = json::parse(kuno::risk::GbkToUtf8(asked.jsonData), nullptr, false);
    // An answer or a range that does not parse leaves the answer as it is.
    if (rows.is_discarded() || !range.is_object())
        return answer;
    const std::optional<std::string> begin = RangeEnd(range, "begin");
    const std::optional<std::string> end = RangeEnd(range, "end");
    // A bound that is not a text drops every row, and the answer's shape stays.
    if (!begin || !end)
        Log("history ask " + std::to_string(bzNo) + " answered empty: \"begin\" or \"end\" is no text in "
            + range.dump());
    const std::string account = kuno::risk::GbkToUtf8(asked.account);
    // A settlement statement is the asked account's own, for its one day;
    // the other histories take in the account's subtree over the range.
    const std::vector<std::string> owners =
        bzNo == kSettlementStatement ? std::vector<std::string>{account} : Subtree(account);
    // A statement is the account's own; the other histories take in the account's subtree.
    const auto wanted = [&](const json& row) {
        if (!begin || !end)
            return false;
        // A value that is not an object is kept.
        if (!row.is_object())
            return true;
        const std::string owner = RowAccount(row);
        // A row naming no account is kept; a row naming one must belong to the owners.
        if ((row.contains("InvestorID") || row.contains("AccountID"))
            && std::find(owners.begin(), owners.end(), owner) == owners.end())
            return false;
        // A row without a time is kept.
        const std::optional<std::string> when = RowTime(row);
        return !when || WithinRange(*when, *begin, *end);
    };
    const auto keep = [&](json& list) {
        json kept = json::array();
        for (const json& row : list)
            if (wanted(row))
                kept.push_back(row);
        list = std::move(kept);
    };
    // A list, or an object whose list sections are each cut; other values are left.
    if (rows.is_array())
        keep(rows);
    else if (rows.is_object())
        for (auto& [section, list] : rows.items())
            if (list.is_array())
                keep(list);
    // Written again, so the text's spacing can differ from the scenario's.
    return rows.dump();
}

// Moves the dates when datedToRun is set and builds the trade and transfer ledgers when
// statementsFromLedger is set; a history text is rewritten only when its dates moved.
void CTestScenario::State::PrepareHistory()
{
    std::optional<DayShift> shift;
    long now = 0;
    if (datedToRun) {
        // The scenario's last settled day is its latest settlement line's.
        std::string last;
        // The latest TradingDay by text comparison, which orders days of the same form.
        for (const json& line : settlements)
            last = std::max(last, line.value("TradingDay", std::string()));
        long from = 0;
        // Both days must parse; otherwise nothing moves, and the orders' times below are still
        // scaled.
        if (DayOf(last, from) && DayOf(today, now)) {
            shift.emplace(from, now);
            // Settlement rows are indexed by account, not date, so the index stays valid.
            for (json& line : settlements)
                shift->Apply(line);
            Log("dates moved: " + last + " is now " + DayText(shift->LastSettled()) + ", today " + today);
        } else {
            Log("dates not moved: no settled day or no day to play");
        }
        // The orders are today's.
        for (json& order : orders)
            if (order.contains("InsertTime") && order["InsertTime"].is_string())
                order["InsertTime"] = BeforeStart(order["InsertTime"].get<std::string>());
    }
    // Today's rows, at any depth of a history answer.
    const std::function<void(json&)> placeToday = [&](json& value) {
        // Nested values are placed first, then the value itself when its RowTime falls on today.
        if (value.is_array() || value.is_object())
            for (json& item : value)
                placeToday(item);
        // now is the day played when the dates moved, so rows the shift mapped onto today are the
        // ones placed.
        const std::optional<std::string> when = value.is_object() ? RowTime(value) : std::nullopt;
        long day = 0;
        if (!when || !DayOf(*when, day) || day != now)
            return;
        if (value.contains("TradeTime") && value["TradeTime"].is_string())
            value["TradeTime"] = BeforeStart(value["TradeTime"].get<std::string>());
        // Example: in the dashed form with "T" at index 10, the first 11 characters are the date
        // and separator, the next 8 the time, and the rest is kept.
        if (value.contains("InsertDT") && value["InsertDT"].is_string()) {
            const std::string inserted = value["InsertDT"].get<std::string>();
            // "2026-12-14T08:00:00": the date, a separator, the time.
            if (inserted.size() >= 19)
                value["InsertDT"] = inserted.substr(0, 11) + BeforeStart(inserted.substr(11, 8)) + inserted.substr(19);
        }
    };
    // Each row written once, for its account's ledger and, joined, for the
    // whole list (the same text as the list written at once).
    const auto index = [](const json& rows, Ledger& ledger) {
        // Each row is written once, joined into the list text and kept in its account's ledger.
        ledger.clear();
        std::string list = "[";
        for (const json& row : rows) {
            std::string written = row.dump();
            if (list.size() > 1)
                list += ',';
            list += written;
            // Rows are grouped by RowAccount; a row naming no account goes under the empty text.
            if (row.is_object())
                ledger[RowAccount(row)].push_back(
                    {row.value("TradingDay", std::string()), row.value("TradeTime", std::string()), std::move(written)});
        }
        // Sorted by day and time; stable_sort keeps the list's order for rows of the same time.
        for (auto& [account, made] : ledger)
            std::stable_sort(made.begin(), made.end(), [](const LedgerRow& a, const LedgerRow& b) {
                return std::tie(a.day, a.time) < std::tie(b.day, b.time);
            });
        return list + "]";
    };
    // Only the trade and transfer histories, and only for statements worked out from the ledgers.
    const auto indexed = [&](int number) {
        return statementsFromLedger && (number == kTradeHistory || number == kTransferHistory);
    };
    // Each history is read once, and written again only when its dates moved.
    for (auto& [number, text] : history) {
        // A history that neither moves nor is indexed keeps its text as given.
        if (!shift && !indexed(number))
            continue;
        json rows = json::parse(text, nullptr, false);
        if (rows.is_discarded())
            continue;
        if (shift) {
            shift->Apply(rows);
            placeToday(rows);
        }
        if (indexed(number) && rows.is_array()) {
            std::string list = index(rows, number == kTradeHistory ? tradesOf : transfersOf);
            // The joined list has the same text as rows.dump(), so it replaces the history only
            // when the dates moved.
            if (shift)
                text = std::move(list);
        } else if (shift) {
            text = rows.dump();
        }
    }
}

// Scales a time of day into the part of the day before the start.
std::string CTestScenario::State::BeforeStart(const std::string& time) const
{
    const long seconds = SecondsOf(time);
    if (seconds < 0)
        return time;
    // Example: start at 12:00:00 (43200) and a row at 16:00:00 (57600): 57600 × 43200 / 86400 =
    // 28800, "08:00:00". A time SecondsOf cannot read is kept.
    return TimeText(seconds * startSeconds / 86400);
}

// Builds the account's statement of one day from its settlement line, the transfers of the day and
// the lots held after the trades up to the day.
std::string CTestScenario::State::LedgerStatement(const std::string& account, const std::string& day) const
{
    json statement = {{"Settlement", json::array()},   {"TransTrading", json::array()}, {"TradRecord", json::array()},
                      {"InvPstDetail", json::array()}, {"InvPst", json::array()}};
    const json* line = nullptr;
    // The last line of that day wins.
    for (const size_t row : settlementsByAccount.Find(account))
        if (settlements[row].value("TradingDay", std::string()) == day)
            line = &settlements[row];
    // A day without a settlement line (today, a weekend) has no statement.
    if (!line)
        return statement.dump();
    // The account's own rows, from its ledgers: a desk asks every
    // account's statement, and a scan of every trade each time would make
    // the first ask of a large desk wait.
    const auto rowsOf = [&](const Ledger& ledger) -> const std::vector<LedgerRow>& {
        // An account without ledger rows gets an empty list without allocating.
        static const std::vector<LedgerRow> none;
        const auto found = ledger.find(account);
        return found == ledger.end() ? none : found->second;
    };

    double deposit = 0;
    double withdraw = 0;
    // Example: a TradeAmount of -500 adds 500 to the withdrawals, one of 800 adds 800 to the
    // deposits; each transfer is also listed.
    for (const LedgerRow& row : rowsOf(transfersOf))
        if (row.day == day) {
            const json transfer = json::parse(row.text);
            const double amount = transfer.value("TradeAmount", 0.0);
            (amount < 0 ? withdraw : deposit) += std::fabs(amount);
            statement["TransTrading"].push_back(transfer);
        }
    // A figure the settlement line lacks reads 0.
    const auto figure = [&](const char* key) { return line->value(key, 0.0); };
    // Money as a fraction everywhere, so the report shows it with its decimals.
    statement["Settlement"].push_back({{"InvestorID", account},
                                       {"TradingDay", day},
                                       {"PreBalance", figure("PreBalance")},
                                       {"Balance", figure("Balance")},
                                       {"Available", figure("Available")},
                                       {"WithdrawQuota", figure("WithdrawQuota")},
                                       {"WithdrawCredit", 0.0},
                                       {"WithdrawCust", figure("WithdrawQuota")},
                                       {"Deposit", deposit},
                                       {"Withdraw", withdraw},
                                       {"CloseProfit", figure("CloseProfit")},
                                       {"PositionProfit", figure("PositionProfit")},
                                       {"Commission", figure("Commission")},
                                       {"DynamicProfit", figure("Equity")},
                                       {"PreMargin", figure("CurrMargin")}});

    // The lots held at the day's settlement, from the account's trades up to
    // the day in the order they were made: an open adds a lot; a close of
    // the day's lots (平今) takes the day's lots, any other close the
    // earlier lots first, the oldest first.
    struct Lot
    {
        // The day the lot was opened, compared as text with the trading day.
        std::string opened;
        double price = 0;
        int volume = 0;
        // The open's commission divided by its volume.
        double commission = 0; // a lot
    };
    // Keyed by instrument and side ("2" long, "3" short).
    std::map<std::pair<std::string, std::string>, std::vector<Lot>> held; // (instrument, side)
    for (const LedgerRow& row : rowsOf(tradesOf)) {
        // Trades after the day do not count.
        if (row.day > day)
            continue;
        const json trade = json::parse(row.text);
        const std::string traded = row.day;
        const std::string offset = trade.value("OffsetFlag", std::string());
        const bool buy = trade.value("Direction", std::string()) == "0";
        const int volume = trade.value("Volume", 0);
        // Only the day's own trades are listed.
        if (traded == day)
            statement["TradRecord"].push_back(trade);
        if (volume <= 0)
            continue;
        // A buy opens a long or closes a short.
        const bool opens = offset == "0";
        // An open buy or a closing sell acts on the long side; an open sell or a closing buy on
        // the short.
        std::vector<Lot>& lots = held[{trade.value("InstrumentID", std::string()), buy == opens ? "2" : "3"}];
        if (opens) {
            lots.push_back({traded, trade.value("Price", 0.0), volume, trade.value("Commission", 0.0) / volume});
            continue;
        }
        int left = volume;
        // The first pass takes lots opened before the trade's day (not for offset "3"), the second
        // lots of the same day, each in ledger order. Example: lots of 2 from an earlier day and 3
        // from the trade's day, closing 4 with "1": 2 then 2 go, 1 is left; with "3", 3 go and 1
        // lot is logged as more than held.
        for (const bool earlier : {true, false}) {
            if (earlier && offset == "3")
                continue;
            for (Lot& lot : lots) {
                if ((lot.opened < traded) != earlier)
                    continue;
                const int taken = std::min(left, lot.volume);
                lot.volume -= taken;
                left -= taken;
            }
        }
        if (left > 0)
            Log("statement of " + account + " on " + day + ": a close of " + std::to_string(left) + " lots more than held");
        // Emptied lots are taken away.
        lots.erase(std::remove_if(lots.begin(), lots.end(), [](const Lot& lot) { return lot.volume == 0; }),
                   lots.end());
    }

    // Each side with lots left gives detail rows and one position row.
    for (const auto& [position, lots] : held) {
        if (lots.empty())
            continue;
        const auto& [id, side] = position;
        const auto known = instruments.find(id);
        const Instrument instrument = known == instruments.end() ? Instrument() : known->second;
        const auto market = marketPrices.find(id);
        // At the market section's start price, else at the first lot's open price.
        const double price = market != marketPrices.end() ? market->second : lots.front().price;
        const double ratio = side == "2" ? instrument.longMargin : instrument.shortMargin;
        int today = 0;
        int volume = 0;
        double cost = 0;
        double commission = 0;
        for (const Lot& lot : lots) {
            // Example: price 100, 2 lots, multiple 10, ratio 0.1: margin 200, exchange margin 180.
            const double margin = price * lot.volume * instrument.multiple * ratio;
            statement["InvPstDetail"].push_back({{"InstrumentID", id},
                                                 {"BrokerID", line->value("BrokerID", std::string())},
                                                 {"InvestorID", account},
                                                 {"HedgeFlag", "1"},
                                                 {"Direction", side == "2" ? "0" : "1"},
                                                 {"OpenDate", lot.opened},
                                                 {"Volume", lot.volume},
                                                 {"OpenPrice", lot.price},
                                                 {"TradingDay", day},
                                                 {"ExchangeID", instrument.exchange},
                                                 {"Margin", margin},
                                                 {"ExchMargin", margin * 0.9},
                                                 {"LastSettlementPrice", price},
                                                 {"SettlementPrice", price}});
            volume += lot.volume;
            cost += lot.price * lot.volume * instrument.multiple;
            // Only lots opened on the day count as today's and bring their commission.
            if (lot.opened == day) {
                today += lot.volume;
                commission += lot.commission * lot.volume;
            }
        }
        const double value = price * volume * instrument.multiple;
        // The position's profit is value less cost, with the sign turned for a short.
        statement["InvPst"].push_back({{"InstrumentID", id},
                                       {"BrokerID", line->value("BrokerID", std::string())},
                                       {"InvestorID", account},
                                       {"PosiDirection", side},
                                       {"HedgeFlag", "1"},
                                       // 历史持仓 when every lot is from an earlier day.
                                       {"PositionDate", today > 0 ? "1" : "2"},
                                       {"Position", volume},
                                       {"TodayPosition", today},
                                       {"YdPosition", volume - today},
                                       {"TradingDay", day},
                                       {"OpenCost", cost},
                                       {"PositionCost", cost},
                                       {"PositionProfit", (side == "2" ? 1 : -1) * (value - cost)},
                                       {"UseMargin", value * ratio},
                                       {"Commission", commission},
                                       {"PreSettlementPrice", price},
                                       {"SettlementPrice", price}});
    }
    return statement.dump();
}

// Starts a new market front from the same section on a new port and points the market answer at
// it; the old front is destroyed as the function returns.
void CTestScenario::MoveMarketFront()
{
    // Without a market section or a front nothing moves.
    if (m_Market.is_null() || !m_MarketFront)
        return;
    CTestMarketScenario market;
    std::string error;
    market.Load(m_Market, error);
    // Port 0, so the new front gets an address of its own.
    auto moved = std::make_unique<CTestMarketFront>(0, m_MarketLifetime);
    market.Play(*moved);
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        // Only the answer the scenario added itself is pointed at the new front.
        if (m_State->marketAnswer >= 0)
            m_State->answers[static_cast<std::size_t>(m_State->marketAnswer)].fields["IPPort"] = moved->Address();
        m_State->marketFront = moved.get();
        if (m_State->log)
            m_State->log("market front moved to " + moved->Address());
    }
    // The old front goes last: its links drop once the answer is ready.
    m_MarketFront.swap(moved);
}

// Plays State::due in time order until the scenario stops; the mutex is held except while a drop,
// a fill or a push is carried out.
void CTestScenario::RunPushes()
{
    State& state = *m_State;
    std::unique_lock<std::mutex> lock(state.mutex);
    // A due entry wakes the loop through notify when it is added.
    while (!state.stop) {
        if (state.due.empty()) {
            state.changed.wait(lock);
            continue;
        }
        // The earliest entry, by a scan, since due is unsorted.
        const auto next = std::min_element(state.due.begin(), state.due.end(),
                                           [](const State::Due& a, const State::Due& b) { return a.at < b.at; });
        if (std::chrono::steady_clock::now() < next->at) {
            // An earlier entry or the stop flag wakes the wait before its time.
            state.changed.wait_until(lock, next->at);
            continue;
        }
        // Copied and erased before the lock is released, so no other pass takes it again.
        State::Due due = *next;
        state.due.erase(next);
        lock.unlock();
        if (due.kind == State::Due::DropStart) {
            const Drop& drop = state.drops[due.item];
            state.Log("drop of every link for " + std::to_string(drop.down.count()) + " ms");
            // Called without the mutex: Suspend waits for the server thread, which may be inside
            // AnswerLogin waiting for this mutex.
            m_Server->Suspend();
            if (drop.moveMarket)
                MoveMarketFront();
            lock.lock();
            // The end is counted from when the suspend finished.
            state.due.push_back({State::Due::DropEnd, std::chrono::steady_clock::now() + drop.down, 0,
                                 std::string(), due.item, 1});
            continue;
        }
        if (due.kind == State::Due::DropEnd) {
            m_Server->Resume();
            state.Log("links accepted again");
            lock.lock();
            continue;
        }
        // A fill is applied once and its records pushed to every connection with an open session.
        if (due.kind == State::Due::FillDue) {
            // Booked once, then told to every session open now.
            State::Pushed pushed;
            {
                // dataMutex without mutex, the order the answers take them in.
                std::lock_guard<std::mutex> applying(state.dataMutex);
                state.ApplyFill(state.fills[due.item], pushed);
            }
            lock.lock();
            // Copied so the pushes go out without the lock.
            const std::map<int, std::string> sessions = state.sessionOn;
            lock.unlock();
            // A connection whose last login was refused has an empty session and gets nothing.
            for (const auto& [connection, session] : sessions) {
                if (session.empty())
                    continue;
                ServerReply frames;
                for (const auto& [record, type, fields] : pushed) {
                    std::string frame;
                    std::string error;
                    if (BuildFrame(record, fields, type, 0, session, frame, error))
                        frames.push_back(CTestRiskServer::Send(frame));
                    else
                        state.Log("push " + type + " not built: " + error);
                }
                if (!frames.empty())
                    m_Server->PushTo(connection, frames);
            }
            lock.lock();
            continue;
        }
        // A push entry: sent under its session, then scheduled again while sendings are left.
        const Push& push = state.pushes[due.item];
        std::string frame;
        std::string error;
        const bool built = BuildFrame(push.record, push.fields, push.type, 0, due.session, frame, error);
        // PushTo returns false for a closed connection, and the push is then not scheduled again.
        const bool sent = built && m_Server->PushTo(due.connection, {CTestRiskServer::Send(frame)});
        state.Log("push " + push.type + " (" + push.record + ") to connection " + std::to_string(due.connection)
                  + (sent ? "" : built ? ": connection closed" : ": " + error));
        lock.lock();
        // A login while this one was on its way has ended its session.
        if (sent && --due.left > 0 && state.sessionOn[due.connection] == due.session) {
            // The next sending follows this one by everyMs.
            due.at += push.every;
            state.due.push_back(due);
        }
    }
}
