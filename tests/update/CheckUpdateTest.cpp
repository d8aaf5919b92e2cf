/*
 * Tests the desktop program's update check against local HTTP servers built from a table of canned
 * replies. Suite setup makes a trusted test certificate and two servers, plain and TLS, serving
 * the same routes. Each test replaces the updater in programFolder() with a shell script that
 * records its arguments, then runs a check and reads the log lines, message boxes and recorded
 * arguments it left. The servers keep every request for the whole suite, so tests that count
 * requests compare against a count taken before, or rely on a path being asked in only one test.
 */
#include "DeskTestApp.h"
#include "AnalysisUpdate.h"
#include "CheckDownLoad.h"
#include "ICheckUpdate.h"
#include "MJson.h"
#include "SysUpdate.h"
#include "UpdateHttpServer.h"
#include "UpdateTestKit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTemporaryDir>

#include <memory>

// Registered during static initialisation so gtest sets it up before the first test; gtest takes
// ownership of the pointer.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// The version every check runs as; a reply offering this same version must end as already up to
// date.
const char* const kRunning = "1.0.5223";
const QString kRemark = "<h3>1.1.0</h3><ul><li>新增<b>风控</b>提醒</li></ul>";
// Has the form a SHA-256 value takes, 64 hex digits; no file is hashed against it in these tests.
const QString kSha256 = QString(64, 'a');

// The offer appears twice, at the top level and as the only entry of "other", with the same
// version and link in both; sha256 is added only when non-empty, so routes can offer replies
// without it.
QString reply(const QString& version, const QString& link, const QString& sha256 = {},
              const QString& remark = kRemark)
{
    QVariantMap offer{{"version", version}, {"date", "2021-04-13"}, {"name", "Tollen"}, {"link", link},
                      {"remark", remark}};
    if (!sha256.isEmpty())
        offer.insert("sha256", sha256);
    QVariantMap top = offer;
    top.insert("other", QVariantList{offer});
    return QString::fromUtf8(MJson::serialize(top));
}

// The updater's stand-in beside the test program: keeps its arguments.
const QByteArray kFakeUpdater =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/update-args.tmp\"\n"
    "mv \"$dir/update-args.tmp\" \"$dir/update-args\"\n";

// The endings of a check that asks nothing, as the log shows them.
const QStringList kEndings = {"得到检查的更新的URL为空、反回", "检查更新获取到的数据为空", "检查更新失败:",
                              "检查更新版本获取到的URL为空", "已是最新版无需更新", "已取消自动更新",
                              "已取消更新", "用户取消更新", "开始下载:"};

class CheckUpdateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        s_certificate = std::make_unique<TestCertificate>();
        ASSERT_TRUE(s_certificate->make());
        s_certificate->trust();

        // Offered links name port 1 on loopback, where the refused-connection case shows nothing
        // listens; with the updater replaced, a link is only compared as an argument.
        const QList<HttpRoute> routes = {
            {"/tollen/update.json", reply("1.0.5223", "https://127.0.0.1:1/setup.sh")},
            {"/reply/same?from=desk", reply("1.0.5223", "https://127.0.0.1:1/setup.sh")},
            {"/reply/two-parts", reply("2.0", "https://127.0.0.1:1/setup.sh")},
            {"/reply/empty", ""},
            {"/reply/not-json", "{\n  \"version\": \"1.1.0\",\n  \"link\": oops\n}"},
            {"/reply/html", "<html><body>500</body></html>", 500},
            {"/reply/array", "[" + reply("1.1.0", "https://127.0.0.1:1/setup.sh") + "]"},
            {"/reply/no-link", R"({"version":"1.1.0","date":"2021-04-13"})"},
            {"/reply/empty-link", reply("1.1.0", "")},
            {"/reply/newer", reply("1.1.0", "https://127.0.0.1:1/files/setup.sh")},
            {"/reply/no-remark", reply("1.1.0", "https://127.0.0.1:1/files/setup.sh", {}, "")},
            {"/reply/http-link", reply("1.1.0", "http://127.0.0.1:1/files/setup.sh")},
            {"/reply/http-link-sha", reply("1.1.0", "http://127.0.0.1:1/files/setup.sh", kSha256)},
            {"/reply/ftp-link", reply("1.1.0", "ftp://127.0.0.1/files/setup.sh", kSha256)},
            {"/reply/bad-sha", reply("1.1.0", "https://127.0.0.1:1/files/setup.sh", "abc")},
            {"/reply/oversized", reply("1.1.0", "https://127.0.0.1:1/files/setup.sh") + QString(64 * 1024, ' ')},
            {"/reply/endless", QString(4096, ' '), 200, "endless"},
            {"/reply/endless-declared", QString(4096, ' '), 200, "endless", 1,
             {{"Content-Length", "5000000000"}}},
            {"/reply/stall", reply("1.1.0", "https://127.0.0.1:1/files/setup.sh"), 200, "stall"},
            {"/reply/moved", "", 302, "normal", 1, {{"Location", "/reply/newer"}}},
        };
        // Both servers get the same table but separate folders under the suite's temporary
        // directory; only s_tls is given the certificate.
        s_plain = std::make_unique<UpdateHttpServer>(s_folder->filePath("plain"), routes);
        s_tls = std::make_unique<UpdateHttpServer>(s_folder->filePath("tls"), routes, s_certificate.get());
        ASSERT_TRUE(s_plain->isListening());
        ASSERT_TRUE(s_tls->isListening());
    }

    static void TearDownTestSuite()
    {
        // The servers go before the certificate and folder they were built from.
        s_plain.reset();
        s_tls.reset();
        s_certificate.reset();
        s_folder.reset();
    }

    void SetUp() override
    {
        // A file left by an earlier test would otherwise read as this test's updater run; the
        // script is written again because one test deletes it.
        QFile::remove(argumentsFile());
        ASSERT_TRUE(writeExecutable(programFolder() + "/update", kFakeUpdater));
    }

    static QString argumentsFile() { return programFolder() + "/update-args"; }

    // What the updater stand-in was started with; empty when it never ran.
    static QStringList updaterArguments(int waitMs)
    {
        // The script writes under a temporary name and renames it, so once the file exists it is
        // complete; if the wait runs out, the open below fails and an empty list comes back.
        waitUntil([] { return QFile::exists(argumentsFile()); }, waitMs);
        QFile file(argumentsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList arguments;
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments << QString::fromUtf8(argument);
        // Each argument ends in a NUL, so split leaves one empty piece at the end: "a", NUL, "b",
        // NUL gives a, b and an empty string.
        arguments.removeLast();   // after the last terminator
        return arguments;
    }

    static void startCheck(const QString& url)
    {
        // Create hands back the same object each time, so each call reconfigures that one object
        // before starting a check.
        ICheckUpdate* check = ICheckUpdate::Create();
        check->setVersion(kRunning);
        check->setUpdateUrl(url.toUtf8().constData());
        check->checkUpdate();
    }

    // Runs one check to its end; the lines it logged.
    QStringList runCheck(const QString& url)
    {
        // Made before the check starts, so lines the check logs at once are not missed.
        LogTail log;
        startCheck(url);
        // The check counts as ended at the first line containing any of kEndings, whatever the
        // outcome was.
        const auto ended = [&log] {
            const QString text = log.lines().join('\n');
            for (const QString& ending : kEndings)
                if (text.contains(ending))
                    return true;
            return false;
        };
        // On a timeout the lines so far are still returned, so each case's own expectations show
        // what was logged.
        EXPECT_TRUE(waitUntil(ended)) << url.toStdString();
        return log.lines();
    }

    static QList<QVariantMap> requestsFor(const UpdateHttpServer& server, const QString& path)
    {
        QList<QVariantMap> found;
        // Compares the stored path exactly, query included, as the "/reply/same?from=desk" route
        // needs.
        for (const QVariantMap& request : server.requests())
            if (request.value("path").toString() == path)
                found << request;
        return found;
    }

    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<TestCertificate> s_certificate;
    static inline std::unique_ptr<UpdateHttpServer> s_plain;
    static inline std::unique_ptr<UpdateHttpServer> s_tls;
};

bool logged(const QStringList& lines, const QString& text)
{
    // filter keeps lines containing the text, so an expected entry may be a prefix, such as the
    // JSON error line cut before its byte offset.
    return !lines.filter(text).isEmpty();
}

} // namespace

TEST(CheckUpdate, VersionRuleComparesThePartsInOrder)
{
    struct Case { const char* offered; const char* running; bool newer; };
    const Case cases[] = {
        {"1.0.5300", "1.0.5223", true},
        {"1.1.0", "1.0.5223", true},
        {"2.0.0", "1.0.5223", true},
        {"1..0..5300", "1.0.5223", true},   // empty parts dropped
        {"2.0.0", "1.9.9", true},
        {"0.9.9999", "1.0.5223", false},    // an earlier part decides
        {"1.0.5223", "1.0.5223", false},
        {"1.0.5000", "1.0.5223", false},
        {"1.0", "1.0.5223", false},          // fewer than three parts
        {"2.0", "1.0.5223", false},
        {"1.0.5223.7", "1.0.5223", false},   // later parts ignored
        {"1.5.0", "2.0.0", false},
        {"1.0.x", "1.0.5223", false},        // not a number: 0
        {"1.0.5224", "1.0", false},
        {"99999999999.0.0", "1.0.5223", true},
    };
    // Going by the cases: parts compare left to right and the first that differs decides; only the
    // first three count, an offer with fewer than three is never newer, a part that is not a
    // number counts as 0, and 99999999999 still compares as larger than 1.
    for (const Case& c : cases)
        EXPECT_EQ(SysUpdate::isNewVersion(c.offered, c.running), c.newer) << c.offered << " vs " << c.running;
}

TEST(CheckUpdate, CreateReturnsTheOneObject)
{
    // Two calls give one pointer; startCheck depends on this single object.
    ICheckUpdate* first = ICheckUpdate::Create();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(ICheckUpdate::Create(), first);
}

TEST_F(CheckUpdateTest, RepliesWithNothingToOfferEndInTheirLogLine)
{
    struct Case { const char* what; QString url; QStringList expected; };
    // Each case expects its lines, no message box and no updater run; the JSON error case expects
    // two lines because a reply that fails to parse leaves no link.
    const Case cases[] = {
        {"empty address", "", {"[ERROR][得到检查的更新的URL为空、反回]"}},
        {"refused connection", "https://127.0.0.1:1/reply", {"[ERROR][检查更新失败:Connection refused]"}},
        {"empty body", s_tls->url("/reply/empty"), {"[ERROR][检查更新获取到的数据为空]"}},
        {"not JSON, error on line 3", s_tls->url("/reply/not-json"),
         {"[ERROR][解析更新的json错误:errNo=3 error=at byte ", "[ERROR][检查更新版本获取到的URL为空]"}},
        {"error page", s_tls->url("/reply/html"), {"[ERROR][检查更新失败:HTTP状态500]"}},
        {"redirect, not followed", s_tls->url("/reply/moved"), {"[ERROR][检查更新失败:HTTP状态302]"}},
        {"top-level array", s_tls->url("/reply/array"), {"[ERROR][检查更新版本获取到的URL为空]"}},
        {"no link", s_tls->url("/reply/no-link"), {"[ERROR][检查更新版本获取到的URL为空]"}},
        {"empty link", s_tls->url("/reply/empty-link"), {"[ERROR][检查更新版本获取到的URL为空]"}},
        {"same version, query kept", s_tls->url("/reply/same?from=desk"),
         {"[INFO ][版本:1.0.5223 已是最新版无需更新]"}},
        {"two-part version", s_tls->url("/reply/two-parts"), {"[INFO ][版本:1.0.5223 已是最新版无需更新]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxWatcher watcher;
        const QStringList lines = runCheck(c.url);
        for (const QString& text : c.expected)
            EXPECT_TRUE(logged(lines, text)) << text.toStdString() << "\n" << lines.join('\n').toStdString();
        EXPECT_TRUE(watcher.boxes.isEmpty());
        EXPECT_FALSE(QFile::exists(argumentsFile()));
    }

    // The request is the configured address as it stands, and says nothing of the version.
    for (const QString& path : {QString("/reply/not-json"), QString("/reply/same?from=desk")}) {
        const QList<QVariantMap> requests = requestsFor(*s_tls, path);
        ASSERT_EQ(requests.size(), 1) << path.toStdString();
        EXPECT_EQ(requests.front().value("method"), "GET");
        const QVariantMap headers = requests.front().value("headers").toMap();
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            EXPECT_FALSE(it.value().toString().contains("5223")) << it.key().toStdString();
    }
}

TEST_F(CheckUpdateTest, OffersThatCannotBeTrustedAreNotAsked)
{
    struct Case { const char* what; QString url; QString expected; };
    const Case cases[] = {
        {"reply over plain http", s_plain->url("/reply/newer"), "[ERROR][更新地址未加密,已取消自动更新]"},
        {"http link without sha256", s_tls->url("/reply/http-link"), "[ERROR][下载地址未加密且无校验值,已取消更新]"},
        {"neither http nor https", s_tls->url("/reply/ftp-link"), "[ERROR][下载地址无效,已取消更新]"},
        {"sha256 not 64 hex digits", s_tls->url("/reply/bad-sha"), "[ERROR][更新校验值无效,已取消更新]"},
    };
    // Each refusal must come before any question box and before the updater starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxWatcher watcher;
        const QStringList lines = runCheck(c.url);
        EXPECT_TRUE(logged(lines, c.expected)) << lines.join('\n').toStdString();
        EXPECT_TRUE(watcher.boxes.isEmpty());
        EXPECT_FALSE(QFile::exists(argumentsFile()));
    }
    // A plain address is not even asked.
    EXPECT_TRUE(requestsFor(*s_plain, "/reply/newer").isEmpty());
}

// Replies that are too long or too slow are given up, with a line in the log,
// while only a bounded part of them is ever held.
TEST_F(CheckUpdateTest, LongAndSlowRepliesAreGivenUp)
{
    struct Case { const char* what; QString path; QString expected; };
    const Case cases[] = {
        {"a body over 64 KiB with its length", "/reply/oversized", "[ERROR][检查更新失败:回复长度"},
        {"an endless body without a length", "/reply/endless", "[ERROR][检查更新失败:回复超过65536字节]"},
        {"an endless body claiming 5 GB", "/reply/endless-declared",
         "[ERROR][检查更新失败:回复长度5000000000字节超过65536字节]"},
        {"a server that stops sending", "/reply/stall", "[ERROR][检查更新失败:1.5秒内未完成]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the check, because other tests share the server's request history.
        const int before = requestsFor(*s_tls, c.path).size();
        LogTail log;
        AnalysisUpdate analysis;
        CheckDownLoad download;
        download.setAnalysisUpdate(&analysis);
        download.setUpdateUrl(s_tls->url(c.path));
        // 1.5 s bounds the stalled reply; the 8000 ms wait below leaves room beyond it.
        download.setTimeout(1500);
        int finished = 0;
        // finish must never fire for a failed check; this is checked at once and again after a
        // further pause.
        QObject::connect(&download, &CheckDownLoad::finish, [&finished] { ++finished; });
        download.check(kRunning);
        EXPECT_TRUE(waitUntil([&log] { return log.contains("检查更新失败:"); }, 8000)) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.contains(c.expected)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(requestsFor(*s_tls, c.path).size(), before + 1);
        // Nothing further comes of it.
        waitUntil([] { return false; }, 200);
        // Exactly one line containing the check's log prefix: the failure is logged once.
        EXPECT_EQ(log.lines().filter("检查更新").size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(finished, 0);
    }
}

TEST_F(CheckUpdateTest, TheQuestionShowsTheOfferAndRefusingStartsNothing)
{
    // The program's style is applied for the kept screenshot and cleared at the end so later tests
    // see the default.
    useProgramStyle();
    struct Case { const char* path; bool detailButton; QString detailText; };
    const Case cases[] = {
        {"/reply/newer", true, "1.1.0\n新增风控提醒"},   // rich text: shown formatted
        {"/reply/no-remark", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The callback's false is the refusal the test then expects in the log.
        BoxWatcher watcher([](MMsgDlg& box) {
            // Open the detail pane for the picture; then refuse.
            for (QPushButton* button : box.findChildren<QPushButton*>())
                if (button->text() == "查看明细" && !button->isHidden()) {
                    const SeenBox before = BoxWatcher::look(box);
                    EXPECT_FALSE(before.detailShown) << "the detail starts collapsed";
                    button->click();
                    box.adjustSize();
                }
            return false;
        });
        const QStringList lines = runCheck(s_tls->url(c.path));
        ASSERT_EQ(watcher.boxes.size(), 1);
        const SeenBox& box = watcher.boxes.front();
        EXPECT_EQ(box.title, "问询");
        EXPECT_EQ(box.text, "2021-04-13发布新版本：1.1.0 更新会退出当前系统，是否立即更新");
        EXPECT_EQ(box.buttons, (QStringList{"是", "否"}));
        EXPECT_EQ(box.detailButton, c.detailButton);
        // An HTML remark is expected as its plain text, tags gone and the heading on its own line;
        // an empty remark gives no detail button.
        EXPECT_EQ(box.detailText, c.detailText);
        if (c.detailButton)
            keepScreenshot(box.picture, "update-question.png");
        EXPECT_TRUE(logged(lines, "[INFO ][当前版本:1.0.5223 新版本:1.1.0 用户取消更新]"));
        EXPECT_FALSE(logged(lines, "开始下载"));
        EXPECT_FALSE(QFile::exists(argumentsFile()));
    }
    qApp->setStyleSheet(QString());
}

TEST_F(CheckUpdateTest, AcceptingStartsTheUpdaterAndEndsTheLoginDialogAndTheLoop)
{
    // Quotes, a CSS comment and non-ASCII text check that the style sheet reaches the updater
    // unchanged as its second argument.
    const QString styleSheet = "QWidget { color: #123456; } /* 风控 \"样式\" */\n";
    qApp->setStyleSheet(styleSheet);
    struct Case { const char* path; QString link; QString sha256; };
    const Case cases[] = {
        {"/reply/newer", "https://127.0.0.1:1/files/setup.sh", ""},
        {"/reply/http-link-sha", "http://127.0.0.1:1/files/setup.sh", kSha256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QFile::remove(argumentsFile());
        LogTail log;
        BoxWatcher watcher;
        int dialogResult = -1;
        // The login dialog is running when the answer comes.
        QTimer::singleShot(0, [&] {
            QDialog login;
            login.show();
            startCheck(s_tls->url(c.path));
            dialogResult = login.exec();
        });
        QTimer watchdog;
        // A hang ends the loop with 99, failing the loopResult check instead of blocking the
        // suite.
        watchdog.callOnTimeout([] { QCoreApplication::exit(99); });
        watchdog.start(20000);
        const int loopResult = qApp->exec();

        EXPECT_EQ(loopResult, 0);
        EXPECT_EQ(dialogResult, 0);
        ASSERT_EQ(watcher.boxes.size(), 1);
        // Expected in order: link, style sheet, sha256 (empty for the https offer) and "verified".
        EXPECT_EQ(updaterArguments(10000), (QStringList{c.link, styleSheet, c.sha256, "verified"}));
        EXPECT_TRUE(log.contains("[INFO ][开始下载:当前版本:1.0.5223 新版本:1.1.0]"));
    }
    qApp->setStyleSheet(QString());
}

TEST_F(CheckUpdateTest, AnUpdaterThatDoesNotStartLeavesTheProgramRunning)
{
    // Without the updater the start fails; SetUp writes it again for the next test.
    QFile::remove(programFolder() + "/update");
    LogTail log;
    BoxWatcher watcher;
    QDialog login;
    login.show();
    startCheck(s_tls->url("/reply/newer"));
    ASSERT_TRUE(waitUntil([&log] { return log.contains("启动更新程序失败:"); }));
    EXPECT_TRUE(log.contains(QString("[ERROR][启动更新程序失败:%1/update]").arg(programFolder())));
    // No exit was asked for: a loop started now keeps running until told.
    QTimer::singleShot(200, [] { QCoreApplication::exit(7); });
    // The loop returns 7, the code from this timer, and the login dialog is still shown.
    EXPECT_EQ(qApp->exec(), 7);
    EXPECT_TRUE(login.isVisible());
}

TEST_F(CheckUpdateTest, EveryCheckRunsOnItsOwn)
{
    // Two checks started back to back must each send their own request and each log their own
    // result.
    const QString path = "/tollen/update.json";
    const int before = requestsFor(*s_tls, path).size();
    LogTail log;
    startCheck(s_tls->url(path));
    startCheck(s_tls->url(path));
    ASSERT_TRUE(waitUntil([&log] { return log.lines().filter("已是最新版无需更新").size() == 2; }));
    EXPECT_EQ(requestsFor(*s_tls, path).size(), before + 2);
}
