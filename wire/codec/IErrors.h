#pragma once
// The error table: result entries looked up by name, texts by ID; reached
// through g_PIErrors. Texts are GBK bytes.

#include "KunoRiskRecords.h"

#include <boost/shared_ptr.hpp>
#include <string>

namespace kuno {
namespace risk {

class IErrors {
public:
    // Replaces the table with the file's entries (empty path: "TivZiduRoror.xml"
    // in the program's folder); the outcome as an entry.
    virtual boost::shared_ptr<RspInfo> LoadXML(const std::string& path) = 0;
    // The named entry (the UnDefined entry for an unknown name), with
    // " (detail)" appended when a detail is given.
    virtual boost::shared_ptr<RspInfo> GetError(const std::string& name, const std::string& detail) = 0;
    // The text of ID, with "(detail)" appended when a detail is given.
    virtual std::string GetErrorMsg(int id, const std::string& detail) = 0;
    virtual boost::shared_ptr<RspInfo> GetErrorInfo(const std::string& name, const std::string& detail) = 0;
    virtual boost::shared_ptr<RspInfo> GetSuccess(const std::string& detail) = 0;
    virtual bool IsSuccess(int id) = 0;
    virtual bool IsSuccess(const boost::shared_ptr<RspInfo>& info) = 0;

protected:
    ~IErrors() = default;
};

}  // namespace risk
}  // namespace kuno

extern boost::shared_ptr<kuno::risk::IErrors> g_PIErrors;
