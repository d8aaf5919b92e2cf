#include "VCloseSignals.h"

#include "MLogMgr.h"

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_fds[2] = {-1, -1};
struct sigaction g_previous[3];
struct sigaction g_previousAlarm;
bool g_alarmWasBlocked = false;
unsigned g_grace = VCloseSignals::kGraceSeconds;
std::atomic_flag g_bounded = ATOMIC_FLAG_INIT;

sigset_t alarmOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    return set;
}

extern "C" void onCloseSignal(int signal)
{
    const int saved = errno;
    // Bounded from here, not from the GUI thread's reading of the pipe: a GUI
    // thread busy for long must not hold off the end. A second signal does
    // not push the bound back.
    if (!g_bounded.test_and_set())
        ::alarm(g_grace);
    const char number = static_cast<char>(signal);
    // Non-blocking: a full pipe already holds a request to close.
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &number, 1);
    errno = saved;
}

} // namespace

VCloseSignals::VCloseSignals(unsigned graceSeconds)
{
    if (g_fds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    g_grace = graceSeconds;
    // The bound is SIGALRM's default action: whoever started us may have
    // ignored or blocked it, and threads made from here on take this mask.
    struct sigaction endOnAlarm = {};
    endOnAlarm.sa_handler = SIG_DFL;
    sigemptyset(&endOnAlarm.sa_mask);
    ::sigaction(SIGALRM, &endOnAlarm, &g_previousAlarm);
    const sigset_t alarm = alarmOnly();
    sigset_t previousMask;
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, &previousMask);
    g_alarmWasBlocked = sigismember(&previousMask, SIGALRM) == 1;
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
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    // The release is over.
    ::alarm(0);
    g_bounded.clear();
    ::sigaction(SIGALRM, &g_previousAlarm, nullptr);
    if (g_alarmWasBlocked) {
        const sigset_t alarm = alarmOnly();
        ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    }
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
    m_bCloseRequested = true;
    MLOG_INFO(QStringLiteral("收到信号%1(%2),按关闭窗口退出").arg(int(number)).arg(QString::fromLatin1(strsignal(number))));
    if (m_oBeforeClose)
        m_oBeforeClose();
    QApplication::closeAllWindows();
    // Nested loops too (an open box, the login dialog).
    QCoreApplication::exit(0);
}
