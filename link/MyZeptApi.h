#pragma once

#include "ExtendZeptApi.h"
#include "KUNORiskApi.h"

// Joins the internal and the exported request interfaces.
class MyZeptApi : public ExtendZeptApi, public KUNORiskApi
{
protected:
    ~MyZeptApi() override = default;
};
