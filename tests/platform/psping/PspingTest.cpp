/*
 * Runs the psping binary at PSPING as a child process against a loopback listener that accepts
 * nothing while it runs. Afterwards the listener drains its queue to count the connects that
 * arrived and the bytes they carried. The tests check the exit code (0 success, 1 no answer, 2
 * refused command line) and the "Average = <figure> <unit>" line.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// A listener on 127.0.0.1 that never accepts while psping runs; afterwards
// it takes what queued up.
class Listener
{
public:
    // Binds to port 0 so the kernel chooses a free port, which getsockname reads back. A failure
    // is only recorded, and the constructor goes on.
    explicit Listener(int backlog = 64)
    {
        // Non-blocking, so acceptAll stops when the queue is empty instead of waiting.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, backlog) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "listener: " << errno;
        m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        // Clients from fillQueue stay open until now so that the queue stays full for the whole
        // test.
        for (int fd : m_clients)
            ::close(fd);
        closeListener();
    }
    void closeListener()
    {
        // Safe to call twice: after the first call m_fd is -1.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    QString target() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Connections that reached the listener, and the bytes they brought.
    int acceptAll(qint64* bytes)
    {
        *bytes = 0;
        int count = 0;
        for (;;) {
            // Fails, which ends the loop, once no connection is queued. The accepted socket is
            // non-blocking too, so recv gives up when no data is waiting instead of blocking.
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return count;
            ++count;
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                *bytes += got;
            ::close(fd);
        }
    }

    // Fills the accept queue so that further connects go unanswered.
    void fillQueue()
    {
        // Three client connects that are never accepted; with a listener built with backlog 0 they
        // fill its queue. Connect results are ignored, and the sleep gives the non-blocking
        // connects time to settle.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(m_port);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_clients.push_back(fd);
        }
        ::usleep(200 * 1000);
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_clients;
};

// exitCode stays -1 unless the process exits normally.
struct Outcome
{
    int exitCode = -1;
    QString output;
};

Outcome psping(const QStringList& arguments)
{
    QProcess process;
    process.start(PSPING, arguments);
    // Far above its own bound (20 connects of at most 2 s): a hang guard only.
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    // A crash maps to -1, which matches none of the expected codes 0, 1 and 2.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput())};
}

// The figure and the unit after "Average = ", or an empty unit.
std::pair<double, QString> average(const QString& output)
{
    // "Average = 0.12 ms" gives (0.12, "ms"). No match gives (0, ""), which fails the later figure
    // > 0 check.
    const auto match = QRegularExpression(R"(Average = ([0-9.]+) (\S+))").match(output);
    return match.hasMatch() ? std::make_pair(match.captured(1).toDouble(), match.captured(2))
                            : std::make_pair(0.0, QString());
}

} // namespace

TEST(psping, BothFormsTimeAtMostTwentyConnectsAndSendNothing)
{
    struct Case
    {
        QStringList options;
        int connects;
        QStringList units;
    };
    // The first two forms ask for 300 and 15000 repeats but must reach the listener exactly 20
    // times; "-n 3" stays under that bound and gives 3. The -b form reports a rate in KB/s or
    // MB/s.
    const Case cases[] = {
        {{"-l", "1500", "-n", "300", "-h", "10"}, 20, {"ms"}},
        {{"-b", "-l", "1500", "-n", "15000"}, 20, {"KB/s", "MB/s"}},
        {{"-n", "3"}, 3, {"ms"}},
    };
    for (const Case& c : cases) {
        const std::string what = c.options.join(' ').toStdString();
        // A fresh listener for each case, so connect counts do not carry over between cases.
        Listener listener;
        const Outcome run = psping(c.options + QStringList(listener.target()));
        EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.output.toStdString();
        const auto [figure, unit] = average(run.output);
        EXPECT_GT(figure, 0) << what << "\n" << run.output.toStdString();
        EXPECT_TRUE(c.units.contains(unit)) << what << ": " << unit.toStdString();
        qint64 bytes = 0;
        // Counted after psping has exited, so all its connects are already queued. Zero bytes
        // shows it connects without sending data.
        EXPECT_EQ(listener.acceptAll(&bytes), c.connects) << what;
        EXPECT_EQ(bytes, 0) << what;
    }
}

TEST(psping, NoAnswerMeansNoAverageAndExitOne)
{
    Listener closed;
    const QString target = closed.target();
    // The port number stays in target, but nothing listens there any more, so every connect is
    // refused.
    closed.closeListener();
    // Both the latency form and the -b form must exit 1 and print no average.
    for (const QString& kind : {"", "-b"}) {
        QStringList arguments = {"-n", "5", target};
        if (!kind.isEmpty())
            arguments.prepend(kind);
        const Outcome run = psping(arguments);
        EXPECT_EQ(run.exitCode, 1) << kind.toStdString();
        EXPECT_FALSE(run.output.contains("Average = ")) << run.output.toStdString();
    }

    // A server that never answers: each connect gives up after its bound.
    Listener full(0);
    // Backlog 0 plus a full queue leaves psping's connects unanswered rather than refused.
    full.fillQueue();
    const Outcome run = psping({"-n", "2", full.target()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.output.contains("Average = ")) << run.output.toStdString();
}

TEST(psping, TargetsThatAreNotHostAndPortAreRefused)
{
    Listener listener;
    const QString port = listener.target().section(':', 1);
    // In order: an unknown option, a target written as an option, a negative count, -l taking the
    // target as its value, no port, an empty port, an empty host, port 0, port 65536, a port with
    // a letter, two targets, and no arguments.
    const QStringList refused[] = {
        {"-l", "1500", "-x", listener.target()},
        {"-" + listener.target()},
        {"-n", "-1", listener.target()},
        {"-l", listener.target()},
        {"127.0.0.1"},
        {"127.0.0.1:"},
        {":" + port},
        {"127.0.0.1:0"},
        {"127.0.0.1:65536"},
        {"127.0.0.1:12a"},
        {"127.0.0.1:" + port, "127.0.0.1:" + port},
        {},
    };
    for (const QStringList& arguments : refused) {
        const Outcome run = psping(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(run.output.contains("Average = ")) << arguments.join(' ').toStdString();
    }
    qint64 bytes = 0;
    // The untouched queue proves psping refused each command line before it connected.
    EXPECT_EQ(listener.acceptAll(&bytes), 0) << "a refused command line connects nowhere";
}
