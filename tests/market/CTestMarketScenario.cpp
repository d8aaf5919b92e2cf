/*
 * Reads a scenario for the test market front from JSON text or a parsed document, checking every
 * key and value and naming the place of the first fault, then plays it onto a front. Load fills a
 * fresh scenario through the helpers of the unnamed namespace and moves it into this object only
 * once everything has passed, so a failed load leaves the old scenario as it was. Play gives the
 * front its login rules, unconfirmed ids and price settings before it starts the stream, so that
 * stream already uses them. StartPrice answers from the same data without a front.
 */
#include "CTestMarketScenario.h"

#include "Utf8ToGbk.h"

#include <algorithm>

using nlohmann::json;

namespace {

// Checks that an object holds only the keys named.
bool OnlyKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where,
              std::string& error)
{
    // A value that is not an object fails with its place, or with "scenario" at the top level
    // where `where` is empty; "[]" gives "scenario: object expected".
    if (!object.is_object()) {
        error = (where.empty() ? std::string("scenario") : where) + ": object expected";
        return false;
    }
    for (const auto& item : object.items()) {
        // The first key that is not among `keys` fails, its path prefixed by `where` and a dot
        // except at the top level, e.g. "stream.rate: unknown key" or "login: unknown key".
        if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return item.key() == key; })) {
            error = (where.empty() ? "" : where + ".") + item.key() + ": unknown key";
            return false;
        }
    }
    return true;
}

// An optional text key: a missing key leaves `out` as it was and succeeds. A present one must be a
// string that Utf8ToGbk accepts, else it fails with "where.key: text expected", e.g.
// "credentials.user" for a user of 7.
bool Text(const json& object, const char* key, const std::string& where, std::string& out, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_string() || !Utf8ToGbk(found->get<std::string>(), out)) {
        error = where + "." + key + ": text expected";
        return false;
    }
    return true;
}

// Reads an array of strings into `out`, clearing it first; a non-array and a non-string element
// fail with the same message. Unlike Text, the strings are stored as they come, without Utf8ToGbk.
bool Texts(const json& value, const std::string& where, std::vector<std::string>& out, std::string& error)
{
    if (!value.is_array()) {
        error = where + ": array of texts expected";
        return false;
    }
    out.clear();
    for (const json& item : value) {
        if (!item.is_string()) {
            error = where + ": array of texts expected";
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

// An optional number: a missing key leaves `out` at its default (perSecond 1, basePrice 100, step
// 1) and succeeds; integers and fractions are both read as double.
bool Number(const json& object, const char* key, const std::string& where, double& out, std::string& error)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_number()) {
        error = where + "." + key + ": number expected";
        return false;
    }
    out = found->get<double>();
    return true;
}

// "prices": {"rb2505": {"base": 3450, "step": 1}, ...}
bool Walks(const json& prices, std::map<std::string, CTestMarketFront::PriceWalk>& out, std::string& error)
{
    if (!prices.is_object()) {
        error = "stream.prices: object expected";
        return false;
    }
    for (const auto& item : prices.items()) {
        const std::string where = "stream.prices." + item.key();
        // Each walk starts from PriceWalk's defaults (base 0, step 1), so a walk naming only
        // "step" starts at 0.
        CTestMarketFront::PriceWalk walk;
        if (!OnlyKeys(item.value(), {"base", "step"}, where, error) || !Number(item.value(), "base", where, walk.base, error)
            || !Number(item.value(), "step", where, walk.step, error))
            return false;
        // `out` is not cleared first; in Load it is a fresh scenario's empty map.
        out[item.key()] = walk;
    }
    return true;
}

// "ticks": {"cu2503": 10, ...}
bool Ticks(const json& ticks, std::map<std::string, double>& out, std::string& error)
{
    if (!ticks.is_object()) {
        error = "stream.ticks: object expected";
        return false;
    }
    for (const auto& item : ticks.items()) {
        // A price tick of 0 or below fails, e.g. {"cu2503": 0}; limits and quotes are later put on
        // this tick.
        if (!item.value().is_number() || !(item.value().get<double>() > 0)) {
            error = "stream.ticks." + item.key() + ": a number above 0 expected";
            return false;
        }
        out[item.key()] = item.value().get<double>();
    }
    return true;
}

// "noPrices": {"IF2512": "absent", "ag2512": "zero"}, of streamed instruments.
bool NoPrices(const json& ids, const std::vector<std::string>& streamed,
              std::map<std::string, CTestMarketFront::NoPrices>& out, std::string& error)
{
    if (!ids.is_object()) {
        error = "stream.noPrices: object expected";
        return false;
    }
    for (const auto& item : ids.items()) {
        const std::string where = "stream.noPrices." + item.key();
        // A value that is not a string becomes an empty text, so it fails with the same "absent or
        // zero expected" as an unknown word.
        const std::string how = item.value().is_string() ? item.value().get<std::string>() : std::string();
        if (how != "absent" && how != "zero") {
            error = where + ": absent or zero expected";
            return false;
        }
        // Checked against the instruments read so far, so "noPrices" relies on Load reading
        // "instruments" before it; an id the stream does not name fails.
        if (std::find(streamed.begin(), streamed.end(), item.key()) == streamed.end()) {
            error = where + ": not among stream.instruments";
            return false;
        }
        out[item.key()] = how == "absent" ? CTestMarketFront::NoPrices::Absent : CTestMarketFront::NoPrices::Zero;
    }
    return true;
}

} // namespace

bool CTestMarketScenario::LoadText(const std::string& jsonText, std::string& error)
{
    // Parses without throwing: malformed text yields a discarded value, reported as "not JSON".
    const json scenario = json::parse(jsonText, nullptr, false);
    if (scenario.is_discarded()) {
        error = "not JSON";
        return false;
    }
    return Load(scenario, error);
}

bool CTestMarketScenario::Load(const json& scenario, std::string& error)
{
    // Every setting goes into this fresh scenario; only the move at the end replaces the current
    // one.
    CTestMarketScenario loaded;
    if (!OnlyKeys(scenario, {"credentials", "loginAnswer", "loginError", "neverConfirm", "stream"}, "", error))
        return false;
    if (scenario.contains("credentials")) {
        const json& credentials = scenario["credentials"];
        if (!OnlyKeys(credentials, {"broker", "user", "password"}, "credentials", error)
            || !Text(credentials, "broker", "credentials", loaded.m_Broker, error)
            || !Text(credentials, "user", "credentials", loaded.m_User, error)
            || !Text(credentials, "password", "credentials", loaded.m_Password, error))
            return false;
        loaded.m_HasCredentials = true;
    }
    if (scenario.contains("loginAnswer")) {
        // The four accepted words; a value that is not a string, or any other word, matches none
        // and fails.
        static const std::pair<const char*, CTestMarketFront::LoginAnswer> answers[] = {
            {"success", CTestMarketFront::LoginAnswer::Success},
            {"error", CTestMarketFront::LoginAnswer::Error},
            {"notLast", CTestMarketFront::LoginAnswer::NotLast},
            {"silence", CTestMarketFront::LoginAnswer::Silence}};
        const json& answer = scenario["loginAnswer"];
        const auto found = std::find_if(std::begin(answers), std::end(answers), [&](const auto& known) {
            return answer.is_string() && answer.get<std::string>() == known.first;
        });
        if (found == std::end(answers)) {
            error = "loginAnswer: one of success, error, notLast, silence expected";
            return false;
        }
        loaded.m_LoginAnswer = found->second;
    }
    if (scenario.contains("loginError")) {
        const json& loginError = scenario["loginError"];
        if (!OnlyKeys(loginError, {"ID", "Msg"}, "loginError", error)
            || !Text(loginError, "Msg", "loginError", loaded.m_LoginErrorMsg, error))
            return false;
        // ID may be left out but must be an integer when given; "3" as a string fails.
        if (loginError.contains("ID") && !loginError["ID"].is_number_integer()) {
            error = "loginError.ID: integer expected";
            return false;
        }
        loaded.m_LoginErrorId = loginError.value("ID", 0);
        loaded.m_HasLoginError = true;
    }
    if (scenario.contains("neverConfirm") && !Texts(scenario["neverConfirm"], "neverConfirm", loaded.m_NeverConfirm, error))
        return false;
    if (scenario.contains("stream")) {
        const json& stream = scenario["stream"];
        // Read as a double so that a fractional or out-of-range swing is caught by the check below
        // rather than by the JSON read.
        double swing = 0;
        // The chain stops at the first failure, leaving its message in `error`; "instruments" is
        // read before "noPrices" so that the latter can be checked against it.
        if (!OnlyKeys(stream, {"instruments", "perSecond", "basePrice", "prices", "swing", "ticks", "noPrices"},
                      "stream", error)
            || (stream.contains("instruments") && !Texts(stream["instruments"], "stream.instruments", loaded.m_Stream, error))
            || !Number(stream, "perSecond", "stream", loaded.m_PerSecond, error)
            || !Number(stream, "basePrice", "stream", loaded.m_BasePrice, error)
            || !Number(stream, "swing", "stream", swing, error)
            || (stream.contains("prices") && !Walks(stream["prices"], loaded.m_Walks, error))
            || (stream.contains("ticks") && !Ticks(stream["ticks"], loaded.m_Ticks, error))
            || (stream.contains("noPrices") && !NoPrices(stream["noPrices"], loaded.m_Stream, loaded.m_NoPrices, error)))
            return false;
        // The range is checked first, which keeps the cast within int; a fraction then differs
        // from its cast, e.g. 2.5 against 2, and fails.
        if (!(swing >= 0 && swing <= 1e6) || swing != static_cast<int>(swing)) {
            error = "stream.swing: a whole number from 0 to 1000000 expected";
            return false;
        }
        loaded.m_Swing = static_cast<int>(swing);
        // Checked whenever "stream" is present, with or without instruments; the default 1 passes,
        // 0 fails.
        if (!(loaded.m_PerSecond > 0 && loaded.m_PerSecond <= 1000)) {
            error = "stream.perSecond: a number above 0 and at most 1000 expected";
            return false;
        }
    }
    *this = std::move(loaded);
    return true;
}

// The login answer, walks, swing, price ticks and no-price ids are set on every play, empty ones
// included, so they replace what the front had; credentials, the login error and unconfirmed ids
// are set only when the scenario gives them. All of it comes before StartStream because walks,
// ticks and no-price ids apply to the next stream.
void CTestMarketScenario::Play(CTestMarketFront& front) const
{
    if (m_HasCredentials)
        front.SetCredentials(m_Broker, m_User, m_Password);
    front.SetLoginAnswer(m_LoginAnswer);
    if (m_HasLoginError)
        front.SetLoginError(m_LoginErrorId, m_LoginErrorMsg);
    if (!m_NeverConfirm.empty())
        front.NeverConfirm(m_NeverConfirm);
    front.SetPriceWalks(m_Walks, m_Swing);
    front.SetPriceTicks(m_Ticks);
    front.SetNoPrices(m_NoPrices);
    if (!m_Stream.empty())
        front.StartStream(m_Stream, m_PerSecond, m_BasePrice);
}

double CTestMarketScenario::StartPrice(const std::string& id) const
{
    // 0 for an instrument that is not streamed or streams without prices; otherwise its walk's
    // base or the common basePrice, e.g. 3500 for an instrument with no walk under basePrice 3500.
    if (std::find(m_Stream.begin(), m_Stream.end(), id) == m_Stream.end() || m_NoPrices.count(id) > 0)
        return 0;
    // A walk, with or without a swing, starts at its base.
    const auto walk = m_Walks.find(id);
    return walk == m_Walks.end() ? m_BasePrice : walk->second.base;
}
