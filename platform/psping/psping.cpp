// psping: estimates the latency and bandwidth to a TCP server from the time
// its connects take, for the speed test of the risk-server list.
//
//   psping [-l size] [-n count] [-h buckets] host:port      latency
//   psping -b [-l size] [-n count] host:port                 bandwidth
//
// Both forms time at most 20 connects (connect, then close: a risk server's
// connections are not free), each bounded by 2 seconds. No data is sent.
// The latency form prints "Average = <ms> ms" over the connects that
// succeeded; the bandwidth form prints the -l size per average round trip,
// "Average = <n> KB/s", or "<n> MB/s" from 1024 KB/s on. With no connect
// succeeded it prints no average and exits with 1; bad arguments exit with 2.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr long kMaxConnects = 20;
constexpr int kConnectTimeoutMs = 2000;

struct Options
{
    bool bandwidth = false;
    long size = 1500;  // bytes a round trip is credited with (-l)
    long count = 4;    // connects asked for (-n), at most kMaxConnects done
    std::string host;
    std::string port;
};

struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Digits only, within [low, high].
std::optional<long> number(const char* text, long low, long high)
{
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    long value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + (*c - '0');
        if (value > high)
            return std::nullopt;
    }
    if (value < low)
        return std::nullopt;
    return value;
}

// "host:port", "[v6 address]:port"; never something that reads as an option.
bool parseTarget(const std::string& target, Options& options)
{
    if (target.empty() || target[0] == '-')
        return false;
    const auto colon = target.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = target.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || host.find_first_of(" \t\r\n[]") != std::string::npos)
        return false;
    const std::string port = target.substr(colon + 1);
    if (!number(port.c_str(), 1, 65535))
        return false;
    options.host = host;
    options.port = port;
    return true;
}

bool parseArguments(int argc, char** argv, Options& options)
{
    bool haveTarget = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-b") {
            options.bandwidth = true;
        } else if (arg == "-l" || arg == "-n" || arg == "-h") {
            if (i + 1 >= argc)
                return false;
            const auto value = number(argv[++i], 1, 1000000000L);
            if (!value)
                return false;
            if (arg == "-l")
                options.size = *value;
            else if (arg == "-n")
                options.count = *value;
            // -h (histogram buckets) is taken and has no effect.
        } else if (!haveTarget && parseTarget(arg, options)) {
            haveTarget = true;
        } else {
            return false;
        }
    }
    return haveTarget;
}

// The time one connect takes in milliseconds, or nothing when it fails or
// outlasts the bound.
std::optional<double> timeConnect(const addrinfo& address)
{
    Socket s;
    s.fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (s.fd < 0)
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    if (::connect(s.fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS)
            return std::nullopt;
        pollfd p{s.fd, POLLOUT, 0};
        int ready = 0;
        do {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start).count();
            if (spent >= kConnectTimeoutMs)
                return std::nullopt;
            ready = ::poll(&p, 1, static_cast<int>(kConnectTimeoutMs - spent));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return std::nullopt;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseArguments(argc, argv, options)) {
        std::fprintf(stderr, "usage: psping [-b] [-l size] [-n count] [-h buckets] host:port\n");
        return 2;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(options.host.c_str(), options.port.c_str(), &hints, &found);
    const std::string target = options.host + ":" + options.port;
    if (resolved != 0 || found == nullptr) {
        std::printf("Cannot resolve %s: %s\n", target.c_str(), ::gai_strerror(resolved));
        return 1;
    }

    const long connects = options.count < kMaxConnects ? options.count : kMaxConnects;
    std::printf("TCP connects to %s (%ld):\n", target.c_str(), connects);
    long succeeded = 0;
    double total = 0;
    // The first address that answers is kept for the remaining connects.
    const addrinfo* chosen = nullptr;
    for (long i = 0; i < connects; ++i) {
        for (const addrinfo* a = chosen ? chosen : found; a != nullptr; a = chosen ? nullptr : a->ai_next) {
            if (const auto ms = timeConnect(*a)) {
                chosen = a;
                ++succeeded;
                total += *ms;
                break;
            }
        }
    }
    ::freeaddrinfo(found);
    std::printf("  Sent = %ld, Received = %ld, Lost = %ld\n", connects, succeeded, connects - succeeded);
    if (succeeded == 0) {
        std::printf("  No connect to %s succeeded\n", target.c_str());
        return 1;
    }

    const double averageMs = total / succeeded;
    if (!options.bandwidth) {
        std::printf("  Average = %.3f ms\n", averageMs);
        return 0;
    }
    // Never divide by a round trip below the clock's resolution.
    const double seconds = (averageMs > 0.001 ? averageMs : 0.001) / 1000.0;
    const double kbPerSecond = options.size / 1024.0 / seconds;
    if (kbPerSecond >= 1024)
        std::printf("  Average = %.2f MB/s\n", kbPerSecond / 1024);
    else
        std::printf("  Average = %.2f KB/s\n", kbPerSecond);
    return 0;
}
