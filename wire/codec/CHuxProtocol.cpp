/*
 * Implements the non-template helpers behind CHuxProtocol's EncodeMessage and DecodeMessage. These
 * are fixed version and encode-type values, time and system id from g_PIBaseFuns, AES with the key
 * held in CWireSettings, and the Sign computation.
 */
#include "CHuxProtocol.h"

#include "AesFuns.h"
#include "CWireSettings.h"
#include "IBaseFuns.h"

namespace kuno {
namespace risk {

namespace {
const unsigned int kVersion = 5223;
const int kEncodeType = 1;

template <class T>
void AddType(std::unordered_map<std::size_t, const std::type_info*>& types)
{
    // IsEncrypted tests only the hash_code key; the stored type_info pointer is not consulted.
    types[typeid(T).hash_code()] = &typeid(T);
}
}  // namespace

// Registering a type here makes EncodeMessage send its bodies with SSL set. It also makes
// DecodeMessage refuse such bodies in the clear unless unsigned frames are accepted.
CHuxProtocol::CHuxProtocol()
{
    AddType<Login>(EncryptedTypes);
    AddType<LoginResult>(EncryptedTypes);
    AddType<ShareUserState>(EncryptedTypes);
    AddType<UpdataPolicy>(EncryptedTypes);
}

CHuxProtocol::~CHuxProtocol() = default;
CHuxProtocol::CHuxProtocol(const CHuxProtocol&) = default;
CHuxProtocol& CHuxProtocol::operator=(const CHuxProtocol&) = default;

bool CHuxProtocol::DecodeHeader(const std::string& head, Header& out) const
{
    return StrToStruct(head, out);
}

unsigned int CHuxProtocol::GetStringHashCode(const std::string& text) const
{
    return g_PIBaseFuns->GetStringHashCode(text);
}

unsigned int CHuxProtocol::GetVersion() const
{
    return kVersion;
}

int CHuxProtocol::GetEncodeType() const
{
    return kEncodeType;
}

std::string CHuxProtocol::GetCurrentDateTime() const
{
    return g_PIBaseFuns->GetCurrentDateTime();
}

std::string CHuxProtocol::GetSystemID() const
{
    return g_PIBaseFuns->GetSystemID();
}

bool CHuxProtocol::EncodeAES(const std::string& in, std::string& out) const
{
    return AesEncrypt(in, CWireSettings::Instance().m_ProtocolKey, out);
}

bool CHuxProtocol::DecodeAES(const std::string& in, std::string& out) const
{
    // A failed decryption leaves out empty rather than holding partial output.
    if (AesDecrypt(in, CWireSettings::Instance().m_ProtocolKey, out))
        return true;
    out.clear();
    return false;
}

bool CHuxProtocol::GetSignWithAesMD5(const Header& header, const std::string& body, std::string& sign) const
{
    std::string text;
    text.reserve(header.Session.size() + header.DataTime.size() + body.size());
    text += header.Session;
    text += header.DataTime;
    text += body;
    std::string cipher;
    // The MD5 is taken over the cipher text, so both ends need the same key to agree on a Sign. An
    // empty digest counts as failure.
    if (!EncodeAES(text, cipher))
        return false;
    sign = g_PIBaseFuns->GetMD5(cipher);
    return !sign.empty();
}

bool CHuxProtocol::AcceptsUnsigned() const
{
    return CWireSettings::Instance().m_AcceptUnsigned;
}

}  // namespace risk
}  // namespace kuno
