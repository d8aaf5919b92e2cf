// A headless check of the risk session: logs in through the request facade
// and the callback side as the desktop program wires them (no widgets), and
// prints every signal they emit until the time is up.
//
//   tollen_risk_probe --user NAME [--login-type N] [--account ID] [--seconds N] host:port
//
// The password comes from the environment (TOLLEN_PROBE_PASSWORD), never the
// command line. The server becomes the default address of the settings in
// the probe's own folder ("../config" beside it). With --account, that
// account is made the current one once it arrives, as the account tree does
// (settlement at once, funds and positions after the delay). Output is UTF-8.
// Exits 0 when the login succeeded, 1 when not, 2 on a wrong command line.

#include "DeleyedHDThread.h"
#include "RiskSignalTrace.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VUserConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tollen_risk_probe --user NAME [--login-type N] [--account ID] [--seconds N] "
                         "host:port\n");
    return 2;
}

// The settings the facade reads, in the probe's own folder.
bool prepareSettings(const QString& address)
{
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!QDir().mkpath("../config"))
        return false;
    const QString settings = "../config/localdb.db";
    if (!QFile::exists(settings)) {
        if (!QFile::copy(TOLLEN_TREE "/config/localdb.db", settings))
            return false;
        QFile(settings).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    g_pUserConfig->setIpport(address);
    return g_pUserConfig->ipport() == address;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString user;
    QString account;
    QString address;
    int loginType = 0;
    int seconds = 5;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        bool ok = true;
        if (arg == "--user" && !args.isEmpty())
            user = args.takeFirst();
        else if (arg == "--account" && !args.isEmpty())
            account = args.takeFirst();
        else if (arg == "--login-type" && !args.isEmpty())
            loginType = args.takeFirst().toInt(&ok);
        else if (arg == "--seconds" && !args.isEmpty())
            seconds = args.takeFirst().toInt(&ok);
        else if (!arg.startsWith("--") && address.isEmpty())
            address = arg;
        else
            return usage();
        if (!ok || seconds < 1 || seconds > 3600)
            return usage();
    }
    if (user.isEmpty() || address.isEmpty())
        return usage();
    if (!prepareSettings(address)) {
        std::fprintf(stderr, "tollen_risk_probe: the settings beside the probe cannot be written\n");
        return 1;
    }

    VDispatcher* dispatcher = VDispatcher::instance();
    DeleyedHDThread delayed;
    VBZRiskRsp rsp;
    bool loggedIn = false;
    {
        VBZRisk risk;
        dispatcher->setBZRiskRsp(&rsp);
        dispatcher->setBZRisk(&risk);
        dispatcher->setDelayedThread(&delayed);
        VDispatcher::connectRisk(&risk, &rsp);
        RiskSignalTrace trace(risk, rsp);
        QElapsedTimer clock;
        clock.start();
        trace.onLine = [&](const QString& line) {
            std::printf("%6.3f %s\n", clock.elapsed() / 1000.0, line.toUtf8().constData());
            std::fflush(stdout);
            loggedIn = loggedIn || line == "login 0 登录成功";
        };
        if (!account.isEmpty()) {
            QObject::connect(&rsp, &VBZRiskRsp::onRecvAccountData, &risk, [&](const RiskAccount& arrived) {
                if (arrived.AcctID == account && arrived.opCode == 0)
                    risk.doBZCurrentAccountChange(account);
            });
        }
        delayed.start();
        risk.doLogin(user, qEnvironmentVariable("TOLLEN_PROBE_PASSWORD"), loginType);
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
        // No task may run once the facade is gone.
        delayed.stop();
        dispatcher->setBZRisk(nullptr);
    }
    dispatcher->setBZRiskRsp(nullptr);
    dispatcher->setDelayedThread(nullptr);
    VDispatcher::release();
    return loggedIn ? 0 : 1;
}
