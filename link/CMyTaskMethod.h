#pragma once

#include <ace/Method_Request.h>
#include <boost/function.hpp>

// One job of a CMyTask; a job without a target asks one worker to end.
class CMyTaskMethod final : public ACE_Method_Request
{
public:
    explicit CMyTaskMethod(boost::function<void()> job);
    ~CMyTaskMethod() override;

    int call() override;

private:
    boost::function<void()> m_Job;
};
