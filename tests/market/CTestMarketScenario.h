#pragma once
// What the test market front plays, read from JSON:
//
//   {
//     "credentials": {"broker": "9999", "user": "md01", "password": "md-pw"},
//     "loginAnswer": "success",              // or "error", "notLast", "silence"
//     "loginError": {"ID": 3, "Msg": "用户名或密码错误"},
//     "neverConfirm": ["IF2509"],            // "*": no subscription is confirmed
//     "stream": {"instruments": ["IF2506", "IF2507", "IF2512"], "perSecond": 2, "basePrice": 3500,
//                "prices": {"IF2507": {"base": 3960, "step": 0.2}},  // else basePrice, step 1
//                "swing": 40,                                        // 0: prices only climb
//                "ticks": {"IF2507": 0.2},                           // price tick, else 1
//                "noPrices": {"IF2512": "absent"}}                   // or "zero"
//   }
//
// A tick's limits lie 10% above and below its last price, on the price tick,
// and its quotes a tick off it. An instrument of "noPrices" streams ticks
// whose last, best and limit prices are all absent (the quote's "no value")
// or all 0.
//
// Every key is optional; without "credentials" every login succeeds (as
// "loginAnswer" says). Texts are UTF-8 (they travel in GBK). A key the loader
// does not know is an error.

#include "CTestMarketFront.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

class CTestMarketScenario final
{
public:
    // False with a reason ("stream.perSecond: ...") when the JSON is not a
    // scenario; the scenario is then left as it was.
    bool Load(const nlohmann::json& scenario, std::string& error);
    bool LoadText(const std::string& jsonText, std::string& error);

    // Sets the front up and starts its stream.
    void Play(CTestMarketFront& front) const;

    const std::vector<std::string>& StreamInstruments() const { return m_Stream; }
    // The price the stream starts an instrument at; 0 when it does not stream
    // it or streams it without prices.
    double StartPrice(const std::string& id) const;

private:
    bool m_HasCredentials = false;
    std::string m_Broker;
    std::string m_User;
    std::string m_Password;
    CTestMarketFront::LoginAnswer m_LoginAnswer = CTestMarketFront::LoginAnswer::Success;
    bool m_HasLoginError = false;
    int m_LoginErrorId = 0;
    std::string m_LoginErrorMsg;
    std::vector<std::string> m_NeverConfirm;
    std::vector<std::string> m_Stream;
    double m_PerSecond = 1;
    double m_BasePrice = 100;
    std::map<std::string, CTestMarketFront::PriceWalk> m_Walks;
    int m_Swing = 0;
    std::map<std::string, double> m_Ticks;
    std::map<std::string, CTestMarketFront::NoPrices> m_NoPrices;
};
