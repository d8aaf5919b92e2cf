// Codecs of the raw records: byte images carried in RequestStruct (one record)
// or ResponseStruct (a list), and the plain int carried in RiskFollowType.
// Their type codes hash fixed type-name texts that the servers share.

#include "CHuxProtocol.h"

#include "IBaseFuns.h"
#include "Protobuf.pb.h"
#include "WireParse.h"

#include <algorithm>
#include <cstring>

namespace kuno {
namespace risk {

namespace {
template <class T>
std::string StructToBytes(const T& value)
{
    // Copies the object's raw bytes, padding included. T must therefore be trivially copyable, and
    // both ends must share its layout.
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Copies the leading bytes of image over value; a short image leaves the rest
// of value as it was, a long one is cut.
template <class T>
void BytesToStruct(const std::string& image, T& value)
{
    std::memcpy(&value, image.data(), std::min(image.size(), sizeof(T)));
}

template <class T>
bool SingleToStr(const T& value, std::string& body)
{
    MyPB::RequestStruct m;
    m.set_structstr(StructToBytes(value));
    return SerializeBody(m, body);
}

template <class T>
bool StrToSingle(const std::string& body, T& value)
{
    MyPB::RequestStruct m;
    // value is written only after a successful parse.
    if (!ParseBody(m, body))
        return false;
    BytesToStruct(m.structstr(), value);
    return true;
}

// Each element becomes one vect_item entry, in list order.
template <class List>
bool ListToStr(const List& list, std::string& body)
{
    MyPB::ResponseStruct m;
    for (const auto& item : list)
        m.add_vect_item(StructToBytes(item));
    return SerializeBody(m, body);
}

template <class List>
bool StrToList(const std::string& body, List& list)
{
    MyPB::ResponseStruct m;
    if (!ParseBody(m, body))
        return false;
    // Decoded items are appended after whatever list already holds, so a caller wanting only the
    // received items must pass an empty list.
    list.reserve(list.size() + static_cast<std::size_t>(m.vect_item_size()));
    for (const auto& image : m.vect_item()) {
        typename List::value_type item{};  // zeroed per item: a short item carries nothing of another
        BytesToStruct(image, item);
        list.push_back(item);
    }
    return true;
}

// The type code of a raw record is GetStringHashCode of the name text given to each codec below.
unsigned int HashOfName(const char* name)
{
    return g_PIBaseFuns->GetStringHashCode(name);
}
}  // namespace

// Defines the three codec members for T. StructToStr and StrToStruct forward to the given helpers,
// and GetMessageHashCode ignores the value and hashes name.
#define TOLLEN_RAW_CODEC(T, ToStr, FromStr, name)                                                   \
    bool CHuxProtocol::StructToStr(const T& value, std::string& body) const                        \
    {                                                                                              \
        return ToStr(value, body);                                                                 \
    }                                                                                              \
    bool CHuxProtocol::StrToStruct(const std::string& body, T& value) const                        \
    {                                                                                              \
        return FromStr(body, value);                                                               \
    }                                                                                              \
    unsigned int CHuxProtocol::GetMessageHashCode(const T&) const                                  \
    {                                                                                              \
        return HashOfName(name);                                                                   \
    }

// For example, TOLLEN_RISK_SINGLE_CODEC(InputOrder) hashes "struct kuno::risk::InputOrder". Any
// change to the spelling, spaces included, changes the type code the peers see.
#define TOLLEN_RISK_SINGLE_CODEC(name) \
    TOLLEN_RAW_CODEC(::kuno::risk::name, SingleToStr, StrToSingle, "struct kuno::risk::" #name)
#define TOLLEN_MYCTP_SINGLE_CODEC(name) \
    TOLLEN_RAW_CODEC(::MyCTP::name, SingleToStr, StrToSingle, "struct MyCTP::" #name)
// A list is named with its element type spelled out inside StructVec<...>, with no space before
// the closing bracket.
#define TOLLEN_MYCTP_LIST_CODEC(name)                                              \
    TOLLEN_RAW_CODEC(::MyCTP::StructVec<::MyCTP::name>, ListToStr, StrToList,      \
                     "struct MyCTP::StructVec<struct MyCTP::" #name ">")

// Every name in TOLLEN_RISK_RAW_RECORDS gets a single-record codec. The StructVec of
// CThostFtdcOrderField is the only list codec in kuno::risk.
TOLLEN_RISK_RAW_RECORDS(TOLLEN_RISK_SINGLE_CODEC)
TOLLEN_RAW_CODEC(StructVec<CThostFtdcOrderField>, ListToStr, StrToList,
                 "struct kuno::risk::StructVec<struct kuno::risk::CThostFtdcOrderField>")
TOLLEN_MYCTP_SINGLE(TOLLEN_MYCTP_SINGLE_CODEC)
TOLLEN_MYCTP_LIST(TOLLEN_MYCTP_LIST_CODEC)

bool CHuxProtocol::StructToStr(const int& value, std::string& body) const
{
    // The int travels as the type field of a RiskFollowType message and has no byte image.
    MyPB::RiskFollowType m;
    m.set_type(value);
    return SerializeBody(m, body);
}

bool CHuxProtocol::StrToStruct(const std::string& body, int& value) const
{
    MyPB::RiskFollowType m;
    if (!ParseBody(m, body))
        return false;
    value = m.type();
    return true;
}

unsigned int CHuxProtocol::GetMessageHashCode(const int&) const
{
    // Named like the field-by-field message codecs: "MyPB." followed by the message name.
    return HashOfName("MyPB.RiskFollowType");
}

}  // namespace risk
}  // namespace kuno
