// Encode, decode and stream cutting of Heartbeat and Login frames, beside the
// floor: the same protobuf serialising, AES and MD5 with no codec around them.
// Read the ratio codec/floor from the pairs BM_Encode*/BM_FloorEncode* and
// BM_Decode*/BM_FloorDecode*.

#include "AesFuns.h"
#include "CHuxProtocol.h"
#include "CWireSettings.h"
#include "IBaseFuns.h"
#include "Protobuf.pb.h"

#include <benchmark/benchmark.h>

namespace {

using kuno::risk::CHuxProtocol;
using kuno::risk::CPacket;
using kuno::risk::Header;
using kuno::risk::PacketConnect;

// Builds a fresh body on each call; the string is a fixed byte sequence, so every run encodes the
// same bytes.
kuno::risk::Heartbeat MakeHeartbeat()
{
    kuno::risk::Heartbeat beat;
    beat.HeartbeatStr = "\xd5\xe2\xca\xc7\xd0\xc4\xcc\xf8\xb0\xfc\x21";
    return beat;
}

// Three filled fields against the Heartbeat's one, so the Login pair measures a larger body.
kuno::risk::Login MakeLogin()
{
    kuno::risk::Login login;
    login.UserName = "risk-manager-01";
    login.PassWord = "a-password-of-some-length";
    login.Mac = "00-1A-2B-3C-4D-5E";
    return login;
}

// The same header for every frame, so encode and decode work on identical inputs across the
// benchmarks; BM_FloorEncode takes only its Session.
Header CallerHeader()
{
    Header h;
    h.Session = "0123456789abcdef0123456789abcdef";
    h.RequestType = 123456789;
    h.RequestID = 42;
    return h;
}

// Declared only: Heartbeat and Login have specialisations below, and any other type fails to link.
template <class T>
T Make();
template <>
kuno::risk::Heartbeat Make() { return MakeHeartbeat(); }
template <>
kuno::risk::Login Make() { return MakeLogin(); }

// The protobuf message of the same body, filled once.
void Fill(MyPB::Heartbeat& m, const kuno::risk::Heartbeat& r) { m.set_heartbeatstr(r.HeartbeatStr); }
// Copies the same three fields MakeLogin fills, so the floor serialises the same body content the
// codec gets.
void Fill(MyPB::Login& m, const kuno::risk::Login& r)
{
    m.set_username(r.UserName);
    m.set_password(r.PassWord);
    m.set_mac(r.Mac);
}

// Builds one complete encoded frame from a fresh codec and the caller header; the decode and
// cutting benchmarks build their input from it outside the timed loop.
template <class T>
std::string Frame()
{
    CHuxProtocol codec;
    Header header = CallerHeader();
    std::string frame;
    codec.EncodeMessage(Make<T>(), header, frame);
    return frame;
}

template <class T>
void BM_Encode(benchmark::State& state)
{
    CHuxProtocol codec;
    const T body = Make<T>();
    std::string frame;
    // frame is reused across iterations, so later encodes can keep its buffer; the header is
    // rebuilt inside the loop, so building it is part of each measured encode.
    for (auto _ : state) {
        Header header = CallerHeader();
        codec.EncodeMessage(body, header, frame);
        benchmark::DoNotOptimize(frame);
    }
}

// Serialise the body, AES it when encrypted, sign with AES + MD5, serialise the head.
template <class T, class M>
void BM_FloorEncode(benchmark::State& state, bool encrypted)
{
    // Read once before the loop, so the singleton lookup stays out of the timing.
    const std::string& key = kuno::risk::CWireSettings::Instance().m_ProtocolKey;
    M message;
    Fill(message, Make<T>());
    MyPB::Header head;
    // Head fields are fixed; inside the loop only the sign changes.
    head.set_version(5223);
    head.set_session(CallerHeader().Session);
    head.set_requesttype(1);
    head.set_requestid(2);
    head.set_structtype(3);
    head.set_datatime("20260101T120000.123456");
    head.set_ssl(encrypted ? 1 : 0);
    head.set_systemid("host-1234567890");
    head.set_sendsession("");
    head.set_recvsession("");
    std::string body, cipher, headBytes;
    for (auto _ : state) {
        // Partial serialising skips the check for required fields.
        message.SerializePartialToString(&body);
        if (encrypted)
            kuno::risk::AesEncrypt(body, key, body);
        // The sign covers session, time and the body as sent, that is after any AES; the
        // concatenation allocates on every iteration and is timed.
        kuno::risk::AesEncrypt(head.session() + head.datatime() + body, key, cipher);
        // Set before the head is serialised, so the head bytes carry it.
        head.set_sign(g_PIBaseFuns->GetMD5(cipher));
        head.SerializePartialToString(&headBytes);
        benchmark::DoNotOptimize(headBytes);
    }
}

template <class T>
void BM_Decode(benchmark::State& state)
{
    CHuxProtocol codec;
    CPacket packet;
    // The frame is cut into head and body once, so the loop times only DecodeHeader and
    // DecodeMessage.
    packet.AddRecvBitStr(Frame<T>());
    PacketConnect pc;
    packet.RecvBitStrToPacketConnect(pc, "");
    for (auto _ : state) {
        Header header;
        T out;
        // When DecodeHeader fails, DecodeMessage is not called; either failure marks the run as
        // errored.
        if (!codec.DecodeHeader(pc.HeadStr, header) || !codec.DecodeMessage(out, header, pc.BodyStr))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
}

// Parse the head, check the signature (AES + MD5), decrypt when encrypted, parse the body.
template <class T, class M>
void BM_FloorDecode(benchmark::State& state, bool encrypted)
{
    const std::string& key = kuno::risk::CWireSettings::Instance().m_ProtocolKey;
    CPacket packet;
    packet.AddRecvBitStr(Frame<T>());
    PacketConnect pc;
    packet.RecvBitStrToPacketConnect(pc, "");
    std::string cipher, plain;
    for (auto _ : state) {
        MyPB::Header head;
        M message;
        head.ParseFromString(pc.HeadStr);
        // Recomputes the sign over the body as received, the same input the encode floor signs.
        kuno::risk::AesEncrypt(head.session() + head.datatime() + pc.BodyStr, key, cipher);
        if (g_PIBaseFuns->GetMD5(cipher) != head.sign())
            state.SkipWithError("sign");
        // The flag comes from the caller, not from the head's ssl field.
        if (encrypted) {
            kuno::risk::AesDecrypt(pc.BodyStr, key, plain);
            message.ParseFromString(plain);
        } else {
            message.ParseFromString(pc.BodyStr);
        }
        benchmark::DoNotOptimize(message);
    }
}

// Cutting 10,000 frames out of one buffer.
template <class T>
void BM_Cut10000(benchmark::State& state)
{
    const std::string frame = Frame<T>();
    std::string buffer;
    // Builds a buffer of 10,000 back-to-back copies once, outside the timing.
    for (int i = 0; i < 10000; ++i)
        buffer += frame;
    for (auto _ : state) {
        // A new packet each iteration, so every run cuts the full buffer; copying the buffer in is
        // timed.
        CPacket packet;
        packet.AddRecvBitStr(buffer);
        PacketConnect pc;
        int frames = 0;
        while (packet.RecvBitStrToPacketConnect(pc, "")) {
            ++frames;
            // Cleared so nothing from one frame is left in the next.
            pc = PacketConnect();
        }
        if (frames != 10000)
            state.SkipWithError("lost frames");
    }
    // Reports throughput over the whole buffer: for a 100-byte frame the buffer is 1,000,000
    // bytes, and 20 iterations report 20,000,000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

// Heartbeat's floor runs without body AES, Login's with it.
void BM_FloorEncodeHeartbeat(benchmark::State& s) { BM_FloorEncode<kuno::risk::Heartbeat, MyPB::Heartbeat>(s, false); }
void BM_FloorEncodeLogin(benchmark::State& s) { BM_FloorEncode<kuno::risk::Login, MyPB::Login>(s, true); }
void BM_FloorDecodeHeartbeat(benchmark::State& s) { BM_FloorDecode<kuno::risk::Heartbeat, MyPB::Heartbeat>(s, false); }
void BM_FloorDecodeLogin(benchmark::State& s) { BM_FloorDecode<kuno::risk::Login, MyPB::Login>(s, true); }

// Each codec benchmark is registered next to its floor, so the pairs sit together in the output.
BENCHMARK_TEMPLATE(BM_Encode, kuno::risk::Heartbeat);
BENCHMARK(BM_FloorEncodeHeartbeat);
BENCHMARK_TEMPLATE(BM_Encode, kuno::risk::Login);
BENCHMARK(BM_FloorEncodeLogin);
BENCHMARK_TEMPLATE(BM_Decode, kuno::risk::Heartbeat);
BENCHMARK(BM_FloorDecodeHeartbeat);
BENCHMARK_TEMPLATE(BM_Decode, kuno::risk::Login);
BENCHMARK(BM_FloorDecodeLogin);
// Milliseconds, since each iteration cuts 10,000 frames.
BENCHMARK_TEMPLATE(BM_Cut10000, kuno::risk::Heartbeat)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Cut10000, kuno::risk::Login)->Unit(benchmark::kMillisecond);

}  // namespace
