// Writes the seed corpus of the wire fuzz target: frames of the kinds a server
// sends, signed, unsigned (the fuzz run accepts those, to reach the decoders)
// and compressed. Built only with the fuzz target.

#include "CHuxProtocol.h"
#include "Protobuf.pb.h"
#include "ZlibFuns.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {
void Write(const std::string& folder, const std::string& name, char feed, const std::string& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary) << feed << bytes;
}

std::string Prefix(char marker, std::size_t head, std::size_t body)
{
    std::string p(4, marker);
    p += static_cast<char>(head & 0xFF);
    p += static_cast<char>(head >> 8);
    p.append(2, '\0');
    for (int i = 0; i < 4; ++i)
        p += static_cast<char>((body >> (8 * i)) & 0xFF);
    return p;
}

// Leading byte of a seed: 0x80 feeds the rest at once, 0x01 in small chunks.
template <class T>
void Seeds(const std::string& folder, const std::string& name, const T& body, int structType)
{
    kuno::risk::CHuxProtocol codec;
    kuno::risk::Header header;
    header.Session = "seed";
    std::string signedFrame;
    codec.EncodeMessage(body, header, signedFrame);
    Write(folder, name + "-signed", '\x80', signedFrame);

    kuno::risk::CPacket packet;
    packet.AddRecvBitStr(signedFrame);
    kuno::risk::PacketConnect pc;
    packet.RecvBitStrToPacketConnect(pc, "");
    MyPB::Header head;
    head.ParseFromString(pc.HeadStr);
    head.set_structtype(structType);
    head.clear_sign();
    const std::string headBytes = head.SerializeAsString();
    const std::string unsignedFrame = Prefix('\xee', headBytes.size(), pc.BodyStr.size()) + headBytes + pc.BodyStr;
    Write(folder, name + "-unsigned", '\x01', unsignedFrame + unsignedFrame);

    std::string zHead, zBody;
    kuno::risk::ZlibCompress(headBytes.data(), headBytes.size(), zHead);
    if (kuno::risk::ZlibCompress(pc.BodyStr.data(), pc.BodyStr.size(), zBody))
        Write(folder, name + "-compressed", '\x80', Prefix('\xff', zHead.size(), zBody.size()) + zHead + zBody);
}
}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    kuno::risk::Login login;
    login.UserName = "user01";
    login.PassWord = "pass";
    Seeds(folder, "login", login, 0);
    kuno::risk::MainAccount account;
    account.TradeFrontAddressList = {"tcp://1.2.3.4:5"};
    Seeds(folder, "main-account", account, 2);
    kuno::risk::InputOrder order{};
    std::strcpy(order.InvestorID, "8001");
    Seeds(folder, "input-order", order, 5);
    kuno::risk::StructVec<kuno::risk::CThostFtdcOrderField> orders(2);
    Seeds(folder, "order-list", orders, 6);
    Seeds(folder, "int", -1, 8);
    kuno::risk::RiskFollowItem follow;
    follow.acc_lots_rate = 0.5f;
    Seeds(folder, "follow-item", follow, 9);
    return 0;
}
