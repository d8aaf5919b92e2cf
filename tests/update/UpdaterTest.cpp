/*
 * Drives the updater's download dialog and its program entry point against local test web servers
 * and checks what the user and the system end up with. A test suite starts one plain http server,
 * one https server whose certificate is trusted and one whose certificate is not, all serving the
 * same route table. Each case clears the download folder and the installer marker, runs one
 * download in the event loop until the dialog ends it, and then checks the exit code, the message
 * boxes, the log, the files left behind and whether any server was asked. The last tests launch
 * the built updater as a separate process in a program tree of its own.
 */
#include "DeskTestApp.h"
#include "DownLoad.h"
#include "UpdateHttpServer.h"
#include "UpdateTestKit.h"
#include "UpdaterMain.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProgressBar>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

// Registered at static initialisation, so the desktop test application exists before any test
// runs; gtest takes ownership of the environment object.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// The installer: leaves a marker in its working folder naming itself, whole
// once it is there (the tests wait for the marker, then read it).
const QString kInstaller =
    "#!/bin/sh\necho \"$0\" > \"$PWD/installer-ran.part\" && mv \"$PWD/installer-ran.part\" \"$PWD/installer-ran\"\n";
// A download the system cannot run.
const QString kNotAProgram = "no interpreter line\n";

// Gives lowercase hex; one trusted case uppercases it to show that the digest comparison ignores
// case.
QString sha256Of(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Hidden files are listed too, so a leftover partial download named with a leading dot still fails
// the "nothing left" checks.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as an empty string, which then fails the comparison instead of
    // aborting the test.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class UpdaterTest : public ::testing::Test
{
protected:
    // Runs once for all UpdaterTest cases; a failed ASSERT here only returns from this function,
    // and gtest then reports the suite's tests as failed.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        // Two certificates are made but only s_trusted is trusted, so the s_untrustedTls server's
        // handshake fails certificate verification.
        s_trusted = std::make_unique<TestCertificate>();
        s_untrusted = std::make_unique<TestCertificate>();
        ASSERT_TRUE(s_trusted->make() && s_untrusted->make());
        s_trusted->trust();

        // Every route is served by all three servers. stall.sh sends half of 100 copies and then
        // nothing, so progress is visible but never completes. stall-small.sh stalls after half of
        // one copy. endless-declared.sh sends an endless body while claiming 5000000000 bytes.
        const QList<HttpRoute> routes = {
            {"/files/setup.sh", kInstaller},
            {"/files/tollen_desk", kInstaller},
            {"/files/not-a-program", kNotAProgram},
            {"/files/missing.sh", "not found", 404},
            {"/files/error.sh", "server error", 500},
            {"/files/moved.sh", "", 302, "normal", 1, {{"Location", "/files/setup.sh"}}},
            {"/files/short.sh", kInstaller, 200, "short"},
            {"/files/no-length.sh", kInstaller, 200, "no-length"},
            {"/files/stall.sh", kInstaller + "#" + QString(4000, 'x') + "\n", 200, "stall", 100},
            {"/files/stall-small.sh", kInstaller + "#" + QString(4000, 'x') + "\n", 200, "stall"},
            {"/files/big.sh", kInstaller + "#" + QString(4000, 'x') + "\n", 200, "normal", 100},
            {"/files/12k.sh", kInstaller + "#" + QString(12000, 'x') + "\n"},
            {"/files/40k.sh", kInstaller + "#" + QString(40000, 'x') + "\n"},
            {"/files/endless.sh", QString(4096, 'x'), 200, "endless"},
            {"/files/endless-declared.sh", QString(4096, 'x'), 200, "endless", 1,
             {{"Content-Length", "5000000000"}}},
        };
        s_plain = std::make_unique<UpdateHttpServer>(s_folder->filePath("plain"), routes);
        s_tls = std::make_unique<UpdateHttpServer>(s_folder->filePath("tls"), routes, s_trusted.get());
        s_untrustedTls = std::make_unique<UpdateHttpServer>(s_folder->filePath("untrusted"), routes,
                                                            s_untrusted.get());
        // Relies on each server having written a nonzero port to its port file.
        ASSERT_TRUE(s_plain->isListening() && s_tls->isListening() && s_untrustedTls->isListening());
    }

    // Servers go first because their processes use the certificate files and write into s_folder;
    // the folder is removed last.
    static void TearDownTestSuite()
    {
        s_plain.reset();
        s_tls.reset();
        s_untrustedTls.reset();
        s_trusted.reset();
        s_untrusted.reset();
        s_folder.reset();
    }

    // gtest calls this once per TEST_F, so the looping tests call it again for every case.
    void SetUp() override
    {
        QDir(DownLoad::downloadFolder()).removeRecursively();
        QFile::remove(marker());
    }

    // The installer writes its marker into its working folder, so the tests expect it to be
    // started from the test program's folder.
    static QString marker() { return programFolder() + "/installer-ran"; }

    struct Outcome
    {
        // -1 is left only if exec never returns; 99 means the watchdog ended the loop.
        int code = -1;
        QList<SeenBox> boxes;
    };

    // One download as the updater runs it: the dialog shown, the event loop
    // until the dialog ends it; boxes are answered with OK.
    static Outcome download(const QString& link, const QString& sha256, bool replySecure,
                            const std::function<void(DownLoad&)>& whileRunning = {},
                            const std::function<void(DownLoad&)>& beforeStart = {})
    {
        Outcome outcome;
        // Created before the dialog so its 20 ms poll is already running when the first modal box
        // appears.
        BoxWatcher watcher;
        DownLoad dialog;
        // Runs before start so limits such as the byte cap and stall timeout apply to this
        // download.
        if (beforeStart)
            beforeStart(dialog);
        dialog.start(link, sha256, replySecure);
        dialog.show();
        QTimer poke;
        if (whileRunning) {
            // Called every 10 ms for the whole run; callers keep their own flags so that they act
            // only once.
            poke.callOnTimeout([&] { whileRunning(dialog); });
            poke.start(10);
        }
        QTimer watchdog;
        // After 20 s the loop is ended with 99, so a hung download fails the case instead of
        // hanging the test run.
        watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
        watchdog.start(20000);
        // The dialog itself ends the event loop, and its exit code becomes the outcome code.
        outcome.code = qApp->exec();
        outcome.boxes = watcher.boxes;
        return outcome;
    }

    // A program folder of its own, as the installation lays it out, with
    // the updater in "bin"; a process that runs it offscreen.
    static QString layProgramFolder(const QTemporaryDir& tree, QProcess& updater)
    {
        const QString bin = tree.filePath("bin");
        QDir().mkpath(bin);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(QFile::copy(TOLLEN_UPDATE_PROGRAM, bin + "/update"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the updater show its windows without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        updater.setProcessEnvironment(environment);
        return bin;
    }

    // C++17 inline static members need no definition outside the class.
    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<UpdateHttpServer> s_plain;
    static inline std::unique_ptr<UpdateHttpServer> s_tls;
    static inline std::unique_ptr<UpdateHttpServer> s_untrustedTls;
    static inline std::unique_ptr<TestCertificate> s_trusted;
    static inline std::unique_ptr<TestCertificate> s_untrusted;
};

} // namespace

TEST(UpdaterFileName, LastPathComponentReducedToSafeCharacters)
{
    struct Case { const char* link; const char* name; };
    // Query and fragment are dropped, percent escapes are decoded and then characters outside the
    // allowed set are removed; names that are empty, dot names, hidden names and names reduced to
    // a bare extension all yield an empty string.
    const Case cases[] = {
        {"http://h/files/setup.sh", "setup.sh"},
        {"http://h/files/setup.exe?x=1&next=/other.sh#part", "setup.exe"},
        {"http://h/a/b/setup-1.0_x.run", "setup-1.0_x.run"},
        {"http://h/files/my%20setup(1).sh", "mysetup1.sh"},
        {"http://h/files/tollen_desk", "tollen_desk"},   // lands in ../download all the same
        {"http://h/files/", ""},
        {"http://h", ""},
        {"http://h/files/..", ""},
        {"http://h/..%2F..%2Ftollen_desk", ""},
        {"http://h/files/%2E%2E", ""},
        {"http://h/files/.hidden", ""},
        {"http://h/files/%E5%AE%89%E8%A3%85.sh", ""},   // nothing but ".sh" is left
        {"http://h/files/a%2Fb", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownLoad::fileNameOf(c.link), c.name) << c.link;
}

TEST_F(UpdaterTest, TrustedDownloadsStartTheInstallerFromTheDownloadFolder)
{
    struct Case { const char* what; QString link; QString sha256; };
    const Case cases[] = {
        {"https, trusted certificate, no sha256", s_tls->url("/files/setup.sh"), ""},
        {"https with a matching sha256", s_tls->url("/files/setup.sh"), sha256Of(kInstaller).toUpper()},
        {"http with a matching sha256", s_plain->url("/files/setup.sh"), sha256Of(kInstaller)},
        {"no Content-Length", s_plain->url("/files/no-length.sh"), sha256Of(kInstaller)},
        {"named like the program", s_tls->url("/files/tollen_desk"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case, then a stale file of the same name is planted to prove that the download
        // replaces it.
        SetUp();
        // An earlier download of the same name is replaced.
        const QString name = DownLoad::fileNameOf(c.link);
        QDir().mkpath(DownLoad::downloadFolder());
        QFile old(DownLoad::downloadFolder() + "/" + name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old installer");
        old.close();

        LogTail log;
        const Outcome outcome = download(c.link, c.sha256, true);
        EXPECT_EQ(outcome.code, 0);
        // A successful download shows no message box at all.
        EXPECT_TRUE(outcome.boxes.isEmpty());
        const QString installer = QDir::cleanPath(DownLoad::downloadFolder() + "/" + name);
        // The installer runs as its own process, so the marker may appear only after the dialog
        // has ended.
        ASSERT_TRUE(waitUntil([] { return QFile::exists(marker()); }));
        // The installer named itself by the path it was started with, which must be the downloaded
        // file in the download folder.
        EXPECT_EQ(QDir::cleanPath(readAll(marker()).trimmed()), installer);
        EXPECT_EQ(readAll(installer), kInstaller);
        // Masking with 0x7077 keeps the owner, group and other bits and drops Qt's separate user
        // bits, so this checks that group and others get nothing.
        EXPECT_EQ(QFile::permissions(installer) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(QFile::permissions(DownLoad::downloadFolder()) & 0x7077,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Only the installer is left; no temporary or partial file stays beside it.
        EXPECT_EQ(filesIn(DownLoad::downloadFolder()), QStringList{name});
        EXPECT_TRUE(log.contains(QString("[INFO ][下载完成，开始安装 %1]").arg(name)));
    }
    // Nothing beside the test program was touched.
    EXPECT_FALSE(QFile::exists(programFolder() + "/tollen_desk"));
}

TEST_F(UpdaterTest, FailedOrRefusedDownloadsStartNothingAndLeaveNothing)
{
    const QString rightSum = sha256Of(kInstaller);
    // 64 zero digits have the right form, so it passes the format check and fails only in the
    // comparison.
    const QString wrongSum = QString(64, '0');
    // A port nobody listens on: the server refuses the link.
    QTcpServer closed;
    // Listening on an ephemeral port and closing it at once leaves a local port that nothing is
    // expected to listen on.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QString("https://127.0.0.1:%1/files/setup.sh").arg(closed.serverPort());
    closed.close();
    // box: the whole text, in the program's words; logged: what the log line adds.
    struct Case { const char* what; QString link; QString sha256; bool replySecure; QString box; bool requested;
                  QString logged = QString(); };
    const Case cases[] = {
        {"untrusted certificate", s_untrustedTls->url("/files/setup.sh"), "", true, "下载失败:服务器证书无效", false},
        {"404", s_tls->url("/files/missing.sh"), "", true, "下载失败:HTTP状态404", true},
        {"500", s_tls->url("/files/error.sh"), "", true, "下载失败:HTTP状态500", true},
        {"redirect not followed", s_tls->url("/files/moved.sh"), "", true, "下载失败:HTTP状态302", true},
        {"body shorter than its length", s_plain->url("/files/short.sh"), rightSum, true, "下载失败:服务器断开了连接",
         true, "(Connection closed)"},
        {"refused", refused, "", true, "下载失败:服务器拒绝连接", false, "(Connection refused)"},
        {"sha256 mismatch over https", s_tls->url("/files/setup.sh"), wrongSum, true, "安装程序校验失败,已取消安装",
         true},
        {"sha256 mismatch over http", s_plain->url("/files/setup.sh"), wrongSum, true,
         "安装程序校验失败,已取消安装", true},
        {"http without sha256", s_plain->url("/files/setup.sh"), "", true, "下载地址未加密且无校验值,已取消更新",
         false},
        {"reply over plain http", s_tls->url("/files/setup.sh"), rightSum, false, "更新地址未加密,已取消自动更新",
         false},
        {"not http or https", "file:///bin/sh", rightSum, true, "下载地址无效,已取消更新", false},
        {"sha256 not 64 hex digits", s_tls->url("/files/setup.sh"), "xyz", true, "更新校验值无效,已取消更新",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Summed over all three servers, because a wrongly followed redirect or link could reach
        // any of them.
        const int before = s_plain->requests().size() + s_tls->requests().size() + s_untrustedTls->requests().size();
        LogTail log;
        const Outcome outcome = download(c.link, c.sha256, c.replySecure);
        // Every refused or failed download ends the dialog with 1 after one error box.
        EXPECT_EQ(outcome.code, 1);
        ASSERT_EQ(outcome.boxes.size(), 1);
        EXPECT_EQ(outcome.boxes.front().title, "错误");
        EXPECT_EQ(outcome.boxes.front().text, c.box);
        // The log line starts with the box text, and some cases add the system's reason after it.
        EXPECT_TRUE(log.contains("[ERROR][" + c.box + c.logged)) << c.logged.toStdString();
        EXPECT_TRUE(filesIn(DownLoad::downloadFolder()).isEmpty()) << filesIn(DownLoad::downloadFolder()).join(',').toStdString();
        EXPECT_FALSE(QFile::exists(marker()));
        EXPECT_FALSE(log.contains("开始安装"));
        const int after = s_plain->requests().size() + s_tls->requests().size() + s_untrustedTls->requests().size();
        EXPECT_EQ(after > before, c.requested);
    }
}

// Too long or stalled: the error box, nothing kept, and memory and time stay bounded.
TEST_F(UpdaterTest, OversizedAndStalledDownloadsAreGivenUp)
{
    // 100000 bytes; big.sh sends 100 copies of a body longer than 4000 bytes, so its length alone
    // exceeds the cap.
    constexpr qint64 kCap = 100 * 1000;
    struct Case { const char* what; QString path; QString box; };
    const Case cases[] = {
        {"length over the cap", "/files/big.sh",
         QString("下载失败:文件长度%1字节超过上限100000字节").arg((kInstaller.size() + 4002) * 100)},
        {"endless body without a length", "/files/endless.sh", "下载失败:文件超过上限100000字节"},
        {"endless body claiming 5 GB", "/files/endless-declared.sh",
         "下载失败:文件长度5000000000字节超过上限100000字节"},
        {"server that stops sending", "/files/stall-small.sh", "下载失败:1.5秒内未收到数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LogTail log;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = download(s_tls->url(c.path), "", true, {}, [&](DownLoad& dialog) {
            dialog.setMaxBytes(kCap);
            dialog.setStallTimeout(1500);
        });
        // 15 s stays below the 20 s watchdog, so a download that is never given up fails here
        // instead of only through exit code 99.
        EXPECT_LT(clock.elapsed(), 15000);
        EXPECT_EQ(outcome.code, 1);
        ASSERT_EQ(outcome.boxes.size(), 1);
        EXPECT_EQ(outcome.boxes.front().title, "错误");
        EXPECT_EQ(outcome.boxes.front().text, c.box);
        EXPECT_TRUE(log.contains("[ERROR][" + c.box + "]"));
        EXPECT_TRUE(filesIn(DownLoad::downloadFolder()).isEmpty());
        EXPECT_FALSE(QFile::exists(marker()));
    }
    // The default cap is larger than 1e9 bytes, so real installers are not caught by the small cap
    // used here.
    EXPECT_GT(DownLoad::kDefaultMaxBytes, 1000LL * 1000 * 1000);
}

TEST_F(UpdaterTest, AnInstallerThatDoesNotStartEndsWithOne)
{
    LogTail log;
    // The file downloads and its digest matches, but it has no interpreter line, so the system
    // cannot start it.
    const Outcome outcome = download(s_plain->url("/files/not-a-program"), sha256Of(kNotAProgram), true);
    EXPECT_EQ(outcome.code, 1);
    // Failing to start the installer shows no box; only the exit code 1 and the error log line
    // report it.
    EXPECT_TRUE(outcome.boxes.isEmpty());
    EXPECT_TRUE(log.contains("[INFO ][下载完成，开始安装 not-a-program]"));
    EXPECT_TRUE(log.contains("[ERROR][启动安装程序失败:" + DownLoad::downloadFolder() + "/not-a-program]"));
}

TEST_F(UpdaterTest, LinksWithoutAFileNameLeaveTheDialogIdle)
{
    struct Case { QString link; QString logged; };
    const Case cases[] = {
        {"", "[ERROR][检查更新的URL为空]"},
        {s_tls->url("/files/"), "[ERROR][更新下载程序获取到的文件名为空]"},
        {s_tls->url("/files/..%2F..%2Ftollen_desk"), "[ERROR][更新下载程序获取到的文件名为空]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        LogTail log;
        // None of these links may cause a request, so the https server's log count must not grow.
        const int before = s_tls->requests().size();
        bool closed = false;
        // The user closes the idle dialog.
        const Outcome outcome = download(c.link, "", true, [&](DownLoad& dialog) {
            // The flag makes sure only one delayed close is scheduled, even though this runs every
            // 10 ms.
            if (!closed && dialog.isVisible()) {
                closed = true;
                QTimer::singleShot(100, &dialog, &QWidget::close);
            }
        });
        // Closing the idle dialog counts as a normal end with 0.
        EXPECT_EQ(outcome.code, 0);
        EXPECT_TRUE(outcome.boxes.isEmpty());
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(s_tls->requests().size(), before);
    }
}

TEST_F(UpdaterTest, ClosingDuringTheDownloadEndsWithZeroAndLeavesNothing)
{
    // Uses the program's style sheet so the kept picture looks like the program; the style is
    // cleared again at the end so later tests are not affected.
    useProgramStyle();
    bool closed = false;
    QImage midway;
    // The wrong digest never matters because stall.sh never completes; the case is ended by
    // closing the dialog.
    const Outcome outcome = download(s_plain->url("/files/stall.sh"), QString(64, 'a'), true, [&](DownLoad& dialog) {
        auto* bar = dialog.findChild<QProgressBar*>("progressBar");
        if (!closed && bar->value() > 0) {
            closed = true;
            // The picture is taken while the bar is partly filled, between 0 and its maximum.
            EXPECT_LT(bar->value(), bar->maximum());
            midway = dialog.grab().toImage();
            dialog.close();
        }
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(outcome.boxes.isEmpty());
    // Closing mid-download removes the partial file and starts nothing.
    EXPECT_TRUE(filesIn(DownLoad::downloadFolder()).isEmpty());
    EXPECT_FALSE(QFile::exists(marker()));
    keepScreenshot(midway, "update-download.png");
    qApp->setStyleSheet(QString());
}

TEST(UpdaterProgram, WithoutItsArgumentsItSaysSoAndEndsWithZero)
{
    struct Case { QStringList arguments; };
    // No arguments, and a link with nothing after it: both are too few.
    const Case cases[] = {{{"update"}}, {{"update", "https://127.0.0.1:1/files/setup.sh"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        BoxWatcher watcher;
        LogTail log;
        // runUpdater returns 0 once the single box has been answered by the watcher.
        EXPECT_EQ(runUpdater(*qApp, c.arguments), 0);
        ASSERT_EQ(watcher.boxes.size(), 1);
        EXPECT_EQ(watcher.boxes.front().title, "参数错误");
        EXPECT_EQ(watcher.boxes.front().text, "不能直接启动本系统");
        EXPECT_EQ(watcher.boxes.front().buttons, QStringList{"确定"});
        EXPECT_TRUE(log.contains("[ERROR][KUNO交易系统启动...]"));
        // runUpdater sets the application name even when its arguments are missing.
        EXPECT_EQ(QCoreApplication::applicationName(), "kuno_trad_update");
    }
}

TEST(UpdaterProgram, AFatalSignalLeavesTheUpdatersDump)
{
    // Dumps go to the dump folder beside the program folder; it is emptied first so that exactly
    // one new file can be counted.
    const QString dumps = QDir::cleanPath(programFolder() + "/../dump");
    QDir(dumps).removeRecursively();
    // The threadsafe style re-runs the test binary for the child instead of forking the running Qt
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the updater's start-up and faults while its box is up.
    EXPECT_EXIT(
        {
            QTimer::singleShot(100, [] { std::raise(SIGSEGV); });
            runUpdater(*qApp, {"update"});
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList files = QDir(dumps).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The dump name is a fixed prefix followed by an eight-digit and a six-digit field.
    EXPECT_TRUE(QRegularExpression(R"(^trader-1\.1\.4-\d{8}\.\d{6}\.dmp$)").match(files.front()).hasMatch())
        << files.front().toStdString();
}

TEST_F(UpdaterTest, TheRealProgramDownloadsChecksAndStartsTheInstaller)
{
    QTemporaryDir tree;
    QProcess updater;
    const QString bin = layProgramFolder(tree, updater);
    // The updater takes four arguments here: the link, a style sheet, the digest and a final word.
    updater.start(bin + "/update", {s_plain->url("/files/setup.sh"), "QWidget { color: black; }",
                                    sha256Of(kInstaller), "verified"});
    ASSERT_TRUE(updater.waitForFinished(30000));
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.exitCode(), 0);
    // The installer is started from bin and records a path under the download folder beside bin,
    // not inside it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(bin + "/installer-ran"); }));
    EXPECT_EQ(QDir::cleanPath(readAll(bin + "/installer-ran").trimmed()), tree.filePath("download/setup.sh"));
    const QString logs = QDir(tree.filePath("log")).entryList(QDir::Files).join(',');
    // Logs are written to the log folder of the tree, beside bin.
    EXPECT_FALSE(logs.isEmpty()) << "the updater logs beside its program folder";
}

// A disk that fills while the installer is saved: the installer stays
// within Qt's write buffer, so that only the last flush meets the file-size
// limit, or it outgrows the buffer, so that a write while it arrives does.
// The box says so in the program's words, the log keeps the system's, and
// nothing is started or left.
TEST_F(UpdaterTest, TheRealProgramStartsNothingWhenTheInstallerCannotBeSaved)
{
    struct Case { const char* what; QString path; QString installer; };
    const Case cases[] = {
        {"at the last flush", "/files/12k.sh", kInstaller + "#" + QString(12000, 'x') + "\n"},
        {"while it arrives", "/files/40k.sh", kInstaller + "#" + QString(40000, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tree;
        QProcess updater;
        const QString bin = layProgramFolder(tree, updater);
        // The shell passes the ignored SIGXFSZ on, so a write past the limit
        // fails with EFBIG; "ulimit -f 16" allows 8 KiB (the log stays smaller).
        updater.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"", bin + "/update",
                                  s_plain->url(c.path), "QWidget { color: black; }", sha256Of(c.installer),
                                  "verified"});
        ASSERT_TRUE(updater.waitForStarted());
        // Collects the download-failure lines from every log file in the tree.
        const auto failure = [&] {
            QString logged;
            for (const QString& name : filesIn(tree.filePath("log")))
                logged += readAll(tree.filePath("log/" + name));
            return logged.split('\n').filter("[ERROR][下载失败:");
        };
        // The log writes its lines out every few seconds.
        ASSERT_TRUE(
            waitUntil([&] { return updater.state() == QProcess::NotRunning || !failure().isEmpty(); }, 30000));
        // The updater must still be running when the failure is logged; an early exit is reported
        // with its code.
        EXPECT_EQ(updater.state(), QProcess::Running) << "ended with " << updater.exitCode();
        // Exactly one failure line: the same error must not be logged twice.
        EXPECT_EQ(failure().size(), 1);
        EXPECT_TRUE(failure().value(0).contains("[ERROR][下载失败:磁盘空间不足(File too large)]"))
            << failure().value(0).toStdString();
        EXPECT_FALSE(QFile::exists(bin + "/installer-ran"));
        const QStringList left = filesIn(tree.filePath("download"));
        EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
        // The test does not interact with the still-running updater, so it is killed before the
        // next case.
        updater.kill();
        updater.waitForFinished();
    }
}
