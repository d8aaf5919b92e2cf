#include "CTestScenario.h"

#include "CHuxProtocol.h"
#include "CWireSettings.h"
#include "IBaseFuns.h"
#include "Protobuf.pb.h"
#include "StringFuns.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <map>
#include <sstream>

using nlohmann::json;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// Texts of a scenario are UTF-8; on the wire they are GBK.
bool Utf8ToGbk(const std::string& utf8, std::string& gbk)
{
    gbk.clear();
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        gbk = utf8;
        return true;
    }
    const iconv_t converter = ::iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    bool ok = true;
    while (inLeft > 0 && ok) {
        char buffer[1024];
        char* out = buffer;
        size_t outLeft = sizeof(buffer);
        ok = ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) || errno == E2BIG;
        gbk.append(buffer, static_cast<size_t>(out - buffer));
    }
    ::iconv_close(converter);
    return ok;
}

bool Fill(Message& message, const json& fields, const std::string& where, std::string& error);

// Sets (or, for a repeated field, adds) one value of the JSON type the field needs.
bool Store(Message& message, const FieldDescriptor* field, const json& value, const std::string& where,
           std::string& error)
{
    const auto* reflection = message.GetReflection();
    const bool add = field->is_repeated();
    const auto fail = [&](const char* wanted) {
        error = where + ": " + wanted + " expected";
        return false;
    };
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_ENUM:
        if (!value.is_number_integer())
            return fail("a whole number");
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
        return Fill(add ? *reflection->AddMessage(&message, field) : *reflection->MutableMessage(&message, field),
                    value, where, error);
    }
    return fail("a known kind of value");
}

bool Fill(Message& message, const json& fields, const std::string& where, std::string& error)
{
    if (!fields.is_object()) {
        error = where + ": an object of fields expected";
        return false;
    }
    const auto* descriptor = message.GetDescriptor();
    for (const auto& [name, value] : fields.items()) {
        const std::string at = where + "." + name;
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
    kuno::risk::CHuxProtocol codec;
    kuno::risk::Header probe;
    std::string unused;
    codec.EncodeMessage(Record(), probe, unused);
    const std::string& key = kuno::risk::CWireSettings::Instance().m_ProtocolKey;
    kuno::risk::Header header;
    header.DataTime = "scenario";
    header.SSL = probe.SSL;
    const std::string plain = message.SerializeAsString();
    const std::string body = header.SSL ? g_PIBaseFuns->EncodeAES(plain, key) : plain;
    header.Sign = g_PIBaseFuns->GetMD5(g_PIBaseFuns->EncodeAES(header.Session + header.DataTime + body, key));
    return codec.DecodeMessage(record, header, body);
}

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
    static std::map<std::string, CTestScenario::RecordBuilder> records = [] {
        std::map<std::string, CTestScenario::RecordBuilder> known;
#define TOLLEN_SCENARIO_RECORD(name) known[#name] = MessageRecord<MyPB::name, kuno::risk::name>();
        TOLLEN_MESSAGE_RECORDS(TOLLEN_SCENARIO_RECORD)
#undef TOLLEN_SCENARIO_RECORD
        return known;
    }();
    return records;
}

std::mutex& RecordsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Reads an optional key of an object with the JSON type the reader wants.
template <class T>
bool Optional(const json& object, const char* key, T& out, const std::string& where, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    try {
        out = found->get<T>();
        return true;
    } catch (const json::exception&) {
        error = where + "." + key + ": wrong kind of value";
        return false;
    }
}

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
            error = where + (where.empty() ? "" : ".") + name + ": unknown key";
            return false;
        }
    }
    return true;
}

} // namespace

// Everything the login answers and the pushes use; shared with the login
// script the server keeps.
struct CTestScenario::State
{
    std::string sessionPrefix = "session";
    std::vector<User> users;
    kuno::risk::RspInfo loginError;
    std::vector<Push> pushes;
    std::function<void(const std::string&)> log;

    std::mutex mutex;
    std::condition_variable changed;
    struct Due
    {
        std::chrono::steady_clock::time_point at;
        int connection = 0;
        std::string session;
        size_t push = 0;
        int left = 0;
    };
    std::vector<Due> due;
    int sessions = 0;
    bool stop = false;

    ServerReply AnswerLogin(const ReceivedRequest& request);
    void Log(const std::string& line) const
    {
        if (log)
            log(line);
    }
};

CTestScenario::CTestScenario() : m_State(std::make_shared<State>())
{
    m_State->loginError.ID = 1;
    Utf8ToGbk("用户名或密码错误", m_State->loginError.Msg);
}

CTestScenario::~CTestScenario()
{
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->stop = true;
        m_State->changed.notify_all();
    }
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

void CTestScenario::SetLog(std::function<void(const std::string&)> log)
{
    m_State->log = std::move(log);
}

void CTestScenario::AddRecord(const std::string& name, RecordBuilder builder)
{
    std::lock_guard<std::mutex> lock(RecordsMutex());
    Records()[name] = std::move(builder);
}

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
        builder = found->second;
    }
    return builder(fields, requestType, requestID, session, frame, error);
}

bool CTestScenario::LoadFile(const std::string& path, std::string& error)
{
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
    const json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded()) {
        error = "not JSON";
        return false;
    }
    if (!OnlyKeys(root, {"session", "users", "loginError", "pushes"}, "", error))
        return false;
    std::string prefix = "session";
    if (!Optional(root, "session", prefix, "", error))
        return false;

    std::vector<User> users;
    const json noList = json::array();
    const json& userList = root.contains("users") ? root["users"] : noList;
    if (!userList.is_array()) {
        error = "users: a list expected";
        return false;
    }
    for (size_t i = 0; i < userList.size(); ++i) {
        const std::string where = "users[" + std::to_string(i) + "]";
        const json& item = userList[i];
        User user;
        if (!OnlyKeys(item, {"user", "password", "result"}, where, error)
            || !Optional(item, "user", user.name, where, error)
            || !Optional(item, "password", user.password, where, error)
            || !Optional(item, "result", user.result, where, error))
            return false;
        if (user.name.empty()) {
            error = where + ".user: a name expected";
            return false;
        }
        std::string trial;
        if (!BuildFrame("LoginResult", user.result, "reqLoginKunoRiskServ", 0, "", trial, error)) {
            error = where + ".result: " + error;
            return false;
        }
        users.push_back(std::move(user));
    }

    kuno::risk::RspInfo loginError = m_State->loginError;
    if (root.contains("loginError")) {
        const json& item = root["loginError"];
        std::string message;
        if (!OnlyKeys(item, {"ID", "Msg"}, "loginError", error)
            || !Optional(item, "ID", loginError.ID, "loginError", error)
            || !Optional(item, "Msg", message, "loginError", error))
            return false;
        if (item.contains("Msg") && !Utf8ToGbk(message, loginError.Msg)) {
            error = "loginError.Msg: a character that GBK cannot carry";
            return false;
        }
    }

    std::vector<Push> pushes;
    const json& pushList = root.contains("pushes") ? root["pushes"] : noList;
    if (!pushList.is_array()) {
        error = "pushes: a list expected";
        return false;
    }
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
        pushes.push_back(std::move(push));
    }

    m_State->sessionPrefix = prefix;
    m_State->users = std::move(users);
    m_State->loginError = loginError;
    m_State->pushes = std::move(pushes);
    return true;
}

void CTestScenario::Play(CTestRiskServer& server)
{
    m_Server = &server;
    const std::shared_ptr<State> state = m_State;
    server.On("reqLoginKunoRiskServ", [state](const ReceivedRequest& request) { return state->AnswerLogin(request); });
    m_Thread = std::thread([this] { RunPushes(); });
}

ServerReply CTestScenario::State::AnswerLogin(const ReceivedRequest& request)
{
    kuno::risk::Login login;
    const bool decoded = request.Decode(login);
    // The wire carries GBK; the scenario's texts are UTF-8.
    const std::string name = kuno::risk::GbkToUtf8(login.UserName);
    const std::string password = kuno::risk::GbkToUtf8(login.PassWord);
    const auto user = std::find_if(users.begin(), users.end(), [&](const User& candidate) {
        return decoded && candidate.name == name && candidate.password == password;
    });
    const std::string who = "login of \"" + name + "\" on connection " + std::to_string(request.Connection);
    if (user == users.end()) {
        Log(who + " refused");
        return {CTestRiskServer::Frame("reqLoginKunoRiskServ", loginError, request.Header.RequestID,
                                       request.Header.Session)};
    }
    std::string session;
    {
        std::lock_guard<std::mutex> lock(mutex);
        session = sessionPrefix + "-" + std::to_string(++sessions);
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < pushes.size(); ++i)
            due.push_back({now + pushes[i].after, request.Connection, session, i, pushes[i].times});
        changed.notify_all();
    }
    json fields = user->result;
    if (!fields.contains("UserLoginName"))
        fields["UserLoginName"] = user->name;
    std::string frame;
    std::string error;
    BuildFrame("LoginResult", fields, "reqLoginKunoRiskServ", request.Header.RequestID, session, frame, error);
    Log(who + " accepted, session " + session);
    return {CTestRiskServer::Send(frame)};
}

void CTestScenario::RunPushes()
{
    State& state = *m_State;
    std::unique_lock<std::mutex> lock(state.mutex);
    while (!state.stop) {
        if (state.due.empty()) {
            state.changed.wait(lock);
            continue;
        }
        const auto next = std::min_element(state.due.begin(), state.due.end(),
                                           [](const State::Due& a, const State::Due& b) { return a.at < b.at; });
        if (std::chrono::steady_clock::now() < next->at) {
            state.changed.wait_until(lock, next->at);
            continue;
        }
        State::Due due = *next;
        state.due.erase(next);
        lock.unlock();
        const Push& push = state.pushes[due.push];
        std::string frame;
        std::string error;
        const bool built = BuildFrame(push.record, push.fields, push.type, 0, due.session, frame, error);
        const bool sent = built && m_Server->PushTo(due.connection, {CTestRiskServer::Send(frame)});
        state.Log("push " + push.type + " (" + push.record + ") to connection " + std::to_string(due.connection)
                  + (sent ? "" : built ? ": connection closed" : ": " + error));
        lock.lock();
        if (sent && --due.left > 0) {
            due.at += push.every;
            state.due.push_back(due);
        }
    }
}
