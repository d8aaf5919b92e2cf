#pragma once

#include "CThostFtdcMdApi.h"

#include <functional>

// Makes the API object CThostFtdcMdApi::CreateFtdcMdApi returns; arguments are
// those of CreateFtdcMdApi.
using CtpMdApiMaker = std::function<CThostFtdcMdApi*(const char* flowPath, bool udp, bool multicast)>;

// Installs the maker CreateFtdcMdApi uses from now on and returns the one it
// replaces; an empty maker puts the built-in one back. The built-in maker
// gives the network implementation (CNetMdApi) with its default options.
CtpMdApiMaker setCtpMdApiMaker(CtpMdApiMaker maker);
