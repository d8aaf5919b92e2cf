/*
 * Runs one queued job; an empty job makes call return -1, ending its worker.
 */
#include "CMyTaskMethod.h"

#include <utility>

CMyTaskMethod::CMyTaskMethod(boost::function<void()> job) : m_Job(std::move(job)) {}

CMyTaskMethod::~CMyTaskMethod() = default;

int CMyTaskMethod::call()
{
    if (m_Job.empty())
        return -1;
    m_Job();
    return 0;
}
