#pragma once
// The pieces of a scenario's records that are not protocol messages: texts
// turned from the scenario's UTF-8 into the wire's GBK, and the raw records
// (positions, funds, settlement, orders, trades, order inserts) filled field
// by field from JSON.

#include "Utf8ToGbk.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>


// Builds the frame of a raw record from its fields under the request type,
// id and session given; false with a reason when a field is unknown or does
// not fit.
using RawRecordBuilder = std::function<bool(const nlohmann::json& fields, const std::string& requestType,
                                            int requestID, const std::string& session, std::string& frame,
                                            std::string& error)>;
std::map<std::string, RawRecordBuilder> RawRecordBuilders();
