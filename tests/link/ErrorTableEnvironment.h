#pragma once

#include "IErrors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Loads the error table the program ships, so results carry their own IDs
// rather than all falling back to the undefined entry. Without it no case
// means anything: the run fails instead of skipping them.
class ErrorTableEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!g_PIErrors->IsSuccess(g_PIErrors->LoadXML(TOLLEN_ERROR_FILE))) {
            std::fprintf(stderr, "cannot load the error table %s\n", TOLLEN_ERROR_FILE);
            std::exit(EXIT_FAILURE);
        }
    }
};
