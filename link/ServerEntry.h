#pragma once

#include <string>

// One risk server: host and port joined by a colon. The library reads only
// the address; the two other texts travel along untouched.
struct ServerEntry
{
    std::string Address;
    std::string Reserved1;
    std::string Reserved2;
};
