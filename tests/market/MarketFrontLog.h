/*
 * Turns the front's record of logins and subscriptions into log lines. LogNews is meant to be
 * polled. The two counters remember how many entries of each list were already logged, so each
 * entry is written once and a call writes only what was added since the previous one.
 */
#pragma once
// The logins and subscriptions a test market front received since the last
// call, one log line each (never a password), for the programs that run one.

#include "CTestMarketFront.h"

#include <cstddef>
#include <functional>
#include <string>

class MarketFrontLog
{
public:
    MarketFrontLog(const CTestMarketFront& front, std::function<void(const std::string&)> log, std::string prefix = "")
        : m_Front(front), m_Log(std::move(log)), m_Prefix(std::move(prefix))
    {
    }

    void LogNews()
    {
        const auto logins = m_Front.Logins();
        // Each loop resumes at the count left by the previous call. It walks a copy of the list,
        // so the front can keep appending in the meantime.
        for (; m_Logins < logins.size(); ++m_Logins) {
            const auto& seen = logins[m_Logins];
            // The line carries only the broker, user and request id. The recorded password is left
            // out.
            m_Log(m_Prefix + "connection " + std::to_string(seen.connection) + ": login broker=" + seen.broker
                  + " user=" + seen.user + " RequestID=" + std::to_string(seen.requestId));
        }
        const auto subscriptions = m_Front.Subscriptions();
        for (; m_Subscriptions < subscriptions.size(); ++m_Subscriptions) {
            const auto& seen = subscriptions[m_Subscriptions];
            m_Log(m_Prefix + "connection " + std::to_string(seen.connection)
                  + (seen.subscribe ? ": subscribe " : ": unsubscribe ") + std::to_string(seen.ids.size())
                  + " instruments");
        }
    }

private:
    const CTestMarketFront& m_Front;
    std::function<void(const std::string&)> m_Log;
    std::string m_Prefix;
    std::size_t m_Logins = 0;
    std::size_t m_Subscriptions = 0;
};
