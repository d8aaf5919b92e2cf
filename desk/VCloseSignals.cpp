#include "VCloseSignals.h"

#include "MLogMgr.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_fds[2] = {-1, -1};
struct sigaction g_previous[3];

extern "C" void onCloseSignal(int signal)
{
    const int saved = errno;
    const char number = static_cast<char>(signal);
    // Non-blocking: a full pipe already holds a request to close.
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &number, 1);
    errno = saved;
}

} // namespace

VCloseSignals::VCloseSignals()
{
    if (g_fds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    ::fcntl(g_fds[0], F_SETFL, ::fcntl(g_fds[0], F_GETFL) | O_NONBLOCK);
    m_pNotifier = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { readSignal(); });
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], nullptr, &g_previous[i]);
        // Ignored by whoever started us (nohup, a background job): stays so.
        if (kSignals[i] != SIGTERM && g_previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

VCloseSignals::~VCloseSignals()
{
    if (!m_pNotifier)
        return;
    // The release is over.
    ::alarm(0);
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_pNotifier.reset();
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void VCloseSignals::readSignal()
{
    char number = 0;
    if (::read(g_fds[1], &number, 1) != 1)
        return;
    MLOG_INFO(QStringLiteral("收到信号%1(%2),按关闭窗口退出").arg(int(number)).arg(QString::fromLatin1(strsignal(number))));
    // Bounded: whatever hangs in the release, the process ends.
    ::alarm(kGraceSeconds);
    QApplication::closeAllWindows();
    // Nested loops too (an open box, the login dialog).
    QCoreApplication::exit(0);
}
