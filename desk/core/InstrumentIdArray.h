#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Zero-terminated copies of instrument ids for one subscription call of the
// market-data API; freed when the array goes.
class InstrumentIdArray final
{
public:
    template <class Ids>
    explicit InstrumentIdArray(const Ids& ids)
    {
        for (const std::string& id : ids) {
            m_oStrings.emplace_back(new char[id.size() + 1]);
            std::memcpy(m_oStrings.back().get(), id.c_str(), id.size() + 1);
            m_oPointers.push_back(m_oStrings.back().get());
        }
    }

    char** data() { return m_oPointers.data(); }
    int size() const { return static_cast<int>(m_oPointers.size()); }

private:
    std::vector<std::unique_ptr<char[]>> m_oStrings;
    std::vector<char*> m_oPointers;
};
