#pragma once
// What the test risk server plays, read from a JSON file:
//
//   {
//     "session": "demo",                  // start of the session ids handed out at login
//     "users": [
//       {"user": "risk01", "password": "pw01",
//        "result": {"UserID": 7, "RoleID": 1}}        // LoginResult fields (optional)
//     ],
//     "loginError": {"ID": 1, "Msg": "用户名或密码错误"},  // answer to a wrong user or password
//     "pushes": [
//       {"afterMs": 1000, "everyMs": 5000, "times": 3,
//        "type": "onSubscribeRiskInfo", "record": "RiskInfo",
//        "fields": {"AccountID": "100001", "RiskMsg": "保证金不足"}}
//     ]
//   }
//
// Every key is optional. A login ("reqLoginKunoRiskServ") whose user and
// password match an entry is answered with a LoginResult (UserLoginName is
// the user unless "result" says otherwise) under a new session; any other
// login gets the "loginError" entry. Each push goes to every connection that
// logged in, "afterMs" after its login, then every "everyMs" until it has been
// sent "times" times (default 1). "record" names the record type; "fields"
// holds its fields by their names, texts in UTF-8 (they travel in GBK).
//
// Records made of a protocol message (RspInfo, RiskInfo, RiskAcctInfo, ...)
// are known from the start; other records (the raw ones) are added with
// AddRecord. A key the loader does not know is an error, so a misspelt
// section never goes unnoticed.

#include "CTestRiskServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTestScenario final
{
public:
    // Builds the frame of a record from its fields; false with a reason when
    // the fields do not fit the record.
    using RecordBuilder = std::function<bool(const nlohmann::json& fields, const std::string& requestType,
                                             int requestID, const std::string& session, std::string& frame,
                                             std::string& error)>;

    struct User
    {
        std::string name;
        std::string password;
        nlohmann::json result = nlohmann::json::object();
    };
    struct Push
    {
        std::chrono::milliseconds after{0};
        std::chrono::milliseconds every{0};
        int times = 1;
        std::string type;
        std::string record;
        nlohmann::json fields = nlohmann::json::object();
    };

    CTestScenario();
    // Stops the pushes. The login answers stay with the server (they hold
    // their own data), so the scenario may go first; the server it plays on
    // must not go before it.
    ~CTestScenario();
    CTestScenario(const CTestScenario&) = delete;
    CTestScenario& operator=(const CTestScenario&) = delete;

    // False with a reason ("users[1].password: ...") when the text is not a
    // scenario; the scenario is then left as it was.
    bool Load(const std::string& jsonText, std::string& error);
    bool LoadFile(const std::string& path, std::string& error);

    // Answers logins and sends the timed pushes on the server. Load first.
    void Play(CTestRiskServer& server);

    const std::vector<User>& Users() const;
    const std::vector<Push>& Pushes() const;

    // The frame of a record named in a scenario.
    static bool BuildFrame(const std::string& record, const nlohmann::json& fields, const std::string& requestType,
                           int requestID, const std::string& session, std::string& frame, std::string& error);
    static void AddRecord(const std::string& name, RecordBuilder builder);

    // Receives a line for each login answered and each push sent (UTF-8).
    void SetLog(std::function<void(const std::string&)> log);

private:
    struct State;

    void RunPushes();

    std::shared_ptr<State> m_State;
    CTestRiskServer* m_Server = nullptr;
    std::thread m_Thread;
};
