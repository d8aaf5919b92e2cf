// Shows the options dialog and the server-list pages on a settings folder of
// its own and saves one screenshot each into the folder given on the command
// line. Run under a real X server, e.g. `xvfb-run -a options_gallery shots/`.
// The speed test runs our psping against a listener on 127.0.0.1.

#include "GalleryShots.h"
#include "MFunctions.h"
#include "OPEmail.h"
#include "OPLog.h"
#include "OPMarket.h"
#include "OPNetConnect.h"
#include "OPNetSpeen.h"
#include "OPRemind.h"
#include "OPRiskNet.h"
#include "OPSystem.h"
#include "SqliteLockHolder.h"
#include "TollenResources.h"
#include "VConfig.h"
#include "VCommonOption.h"
#include "VLocalDb.h"
#include "VLoginForm.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <thread>

namespace {

using gallery::shoot;

// A program folder of our own: bin/ (current, with PSTools/psping) beside
// config/ holding the seeded database, the pictures and the user settings.
bool makeTree(const QTemporaryDir& dir)
{
    QDir root(dir.path());
    // The psping folder is made beside the running executable, not inside the temporary tree,
    // because the copy below puts psping there.
    if (!root.mkpath("bin") || !root.mkpath("config") || !QDir().mkpath(QCoreApplication::applicationDirPath() + "/PSTools"))
        return false;
    // Every file of the source config folder is copied into the tree; the tree is new, so no copy
    // meets an existing file.
    for (const QFileInfo& file : QDir(TOLLEN_TREE "/config").entryInfoList(QDir::Files))
        QFile::copy(file.filePath(), root.filePath("config/" + file.fileName()));
    // The copied database is set readable and writable by its owner so that seedServers and the
    // settings code can write to it.
    QFile(root.filePath("config/localdb.db")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString psping = QCoreApplication::applicationDirPath() + "/PSTools/psping";
    // QFile::copy does not overwrite, so a psping left beside the executable by an earlier run is
    // removed first; otherwise the copy would fail and makeTree would return false.
    QFile::remove(psping);
    QFile ini(root.filePath("config/guiconfig_se.ini"));
    if (!QFile::copy(PSPING, psping) || !ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[General]\nIpPort=10.10.0.21:7000\nIpPorts=10.10.0.21:7000|10.10.0.22:7000|risk3.example.cn:7100\n");
    ini.close();
    // With bin as the current folder, the relative path "../config" used by seedServers reaches
    // the tree's config folder.
    return QDir::setCurrent(root.filePath("bin"));
}

// Two servers on 127.0.0.1 that take every connection at once and drop it.
class Listeners
{
public:
    Listeners()
    {
        // Each socket binds port 0 on the loopback address, so the kernel picks a free port and
        // getsockname reads it back. If any step fails, that port stays 0.
        for (size_t i = 0; i < m_fds.size(); ++i) {
            m_fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (::bind(m_fds[i], reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_fds[i], 256) == 0
                && ::getsockname(m_fds[i], reinterpret_cast<sockaddr*>(&address), &length) == 0)
                m_ports[i] = ntohs(address.sin_port);
            // The thread takes the descriptor by value and closes each accepted client at once;
            // the loop ends only when accept fails.
            m_threads[i] = std::thread([fd = m_fds[i]] {
                for (int client; (client = ::accept(fd, nullptr, nullptr)) >= 0;)
                    ::close(client);
            });
        }
    }
    ~Listeners()
    {
        for (size_t i = 0; i < m_fds.size(); ++i) {
            ::shutdown(m_fds[i], SHUT_RDWR);
            m_threads[i].join();
            ::close(m_fds[i]);
        }
    }
    // Returns 0 for a listener whose setup failed.
    quint16 port(int i) const { return m_ports[i]; }

private:
    std::array<int, 2> m_fds{};
    std::array<quint16, 2> m_ports{};
    std::array<std::thread, 2> m_threads;
};

void seedServers(quint16 firstPort, quint16 secondPort)
{
    VLocalDb db("../config");
    db.open();
    // Each row carries seven values, one per placeholder in the insert. The third row points at
    // port 1, where nothing here listens.
    const QVariantList rows[] = {
        {"本机", "127.0.0.1", firstPort, 0, 0, 1, "测速用监听"},
        {"上海主站", "127.0.0.1", secondPort, 0, 0, 1, "第二个监听"},
        {"已关闭", "127.0.0.1", 1, 0, 0, 0, "端口无人监听"},
    };
    for (const QVariantList& row : rows)
        db.execute("insert into cfgconnect values(?,?,?,?,?,?,?)", row);
    db.setValue("Email", "Host", "smtp.example.cn");
    db.setValue("Email", "SendUser", "risk@example.cn");
    db.setValue("Email", "RecvUser", "a@example.cn;b@example.cn");
    db.close();
}

// The login dialog's title bar carries the settings button.
void loginForm()
{
    VLoginForm form;
    form.setIdleState();
    shoot(&form, "login_setup_button");
}

// Each page in turn, as a click on its entry in the list shows it.
void showPages(VCommonOption& dialog, const QList<QPair<int, const char*>>& pages)
{
    // Setting the row alone is not relied on to switch pages; itemClicked is emitted by hand, as a
    // user's click would emit it.
    auto* list = dialog.findChild<QListWidget*>("optionGroup");
    for (const auto& [row, name] : pages) {
        list->setCurrentRow(row);
        emit list->itemClicked(list->item(row));
        shoot(&dialog, QString::fromLatin1(name));
    }
}

void optionsDialog()
{
    const QList<IOptionPanel*> panels = {new OPRiskNet, new OPMarket, new OPEmail, new OPLog, new OPRemind};
    VCommonOption dialog;
    dialog.setPanels("System", panels);
    shoot(&dialog, "options_risknet");
    showPages(dialog, {{1, "options_market"}, {2, "options_email"}, {3, "options_log"}, {4, "options_remind"}});
}

void serverList(const QString& name)
{
    auto* page = new OPNetConnect;
    const QList<IOptionPanel*> panels = {page, new OPSystem};
    VCommonOption dialog;
    dialog.setPanels("System", panels);
    shoot(&dialog, name);
    // Only the first server-list screenshot goes on to show the second page.
    if (name == QLatin1String("options_server_list"))
        showPages(dialog, {{1, "options_auto_lock"}});
}

void speedTest()
{
    OPNetSpeen dialog;
    QEventLoop done;
    // The loop quits at the first update signal or after 60 seconds, whichever comes first, so the
    // screenshot is taken either way.
    QObject::connect(&dialog, &OPNetSpeen::sendUpdateSignal, &done, &QEventLoop::quit);
    QTimer::singleShot(60000, &done, &QEventLoop::quit);
    dialog.show();
    dialog.findChild<QPushButton*>("btn_start")->click();
    done.exec();
    shoot(&dialog, "options_speed_test");
}

// Another program holds the settings file, under the main menu's largest
// font: the market page says so above its empty fields.
void heldPages(const QTemporaryDir& tree)
{
    SqliteLockHolder holder(QDir(tree.path()).filePath("config/localdb.db"));
    // Without the hold, the failure is counted and no held-page screenshot is taken.
    if (!holder.held()) {
        std::fprintf(stderr, "cannot hold the settings file: %s\n", qPrintable(holder.output()));
        ++gallery::failures();
        return;
    }
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    db.markBusy("localdb.db");
    const QString style = qApp->styleSheet();
    // The extra rule applies only to the held page; the saved style is put back afterwards.
    qApp->setStyleSheet(style + "*{font-size:20px;font-family:\"微软雅黑\";}");
    {
        const QList<IOptionPanel*> panels = {new OPRiskNet, new OPMarket, new OPEmail, new OPLog, new OPRemind};
        VCommonOption dialog;
        dialog.setPanels("System", panels);
        showPages(dialog, {{1, "options_market_held"}});
    }
    qApp->setStyleSheet(style);
    holder.release();
    // After the hold is released, an empty Market Host is written through a session on the same
    // database.
    const auto use = db.session();
    db.storeValue("Market", "Host", "");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A nonzero code from the folder argument ends the program with that code.
    if (const int code = gallery::takeFolderArgument(argc, argv))
        return code;
    QTemporaryDir tree;
    Listeners listener;
    // Only the second listener's port is checked here, although both are used when seeding.
    if (!tree.isValid() || !makeTree(tree) || listener.port(1) == 0) {
        std::fprintf(stderr, "cannot lay out the settings folder\n");
        return 1;
    }
    initTollenResources();
    QFile style(":/img/style/kuno_tollen_desk.qss");
    // If the style sheet cannot be opened, the screenshots use the default style.
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(fromGbk(style.readAll()));
    // Seeding must follow makeTree, because it relies on bin being the current folder.
    seedServers(listener.port(0), listener.port(1));

    loginForm();
    optionsDialog();
    serverList("options_server_list");
    speedTest();
    // This screenshot comes after the speed test, so it shows the list as the test left it.
    serverList("options_server_list_measured");
    heldPages(tree);
    // The exit code is 1 if any screenshot or the hold counted a failure.
    return gallery::failures() == 0 ? 0 : 1;
}
