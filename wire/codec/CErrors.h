/*
 * Declares the IErrors implementation that serves error entries by name or by id from a table that
 * can be reloaded from XML.
 */
#pragma once

#include "IErrors.h"

#include <unordered_map>

namespace kuno {
namespace risk {

class CErrors final : public IErrors {
public:
    CErrors();
    ~CErrors();

    boost::shared_ptr<RspInfo> LoadXML(const std::string& path) override;
    boost::shared_ptr<RspInfo> GetError(const std::string& name, const std::string& detail) override;
    std::string GetErrorMsg(int id, const std::string& detail) override;
    boost::shared_ptr<RspInfo> GetErrorInfo(const std::string& name, const std::string& detail) override;
    boost::shared_ptr<RspInfo> GetSuccess(const std::string& detail) override;
    bool IsSuccess(int id) override;
    bool IsSuccess(const boost::shared_ptr<RspInfo>& info) override;

    static const char* const DefaultFileName;

private:
    // Keyed by the myid name and rebuilt in place by LoadXML.
    std::unordered_map<std::string, boost::shared_ptr<RspInfo>> m_ErrorMap;
    // The three entries below are kept outside the map so they stay available whatever LoadXML
    // removes.
    boost::shared_ptr<RspInfo> m_UnDefined;
    boost::shared_ptr<RspInfo> m_Success;
    boost::shared_ptr<RspInfo> m_LoadFail;
};

}  // namespace risk
}  // namespace kuno
