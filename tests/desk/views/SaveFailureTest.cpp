// Every file the program saves, saved while writes fail: a full disk made
// certain by a file-size limit (setrlimit(RLIMIT_FSIZE) with SIGXFSZ
// ignored gives EFBIG). The limit holds in a child process, this program
// started again with "--saver": the savers run there, on a program folder
// the test made, and the log lines reach the test through the child's
// standard error stream, a pipe, which no size limit stops. The child drops
// root's power to pass file modes, so a read-only folder is one there too,
// unless the test asks it to keep them (TOLLEN_SAVER_KEEPS_ROOTS_POWERS) or
// to run as another user id (TOLLEN_SAVER_USER), for what asks whose a file is.
// With "kill" the child dies by SIGKILL at the first write past the limit:
// a save cut off at a known point.

#include "Backdate.h"
#include "KULogManager.h"
#include "MExportExcel.h"
#include "MLogMgr.h"
#include "MSaveFile.h"
#include "FileDialogDriver.h"
#include "ModalBoxes.h"
#include "OPRiskNet.h"
#include "QStringPrinter.h"
#include "TdAcctExport.h"
#include "VBanOpenView.h"
#include "VInvPstView.h"
#include "VQryMoreFrame.h"
#include "VQryMoreRiskMsg.h"
#include "VSettlementView.h"
#include "VTdAcctModel.h"
#include "VTdAcctView.h"
#include "VUserConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <grp.h>
#include <functional>
#include <linux/capability.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The folder that goes as a save makes its scratch folder in it, as if
// another program removed it then; the save's own call comes after. Made on
// first use: libraries make folders before this file's globals are.
QString& vanishing()
{
    static QString folder;
    return folder;
}

void vanishBeforeScratch(const char* path)
{
    if (std::strstr(path, ".tollen-scratch-") != nullptr && !vanishing().isEmpty()) {
        QDir(vanishing()).removeRecursively();
        vanishing().clear();
    }
}

} // namespace

extern "C" int mkdir(const char* path, mode_t mode) noexcept
{
    vanishBeforeScratch(path);
    static const auto real = reinterpret_cast<int (*)(const char*, mode_t)>(::dlsym(RTLD_NEXT, "mkdir"));
    return real(path, mode);
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode) noexcept
{
    vanishBeforeScratch(path);
    static const auto real = reinterpret_cast<int (*)(int, const char*, mode_t)>(::dlsym(RTLD_NEXT, "mkdirat"));
    return real(folder, path, mode);
}

namespace {

const char* const kSaverArgument = "--saver";
const char* const kKilledAtLimit = "kill";

// The message boxes a saver showed, one line each, for the test to read.
void printBoxes(const ModalBoxes& boxes)
{
    for (const ModalBoxes::Box& box : boxes.boxes)
        std::fprintf(stderr, "box=%s\n", qPrintable(box.text));
}

// The file an export writes, or the name typed in its dialog: the test's
// choice, else the saver's own.
QString savedAs(const char* fallback)
{
    return qEnvironmentVariable("TOLLEN_SAVE_AS", QString::fromUtf8(fallback));
}

// The history panel's PDF file as the user asks for it, the boxes it showed
// printed.
void exportPdf()
{
    ModalBoxes boxes;
    FileDialogDriver files(boxes);
    files.folder = QStringLiteral("../out");
    files.answer = savedAs("report.pdf");
    VQryMoreRiskMsg panel;
    panel.findChild<VQryMoreFrame*>()->pdf();
    printBoxes(boxes);
}

// Each saver as the program calls it, run from the program folder "bin".
const std::map<QString, std::function<void()>>& savers()
{
    static const std::map<QString, std::function<void()>> table = {
        {"layout",
         [] {
             VUserConfig config;
             config.loadData(QDir::currentPath());
             config.saveUserLayout(QByteArray(870, 'L'));
         }},
        {"history",
         [] {
             VUserConfig config;
             config.loadData(QDir::currentPath());
             config.save(QString(80, 'u'), QString(), 0, false);
         }},
        {"server address", [] { VUserConfig().setIpport(QStringLiteral("192.168.100.200:17001;") + QString(60, 'h')); }},
        // The panels' destructors save their header state.
        {"VSettlementView", [] { VSettlementView view; }},
        {"VInvPstView", [] { VInvPstView view; }},
        {"VBanOpenView", [] { VBanOpenView view; }},
        {"VTdAcctView", [] { VTdAcctView view; }},
        {"excel",
         [] {
             QStandardItemModel model(3, 2);
             for (int row = 0; row < 3; ++row)
                 for (int column = 0; column < 2; ++column)
                     model.setData(model.index(row, column), row * 10 + column);
             QTableView view;
             view.setModel(&model);
             MExportExcel exporter(savedAs("../export.xlsx"), QStringLiteral("Sheet"), &view);
             exporter.addColumn(0, QStringLiteral("a"), QStringLiteral("double"), 0);
             exporter.addColumn(1, QStringLiteral("b"), QStringLiteral("double"), 2);
             exporter.exportTable();
         }},
        // The saves the user asks for, as the user asks for them: the
        // second known server made the default, the funds table exported.
        {"default server page",
         [] {
             ModalBoxes boxes;
             {
                 OPRiskNet page;
                 page.findChild<QComboBox*>("cb_nets")->setCurrentIndex(1);
                 page.findChild<QPushButton*>("btn_set_default")->click();
                 std::fprintf(stderr, "field=%s\n", qPrintable(page.findChild<QLineEdit*>("ld_default_net")->text()));
             }
             printBoxes(boxes);
         }},
        {"funds export",
         [] {
             // The name typed without its suffix; the workbook there is replaced when asked.
             ModalBoxes boxes;
             FileDialogDriver files(boxes);
             files.folder = QStringLiteral("../out");
             files.answer = savedAs("export");
             QStandardItemModel model(2, VTdAcctModel::ColumnCount);
             for (int row = 0; row < 2; ++row)
                 for (int column = 0; column < VTdAcctModel::ColumnCount; ++column)
                     model.setData(model.index(row, column), VTdAcctModel::isTextColumn(column)
                                                                 ? QVariant(QStringLiteral("80%1").arg(row))
                                                                 : QVariant(row * 1000.5 + column));
             QTableView view;
             view.setModel(&model);
             QProgressBar progress;
             exportFundsTable(nullptr, &view, model.rowCount(), &progress);
             printBoxes(boxes);
             for (const QString& question : files.questions)
                 std::fprintf(stderr, "question=%s\n", qPrintable(question.simplified()));
         }},
        {"pdf",
         [] {
             VQryMoreRiskMsg panel;
             QString told;
             if (!panel.findChild<VQryMoreFrame*>()->writePdf(savedAs("../report.pdf"), &told))
                 std::fprintf(stderr, "told=%s\n", qPrintable(told));
         }},
        {"pdf export", exportPdf},
        // The bare QSaveFile: whether its commit() takes a short file.
        {"qsavefile",
         [] {
             QSaveFile file(QStringLiteral("../plain.txt"));
             const QByteArray content(900, 'q');
             const bool written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
             const bool committed = file.commit();
             std::fprintf(stderr, "written=%d committed=%d size=%lld\n", written, committed,
                          static_cast<long long>(QFileInfo(QStringLiteral("../plain.txt")).size()));
         }},
    };
    return table;
}

// File modes stop this process as they stop any user, root included: its
// threads, all started after this, have none of root's powers in effect.
bool dropRootsPowers()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (auto& set : data)
        set.effective = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
}

void killAtOnce(int)
{
    ::kill(::getpid(), SIGKILL);
}

// Another user altogether, for the checks that ask whose a file is: the
// group and the user id given, no other groups. Only root may become him.
bool becomeUser(uid_t user)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// The child: the log to the parent's pipe, then the limit, then the saver.
int runSaver(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("TOLLEN_SAVER_USER")) {
        if (!becomeUser(uid_t(qEnvironmentVariableIntValue("TOLLEN_SAVER_USER"))))
            return 5;
    } else if (!qEnvironmentVariableIsSet("TOLLEN_SAVER_KEEPS_ROOTS_POWERS") && !dropRootsPowers()) {
        return 4;
    }
    QApplication app(argc, argv);
    const int parentPipe = ::dup(STDERR_FILENO);
    // Opening the log points the standard error stream at the log file.
    MLogMgr::instance();
    ::dup2(parentPipe, STDERR_FILENO);
    ::signal(SIGXFSZ, argc == 5 && std::strcmp(argv[4], kKilledAtLimit) == 0 ? killAtOnce : SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(std::atol(argv[3])), static_cast<rlim_t>(std::atol(argv[3]))};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    const auto saver = savers().find(QString::fromUtf8(argv[2]));
    if (saver == savers().end())
        return 2;
    saver->second();
    KULogManager::instance()->flush();
    return 0;
}

QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A program folder ("bin", "config") of its own with the files given, and
// the child that saves there.
class SaveFailure : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        placeProgramFolder(m_dir.path());
    }

    // The program folder there, its own folders made.
    void placeProgramFolder(const QString& base)
    {
        m_sBase = base;
        ASSERT_TRUE(QDir().mkpath(path("bin")) && QDir().mkpath(path("config")));
    }

    QString path(const QString& name) const { return m_sBase + '/' + name; }

    // The program folder in a folder all users share, as /tmp: it and its
    // "config" of mode 1777, owned, when root may say so, by a user who is
    // neither the saver nor another user with files there.
    void placeSharedProgramFolder(const QString& base)
    {
        placeProgramFolder(base);
        for (const QString& folder : {path("."), path("config")}) {
            const QByteArray name = QFile::encodeName(folder);
            ASSERT_EQ(::chmod(name.constData(), 01777), 0) << qPrintable(folder);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(name.constData(), kSharer, kSharer), 0) << qPrintable(folder);
            }
        }
    }

    // The savers run as that user from now on: as the user running the
    // tests with root's powers dropped, or kept, or as another user id.
    void runSaversAs(uid_t user, bool keepsRootsPowers)
    {
        m_oChildEnvironment.remove("TOLLEN_SAVER_USER");
        m_oChildEnvironment.remove("TOLLEN_SAVER_KEEPS_ROOTS_POWERS");
        if (user != ::geteuid())
            m_oChildEnvironment.insert("TOLLEN_SAVER_USER", QString::number(user));
        else if (keepsRootsPowers)
            m_oChildEnvironment.insert("TOLLEN_SAVER_KEEPS_ROOTS_POWERS", "1");
    }

    // User ids nobody on the machine runs the tests as: a plain user the
    // savers run as, another user with files beside the saved ones, and
    // the owner of the shared folder, as root owns /tmp.
    static constexpr uid_t kPlainUser = 65532;
    static constexpr uid_t kOtherUser = 65534;
    static constexpr uid_t kSharer = 65533;

    enum class End { Normal, KilledAtTheLimit };

    // Runs the saver under the limit; returns the child's error stream.
    QString save(const QString& saver, qint64 limit, End end = End::Normal)
    {
        QProcess child;
        child.setProcessEnvironment(m_oChildEnvironment);
        child.setWorkingDirectory(path("bin"));
        QStringList arguments{kSaverArgument, saver, QString::number(limit)};
        if (end == End::KilledAtTheLimit)
            arguments << kKilledAtLimit;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        const bool finished = child.waitForFinished(60000);
        EXPECT_TRUE(finished) << saver.toStdString() << " did not end";
        if (!finished)
            child.kill();
        const QString out = QString::fromUtf8(child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), end == End::Normal ? QProcess::NormalExit : QProcess::CrashExit)
            << saver.toStdString() << ": " << qPrintable(out);
        if (end == End::Normal)
            EXPECT_EQ(child.exitCode(), 0) << saver.toStdString() << ": " << qPrintable(out);
        return out;
    }

    QTemporaryDir m_dir;
    QString m_sBase;
    QProcessEnvironment m_oChildEnvironment = QProcessEnvironment::systemEnvironment();
};

// The fixture itself: the limit makes the flush fail, and Qt's commit() then
// renames a short file into place (Qt 5.15.8). Printed, not asserted: it is
// the fault the savers guard against, not a behaviour to keep.
TEST_F(SaveFailure, TheLimitMakesTheFlushFail)
{
    const QString out = save("qsavefile", 64);
    std::printf("QSaveFile under a 64-byte limit: %s", qPrintable(out));
    EXPECT_TRUE(out.contains("written=1")) << qPrintable(out);
    EXPECT_LT(QFileInfo(path("plain.txt")).size(), 900);

    // The helper, in this process: flushes and checks before the rename.
    QTemporaryDir folder;
    QString failure;
    EXPECT_TRUE(saveWholeFile(folder.filePath("f"), "content", &failure)) << qPrintable(failure);
    EXPECT_EQ(readFile(folder.filePath("f")), "content");
}

TEST_F(SaveFailure, EachSaverKeepsTheFileInPlaceAndSaysSo)
{
    const QByteArray oldState = [] {
        QStandardItemModel model(0, 3);
        QTableView table;
        table.setModel(&model);
        return table.horizontalHeader()->saveState();
    }();
    struct Case
    {
        QString saver;
        QList<QPair<QString, QByteArray>> files; // kept byte for byte
        QString logged;                          // the start of the log line
    };
    const QList<Case> cases = {
        {"layout", {{"bin/UserLayoutData.lyt", "old layout"}}, "保存布局："},
        {"layout", {{"bin/UserLayoutData.lyt", "old layout"}, {"bin/UserLayoutData_bac.lyt", "older layout"}},
         "保存布局："},
        {"history", {{"config/history.data", "[login]\nusers=a::1\n"}}, "保存用户历史数据:"},
        {"server address", {{"config/guiconfig_se.ini", "[General]\nIpPort=1.2.3.4:5\n"}}, "保存配置IpPort:"},
        {"VSettlementView", {{"config/VSettlementView.view", oldState}}, "保存布局失败:"},
        {"VInvPstView", {{"config/VInvPstView.view", oldState}, {"config/VInvPstView.bac.view", "x"}},
         "保存布局失败:"},
        {"VBanOpenView", {{"config/VBanOpenView.view", oldState}}, "保存布局失败:"},
        {"VTdAcctView", {{"config/VTdAcctView.view", oldState}}, "保存布局失败:"},
        {"excel", {{"export.xlsx", "the user's file"}}, "导出Excel文件:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saver.toStdString());
        for (const auto& [name, bytes] : c.files)
            ASSERT_TRUE(writeFile(path(name), bytes));
        const QString log = save(c.saver, 64);
        for (const auto& [name, bytes] : c.files)
            EXPECT_EQ(readFile(path(name)), bytes) << name.toStdString();
        const QStringList lines = log.split('\n').filter(c.logged);
        EXPECT_EQ(lines.size(), 1) << qPrintable(log);
        EXPECT_TRUE(lines.value(0).contains("保留原文件")) << qPrintable(lines.value(0));
        for (const auto& file : c.files)
            QFile::remove(path(file.first));
    }
}

// The copy of the file fits under the limit, the file with the new value
// does not: the settings write stops short, and what it left must not be
// taken for the file, though the value set is there whole.
TEST_F(SaveFailure, ASettingsFileIsNotReplacedByAShortRendering)
{
    struct Case
    {
        QString saver;
        QString file;
        QByteArray bytes;
        QString logged;
    };
    const Case cases[] = {
        {"server address", "config/guiconfig_se.ini",
         "[General]\nIpPort=1.2.3.4:5\nIpPorts=" + QByteArray(300, 'p') + "\nTitleText=" + QByteArray(100, 't') + "\n",
         "保存配置IpPort:"},
        {"history", "config/history.data", "[login]\nusers=" + QByteArray(200, 'a') + "::1|b::0\n", "保存用户历史数据:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saver.toStdString());
        ASSERT_TRUE(writeFile(path(c.file), c.bytes));
        const QString log = save(c.saver, c.bytes.size() + 16);
        EXPECT_EQ(readFile(path(c.file)), c.bytes);
        const QStringList lines = log.split('\n').filter(c.logged);
        EXPECT_EQ(lines.size(), 1) << qPrintable(log);
        EXPECT_TRUE(lines.value(0).contains("保留原文件")) << qPrintable(lines.value(0));
    }
    EXPECT_EQ(QDir(path("config")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"guiconfig_se.ini", "history.data"}));
}

// A temporary folder that takes no file (here a plain file in its place)
// plays no part: each file is written whole beside itself.
TEST_F(SaveFailure, AFullTemporaryFolderPlaysNoPart)
{
    ASSERT_TRUE(writeFile(path("tmp"), "a file where the temporary folder would be"));
    m_oChildEnvironment.insert("TMPDIR", path("tmp"));
    ASSERT_TRUE(writeFile(path("config/guiconfig_se.ini"),
                          "[General]\nIpPort=1.2.3.4:5\nIpPorts=1.2.3.4:5|6.7.8.9:10\nTitleText=" + QByteArray(100, 't')));
    ASSERT_TRUE(writeFile(path("config/history.data"), "[login]\nusers=a::1\n"));
    ASSERT_TRUE(writeFile(path("export.xlsx"), "the user's file"));
    const qint64 noLimit = 1 << 30;

    QString log = save("server address", noLimit);
    EXPECT_FALSE(log.contains("保存配置IpPort:")) << qPrintable(log);
    QSettings ini(path("config/guiconfig_se.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("IpPort").toString(), QStringLiteral("192.168.100.200:17001;") + QString(60, 'h'));
    EXPECT_EQ(ini.value("IpPorts").toString(), "1.2.3.4:5|6.7.8.9:10");
    EXPECT_EQ(ini.value("TitleText").toString(), QString(100, 't'));

    log = save("history", noLimit);
    EXPECT_FALSE(log.contains("保存用户历史数据:")) << qPrintable(log);
    QSettings history(path("config/history.data"), QSettings::IniFormat);
    EXPECT_EQ(history.value("login/users").toString(), QString(80, 'u') + "::0|a::1");

    log = save("excel", noLimit);
    EXPECT_FALSE(log.contains("导出Excel文件:")) << qPrintable(log);
    // A zip archive, whole up to its closing directory record.
    const QByteArray book = readFile(path("export.xlsx"));
    EXPECT_TRUE(book.startsWith("PK\x03\x04") && book.contains("PK\x05\x06")) << book.size() << " bytes";

    EXPECT_EQ(QDir(path("config")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"guiconfig_se.ini", "history.data"}));
}

// A folder's entries in name order, links and what QDir hides included.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The start of the name of the program's scratch folders beside a file,
// six letters follow: nobody gives it. The file's draft inside bears its name.
const QString kScratch = ".tollen-scratch-";
const QRegularExpression kScratchName(R"(^\.tollen-scratch-[A-Za-z]{6}$)");

// What earlier versions named the scratch folders of a file.
QString formerScratchOf(const QString& name)
{
    return name + kScratch;
}

// A save the user asked for that fails says so in one box, with the reason
// and that the file there was kept; the server field keeps the address the
// file holds. A full folder and a read-only one, for each such save.
TEST_F(SaveFailure, ASaveTheUserAskedForThatFailsSaysWhyInABox)
{
    const QByteArray gui = "[General]\nIpPort=1.2.3.4:5\nIpPorts=1.2.3.4:5|backup.risk." + QByteArray(40, 'b')
                           + ":17001\nTitleText=" + QByteArray(200, 't') + "\n";
    const QByteArray book = "the user's workbook";
    ASSERT_TRUE(QDir(path(".")).mkpath("out"));
    const qint64 noLimit = 1 << 30;
    struct Case
    {
        const char* what;
        QString saver;
        QString file;
        QByteArray bytes;
        qint64 limit;
        QString readOnlyFolder; // empty: the folder is full instead
        QString box;            // the start of the box's text
        QString logged;         // the start of the log line
        QString system;         // the system's words the log line keeps
    };
    const Case cases[] = {
        {"the default server in a full folder", "default server page", "config/guiconfig_se.ini", gui,
         gui.size() + 16, QString(), "保存默认连接失败:", "保存配置IpPort:"},
        {"the default server in a folder too full for its lock file", "default server page",
         "config/guiconfig_se.ini", gui, 64, QString(), "保存默认连接失败:无法建立锁文件,保留原文件", "保存配置IpPort:"},
        {"the default server in a read-only folder", "default server page", "config/guiconfig_se.ini", gui, noLimit,
         "config", "保存默认连接失败:无法建立锁文件,保留原文件", "保存配置IpPort:"},
        {"the funds export in a full folder", "funds export", "out/export.xlsx", book, 64, QString(),
         "导出失败:磁盘空间不足,保留原文件", "导出Excel文件:", "File too large"},
        {"the funds export in a read-only folder", "funds export", "out/export.xlsx", book, noLimit, "out",
         "导出失败:没有写入权限,保留原文件", "导出Excel文件:", "Permission denied"},
        {"the pdf export in a full folder", "pdf export", "out/report.pdf", book, 64, QString(),
         "导出失败:磁盘空间不足,保留原文件", "导出PDF文件:", "File too large"},
        {"the pdf export in a read-only folder", "pdf export", "out/report.pdf", book, noLimit, "out",
         "导出失败:没有写入权限,保留原文件", "导出PDF文件:", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path(c.file), c.bytes));
        const QFileDevice::Permissions writable = QFile::permissions(path(c.readOnlyFolder));
        if (!c.readOnlyFolder.isEmpty())
            ASSERT_TRUE(QFile::setPermissions(path(c.readOnlyFolder), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString out = save(c.saver, c.limit);
        if (!c.readOnlyFolder.isEmpty())
            QFile::setPermissions(path(c.readOnlyFolder), writable);

        const QStringList boxes = out.split('\n').filter(QRegularExpression("^box="));
        EXPECT_EQ(boxes.size(), 1) << qPrintable(out);
        EXPECT_TRUE(boxes.value(0).startsWith("box=" + c.box)) << qPrintable(boxes.value(0));
        EXPECT_TRUE(boxes.value(0).endsWith("保留原文件")) << qPrintable(boxes.value(0));
        EXPECT_EQ(readFile(path(c.file)), c.bytes);
        if (c.saver == "default server page")
            EXPECT_TRUE(out.contains("field=1.2.3.4:5\n")) << qPrintable(out);
        const QStringList lines = out.split('\n').filter(c.logged);
        EXPECT_EQ(lines.size(), 1) << qPrintable(out);
        EXPECT_TRUE(lines.value(0).contains(c.system)) << qPrintable(lines.value(0));
        if (c.saver == "funds export")
            EXPECT_TRUE(out.contains("question=export.xlsx already exists.")) << qPrintable(out);
        EXPECT_EQ(entries(path("out")).filter(kScratch), QStringList());
        // A lock file that cannot be made is not a lock another holds.
        EXPECT_FALSE(out.contains("无法锁定文件")) << qPrintable(out);
        QFile::remove(path(c.file));
    }
}

// A save of guiconfig_se.ini killed (SIGKILL) part-way leaves its scratch
// folder beside the file. The next save clears what earlier saves of that
// file left, whatever their age, since it holds the file's lock; nothing
// else goes, not even what is named as Qt names its own scratch, and no
// link is followed.
TEST_F(SaveFailure, TheNextSaveClearsTheScratchOfSavesKilledPartWay)
{
    const QString config = path("config");
    const QByteArray bytes = "[General]\nIpPort=1.2.3.4:5\nIpPorts=" + QByteArray(300, 'p') + "\nTitleText="
                             + QByteArray(100, 't') + "\n";
    ASSERT_TRUE(writeFile(path("config/guiconfig_se.ini"), bytes));

    // Killed while the file is copied into the scratch folder, then while
    // QSettings writes the new value there: each kill leaves its folder.
    const qint64 limits[] = {bytes.size() - 100, bytes.size() + 16};
    for (const qint64 limit : limits) {
        for (int i = 0; i < 3; ++i) {
            save("server address", limit, End::KilledAtTheLimit);
            const QStringList left = entries(config).filter(kScratchName);
            QStringList held;
            for (const QString& folder : left)
                held << entries(config + "/" + folder);
            std::printf("killed under a limit of %lld bytes: %s holding [%s]\n", static_cast<long long>(limit),
                        qPrintable(left.join(' ')), qPrintable(held.join(' ')));
            ASSERT_FALSE(left.isEmpty()) << qPrintable(entries(config).join(' '));
            if (limit > bytes.size())
                EXPECT_TRUE(held.contains("guiconfig_se.ini")) << qPrintable(held.join(' '));
        }
    }
    EXPECT_EQ(readFile(path("config/guiconfig_se.ini")), bytes);

    // What the other points of a save leave when it is killed there: the
    // copy, QSettings' copy and lock, the copy moved for the check, and the
    // folders of earlier versions, which name the file.
    const auto fill = [&](const QString& folder, const QStringList& files) {
        EXPECT_TRUE(QDir(config).mkpath(folder));
        for (const QString& name : files)
            EXPECT_TRUE(writeFile(config + "/" + folder + "/" + name, "x"));
    };
    const QString former = formerScratchOf("guiconfig_se.ini");
    fill(kScratch + "CoPyDr", {"guiconfig_se.ini"});
    fill(kScratch + "SeTtIn", {"guiconfig_se.ini", "guiconfig_se.ini.lock", "guiconfig_se.ini.AbCdEf"});
    fill(former + "ChEcKd", {"checked.ini"});
    fill(former + "QtCoPy", {"qt_temp.AbCdEf"});
    fill(former + "SeTtIn", {"settings.ini", "settings.ini.lock", "settings.ini.AbCdEf"});
    fill(former + "ReNaMe", {"guiconfig_se.ini"});
    fill(former + "EmPtYy", {});
    // Not a save's, or another file's, or not told whose and fresh: kept.
    // What is named as Qt names its scratch ("<file>." and six letters)
    // cannot be told from the user's.
    QStringList kept = {"guiconfig_se.ini.bak", "guiconfig_se.ini.QsAvEf", kScratch + "ABCDEFG", kScratch + "ABC1EF",
                        "x" + kScratch + "AbCdEf", kScratch + "PlAiNf", former + "ABCDEFG"};
    for (const QString& name : kept)
        ASSERT_TRUE(writeFile(config + "/" + name, "the user's"));
    fill("guiconfig_se.ini.ChEcKd", {"checked.ini"});
    fill(kScratch + "FoReIg", {"guiconfig_se.ini", "notes.txt"});
    fill(kScratch + "NeStEd/guiconfig_se.ini", {});
    fill(kScratch + "HiStOr", {"history.data"});
    fill(kScratch + "EmPtYy", {});
    fill(kScratch + "QtCoPy", {"qt_temp.AbCdEf"});
    fill(kScratch + "OtHeRs", {"settings.ini"});
    fill(formerScratchOf("history.data") + "HiStOr", {"settings.ini"});
    ASSERT_TRUE(QDir(path(".")).mkpath("elsewhere"));
    ASSERT_TRUE(writeFile(path("elsewhere/guiconfig_se.ini"), "elsewhere"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), config + "/" + kScratch + "LiNkDr"));
    ASSERT_TRUE(QFile::link(path("elsewhere/guiconfig_se.ini"), config + "/" + kScratch + "LiNkFl"));
    kept << "guiconfig_se.ini.ChEcKd" << kScratch + "FoReIg" << kScratch + "NeStEd" << kScratch + "HiStOr"
         << kScratch + "EmPtYy" << kScratch + "QtCoPy" << kScratch + "OtHeRs" << formerScratchOf("history.data") + "HiStOr"
         << kScratch + "LiNkDr" << kScratch + "LiNkFl" << "guiconfig_se.ini";
    // Left for minutes, a folder that holds nothing goes; one that holds
    // another file's draft waits for that file's next save.
    fill(kScratch + "OlDhIs", {"history.data"});
    fill(kScratch + "OlDeMp", {});
    for (const QString& old : {kScratch + "OlDhIs/history.data", kScratch + "OlDhIs", kScratch + "OlDeMp"})
        ASSERT_TRUE(backdate(config + "/" + old, 3600));
    kept << kScratch + "OlDhIs";

    const QString out = save("server address", 1 << 30);
    EXPECT_FALSE(out.contains("保存配置IpPort:")) << qPrintable(out);
    EXPECT_EQ(QSettings(path("config/guiconfig_se.ini"), QSettings::IniFormat).value("IpPort").toString(),
              QStringLiteral("192.168.100.200:17001;") + QString(60, 'h'));
    kept.sort();
    EXPECT_EQ(entries(config), kept);
    EXPECT_EQ(entries(config + "/" + kScratch + "FoReIg"), (QStringList{"guiconfig_se.ini", "notes.txt"}));
    EXPECT_EQ(entries(config + "/" + kScratch + "NeStEd"), QStringList{"guiconfig_se.ini"});
    EXPECT_EQ(entries(config + "/" + kScratch + "HiStOr"), QStringList{"history.data"});
    EXPECT_EQ(entries(config + "/" + formerScratchOf("history.data") + "HiStOr"), QStringList{"settings.ini"});
    EXPECT_EQ(entries(config + "/guiconfig_se.ini.ChEcKd"), QStringList{"checked.ini"});
    EXPECT_EQ(readFile(path("elsewhere/guiconfig_se.ini")), "elsewhere");
}

// A save made without the file's lock (a layout, an export) may run beside
// another instance's save of the same file: it takes only the scratch that
// was left untouched for minutes, never a fresh one.
TEST_F(SaveFailure, SavesWithoutTheLockTakeOnlyScratchLeftForMinutes)
{
    struct Case
    {
        QString saver;
        QString target;
        QString draft; // what its scratch folder holds
    };
    const Case cases[] = {
        {"layout", "bin/UserLayoutData.lyt", "UserLayoutData.lyt"},
        {"excel", "export.xlsx", "export.xlsx"},
        {"pdf", "report.pdf", "report.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saver.toStdString());
        const QString folder = QFileInfo(path(c.target)).path() + "/";
        const QString scratch = kScratch;
        // Scratch folders: an hour old, fresh, and an old one with a file of the user's.
        for (const QString& name : {scratch + "OlDdIr", scratch + "NeWdIr", scratch + "OlDfOr"})
            ASSERT_TRUE(QDir(folder).mkpath(name) && writeFile(folder + name + "/" + c.draft, "a draft"));
        ASSERT_TRUE(writeFile(folder + scratch + "OlDfOr/notes.txt", "the user's"));
        for (const QString& old : {scratch + "OlDdIr/" + c.draft, scratch + "OlDdIr", scratch + "OlDfOr/" + c.draft,
                                   scratch + "OlDfOr/notes.txt", scratch + "OlDfOr"})
            ASSERT_TRUE(backdate(folder + old, 3600));

        const QString out = save(c.saver, 1 << 30);
        EXPECT_TRUE(QFileInfo(path(c.target)).isFile()) << qPrintable(out);
        const QStringList left = entries(folder);
        EXPECT_FALSE(left.contains(scratch + "OlDdIr"));
        for (const QString& item : {scratch + "NeWdIr", scratch + "OlDfOr"})
            EXPECT_TRUE(left.contains(item)) << qPrintable(item);
    }
}

// What the user keeps beside a file the program saves stays, however old and
// whatever it is named: "<file>." and six letters, as Qt names its own
// scratch, is a name people give ("backup", "before", "golden"), and a folder
// of that name may hold a file named as a save's draft.
TEST_F(SaveFailure, ASaveLeavesTheUsersFilesBesideIt)
{
    struct Case
    {
        QString saver;
        QString target;
        QString draft; // what the program's scratch folder would hold
    };
    const Case cases[] = {
        {"history", "config/history.data", "history.data"},
        {"server address", "config/guiconfig_se.ini", "guiconfig_se.ini"},
        {"layout", "bin/UserLayoutData.lyt", "UserLayoutData.lyt"},
        {"VInvPstView", "config/VInvPstView.view", "VInvPstView.view"},
        {"VTdAcctView", "config/VTdAcctView.view", "VTdAcctView.view"},
        {"excel", "export.xlsx", "export.xlsx"},
        {"funds export", "out/export.xlsx", "export.xlsx"},
        {"pdf export", "out/report.pdf", "report.pdf"},
    };
    ASSERT_TRUE(QDir(path(".")).mkpath("out"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saver.toStdString());
        const QString folder = QFileInfo(path(c.target)).path() + "/";
        const QString name = QFileInfo(c.target).fileName();
        const QStringList files = {name + ".backup", name + ".Before", name + ".golden/" + c.draft,
                                   name + ".ZxCvBn/" + c.draft};
        for (const QString& file : files) {
            ASSERT_TRUE(QDir(folder).mkpath(QFileInfo(folder + file).path()));
            ASSERT_TRUE(writeFile(folder + file, "the user's " + file.toUtf8()));
        }
        for (const QString& old : files + QStringList{name + ".golden", name + ".ZxCvBn"})
            ASSERT_TRUE(backdate(folder + old, 3600));

        const QString out = save(c.saver, 1 << 30);
        EXPECT_TRUE(QFileInfo(path(c.target)).isFile()) << qPrintable(out);
        for (const QString& file : files)
            EXPECT_EQ(readFile(folder + file).toStdString(), ("the user's " + file).toStdString());
    }
}

// In a folder all users share (mode 1777), another user's scratch folders
// beside a file the program saves stay whole, whatever they hold and however
// old: one open to all (0777) holding his report, one of the earlier form
// holding his workbook, an empty one left for hours, and a fresh one beside a
// file saved under its lock. The program's own of each kind still go. Run as a
// plain user (a user id of its own when the tests run as root) and as root.
TEST_F(SaveFailure, ASaveLeavesAnotherUsersScratchBesideIt)
{
    const bool root = ::geteuid() == 0;
    struct Folder
    {
        QString name; // from the program folder
        QStringList files;
        mode_t mode;
        int age; // seconds since it and its files were last touched
        bool his;
    };
    const Folder folders[] = {
        {kScratch + "ReGfIl", {"report.pdf"}, 0777, 7200, true},
        {formerScratchOf("export.xlsx") + "HiSxLs", {"export.xlsx"}, 0777, 7200, true},
        {kScratch + "EmPtYa", {}, 0700, 7200, true},
        {"config/" + kScratch + "HiSiNi", {"guiconfig_se.ini"}, 0777, 0, true},
        {kScratch + "OwNpDf", {"report.pdf"}, 0700, 7200, false},
        {formerScratchOf("export.xlsx") + "OwNxLs", {"export.xlsx"}, 0700, 7200, false},
        {kScratch + "OwNeMp", {}, 0700, 7200, false},
        {"config/" + kScratch + "OwNiNi", {"guiconfig_se.ini"}, 0700, 0, false},
    };
    const struct
    {
        const char* what;
        bool keepsRootsPowers;
    } runs[] = {{"as a plain user", false}, {"as root", true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        if (run.keepsRootsPowers && !root)
            continue;
        QTemporaryDir shared;
        ASSERT_TRUE(shared.isValid());
        placeSharedProgramFolder(shared.path());
        const uid_t saver = run.keepsRootsPowers || !root ? ::geteuid() : kPlainUser;
        for (const Folder& f : folders) {
            if (f.his && !root)
                continue;
            const QString folder = path(f.name);
            ASSERT_TRUE(QDir().mkpath(folder));
            QStringList touched;
            for (const QString& file : f.files) {
                ASSERT_TRUE(writeFile(folder + "/" + file, "his " + file.toUtf8()));
                touched << folder + "/" + file;
            }
            touched << folder;
            for (const QString& item : touched) {
                const QByteArray name = QFile::encodeName(item);
                ASSERT_EQ(::chmod(name.constData(), item == folder ? f.mode : 0644), 0);
                if (f.his || saver != ::geteuid()) {
                    const uid_t owner = f.his ? kOtherUser : saver;
                    ASSERT_EQ(::lchown(name.constData(), owner, owner), 0) << qPrintable(item);
                }
                ASSERT_TRUE(backdate(item, f.age));
            }
        }
        runSaversAs(saver, run.keepsRootsPowers);
        for (const char* saver : {"pdf", "excel", "server address"}) {
            const QString out = save(saver, 1 << 30);
            EXPECT_FALSE(out.contains(QRegularExpression("(保存|导出)[^\n]*失败|保存配置IpPort:|told=")))
                << saver << ": " << qPrintable(out);
        }
        runSaversAs(::geteuid(), false);
        for (const char* saved : {"report.pdf", "export.xlsx", "config/guiconfig_se.ini"})
            EXPECT_TRUE(QFileInfo(path(saved)).isFile()) << saved;

        for (const Folder& f : folders) {
            SCOPED_TRACE(f.name.toStdString());
            const QString folder = path(f.name);
            if (!f.his) {
                EXPECT_FALSE(QFileInfo::exists(folder)) << "the program's own scratch stayed";
                continue;
            }
            if (!root)
                continue;
            EXPECT_TRUE(QFileInfo(folder).isDir()) << "his folder went";
            EXPECT_EQ(entries(folder), f.files);
            for (const QString& file : f.files)
                EXPECT_EQ(readFile(folder + "/" + file).toStdString(), "his " + file.toStdString());
        }
    }
    if (!root)
        GTEST_SKIP() << "not root: another user's folders cannot be made here; only the program's own were checked";
}

// In a folder all users share (mode 1777), a link the saver finds there is
// followed only when it is his own or the folder owner's, as the system
// follows links there (fs.protected_symlinks): another user may have planted
// it pointing at his own file. Another's is refused, the link and his file
// left as they were. Saved as root and as a plain user, his file open to
// all (0666 in a folder of 0777) so that only the link stands in the way.
TEST_F(SaveFailure, ASaveFollowsNoOtherUsersLinkInASharedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not root: links and files of other users cannot be made here";
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    placeSharedProgramFolder(shared.path());
    const QString his = path("his/his.pdf");
    const QString link = path("linked.pdf");
    m_oChildEnvironment.insert("TOLLEN_SAVE_AS", "../linked.pdf");
    const auto ownedBy = [](const QString& item, uid_t owner) {
        return ::lchown(QFile::encodeName(item).constData(), owner, owner) == 0;
    };
    const auto ownerOf = [](const QString& item) {
        struct stat info = {};
        return ::lstat(QFile::encodeName(item).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
    };
    const struct
    {
        const char* what;
        uid_t saver;
        bool keepsRootsPowers;
    } runs[] = {{"as root", 0, true}, {"as a plain user", kPlainUser, false}};
    for (const auto& run : runs) {
        const struct
        {
            const char* whose;
            uid_t owner;
            bool followed;
        } links[] = {{"another user's link", kOtherUser, false},
                     {"the folder owner's link", kSharer, true},
                     {"the saver's own link", run.saver, true}};
        for (const auto& l : links) {
            SCOPED_TRACE(std::string(run.what) + ", " + l.whose);
            QDir(path("his")).removeRecursively();
            QFile::remove(link);
            ASSERT_TRUE(QDir().mkpath(path("his")) && writeFile(his, "his report"));
            ASSERT_TRUE(QFile::setPermissions(path("his"), QFileDevice::Permissions(0x7777)));
            ASSERT_TRUE(QFile::setPermissions(his, QFileDevice::Permissions(0x6666)));
            ASSERT_TRUE(ownedBy(path("his"), kOtherUser) && ownedBy(his, kOtherUser));
            ASSERT_TRUE(QFile::link(his, link) && ownedBy(link, l.owner));

            runSaversAs(run.saver, run.keepsRootsPowers);
            const QString out = save("pdf", 1 << 30);
            runSaversAs(::geteuid(), false);

            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_EQ(QFileInfo(link).symLinkTarget(), his);
            EXPECT_EQ(ownerOf(link), l.owner);
            if (l.followed) {
                EXPECT_FALSE(out.contains("told=")) << qPrintable(out);
                EXPECT_TRUE(readFile(his).startsWith("%PDF")) << "the file the link names was replaced";
                EXPECT_EQ(ownerOf(his), run.saver);
            } else {
                EXPECT_TRUE(out.contains("told=没有写入权限,保留原文件\n")) << qPrintable(out);
                EXPECT_TRUE(out.contains("原文件是其他用户的链接,保留原文件")) << qPrintable(out);
                EXPECT_EQ(readFile(his), "his report");
                EXPECT_EQ(ownerOf(his), kOtherUser);
            }
            EXPECT_EQ(entries(path(".")), (QStringList{"bin", "config", "his", "linked.pdf"}));
            EXPECT_EQ(entries(path("his")), QStringList{"his.pdf"});
        }
    }
}

// A name of as many bytes as one the system takes: Chinese characters, as
// many as fit, then letters up to the length, then the suffix.
QString nameOfBytes(int bytes, const QString& suffix)
{
    const int room = bytes - suffix.toUtf8().size();
    return QString(room / 3, QChar(0x62a5)) + QString(room % 3, 'a') + suffix;
}

// What an export wrote is its kind of file, whole.
bool wholeExport(const QByteArray& bytes)
{
    return (bytes.startsWith("PK\x03\x04") && bytes.contains("PK\x05\x06"))
        || (bytes.startsWith("%PDF") && bytes.trimmed().endsWith("%%EOF"));
}

// The savers under names and paths as long as the system takes: each file
// is written new, then replaced, whole, and no scratch stays beside it.
class LongSaves : public SaveFailure
{
protected:
    struct Case
    {
        QString saver;
        QString file;    // the file saved, from the program folder
        QString savedAs; // what the saver is given, empty for its own name
    };

    void saveEach(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE((c.saver + " " + c.file).toStdString());
            const QString file = path(c.file);
            std::printf("%s: a name of %d bytes, a path of %d bytes\n", qPrintable(c.saver),
                        int(QFileInfo(file).fileName().toUtf8().size()), int(file.toUtf8().size()));
            m_oChildEnvironment.insert("TOLLEN_SAVE_AS", c.savedAs);
            if (c.savedAs.isEmpty())
                m_oChildEnvironment.remove("TOLLEN_SAVE_AS");
            for (const bool replacing : {false, true}) {
                SCOPED_TRACE(replacing ? "replaced" : "new");
                QFile::remove(file);
                if (replacing)
                    ASSERT_TRUE(writeFile(file, "the user's"));
                const QString out = save(c.saver, 1 << 30);
                // No saver's failure: its log line, or what it told.
                EXPECT_FALSE(out.contains(QRegularExpression("(保存|导出)[^\n]*失败|保存用户历史数据:|保存配置IpPort:|told=")))
                    << qPrintable(out);
                const QByteArray bytes = readFile(file);
                EXPECT_TRUE(bytes.size() > 10 && bytes != "the user's") << bytes.size() << " bytes";
                if (c.saver == "excel" || c.saver.startsWith("pdf"))
                    EXPECT_TRUE(wholeExport(bytes)) << bytes.size() << " bytes";
                EXPECT_EQ(entries(QFileInfo(file).path()).filter(kScratch), QStringList());
            }
        }
    }
};

TEST_F(LongSaves, ANameOfAsManyBytesAsTheSystemTakesIsSavedAndReplaced)
{
    ASSERT_TRUE(QDir().mkpath(path("out")));
    const QString pdf = nameOfBytes(255, ".pdf");
    const QString book = nameOfBytes(255, ".xlsx");
    // 83 characters and the suffix: what the dialog gives for a name typed whole.
    const QString typed = QString(83, QChar(0x62a5)) + ".pdf";
    ASSERT_EQ(pdf.toUtf8().size(), 255);
    ASSERT_EQ(book.toUtf8().size(), 255);
    saveEach({
        {"excel", "out/" + book, "../out/" + book},
        {"pdf", "out/" + pdf, "../out/" + pdf},
        {"pdf export", "out/" + pdf, pdf},
        {"pdf export", "out/" + typed, typed},
        {"funds export", "out/" + book, book},
    });
}

// The program folder so deep that each file's path is within a few bytes of
// the system's limit (PATH_MAX, 4096 bytes with its end), the exports' too.
TEST_F(LongSaves, APathNearTheSystemsLimitIsSavedAndReplaced)
{
    QString deep = m_dir.path();
    while (deep.toUtf8().size() < 4056)
        deep += '/' + QString(std::min(200, 4056 - int(deep.toUtf8().size()) - 1), 'd');
    ASSERT_EQ(deep.toUtf8().size(), 4056);
    placeProgramFolder(deep);
    const auto near = [&](const QString& suffix) {
        return QString(4090 - deep.size() - 1 - suffix.size(), 'n') + suffix;
    };
    ASSERT_EQ(path(near(".pdf")).toUtf8().size(), 4090);
    saveEach({
        {"layout", "bin/UserLayoutData.lyt", QString()},
        {"history", "config/history.data", QString()},
        {"server address", "config/guiconfig_se.ini", QString()},
        {"VInvPstView", "config/VInvPstView.view", QString()},
        {"excel", near(".xlsx"), path(near(".xlsx"))},
        {"pdf", near(".pdf"), path(near(".pdf"))},
    });
}

// A name longer than the system takes is told so in the program's words.
TEST_F(SaveFailure, ANameTheSystemRefusesIsToldTooLong)
{
    ASSERT_TRUE(QDir().mkpath(path("out")));
    for (const auto& [saver, suffix] : {std::pair<QString, QString>{"pdf export", ".pdf"}, {"funds export", ".xlsx"}}) {
        SCOPED_TRACE(saver.toStdString());
        const QString name = nameOfBytes(256, suffix);
        ASSERT_EQ(name.toUtf8().size(), 256);
        m_oChildEnvironment.insert("TOLLEN_SAVE_AS", name);
        const QString out = save(saver, 1 << 30);
        EXPECT_EQ(out.split('\n').filter(QRegularExpression("^box=")), QStringList{"box=导出失败:文件名过长,未建文件"})
            << qPrintable(out);
        EXPECT_EQ(entries(path("out")), QStringList());
    }
}

// An export whose folder goes between the dialog and the write (another
// program removes it as the export makes its scratch there) keeps nothing
// and does not say it did.
TEST_F(SaveFailure, AFolderGoneBeforeTheWriteIsNotSaidToKeepTheFile)
{
    QStandardItemModel model(2, 1);
    QTableView view;
    view.setModel(&model);
    VQryMoreRiskMsg panel;
    const std::map<QString, std::function<QString(const QString&)>> exports = {
        {"excel",
         [&](const QString& file) {
             MExportExcel exporter(file, QStringLiteral("Sheet"), &view);
             exporter.addColumn(0, QStringLiteral("a"), QStringLiteral("double"), 0);
             return exporter.exportTable() < 0 ? exporter.failure() : QString();
         }},
        {"pdf",
         [&](const QString& file) {
             QString told;
             return panel.findChild<VQryMoreFrame*>()->writePdf(file, &told) ? QString() : told;
         }},
    };
    for (const auto& [kind, write] : exports) {
        SCOPED_TRACE(kind.toStdString());
        ASSERT_TRUE(QDir().mkpath(path("gone")));
        const QString file = path("gone/report");
        ASSERT_TRUE(writeFile(file, "the user's"));
        vanishing() = path("gone");
        EXPECT_EQ(write(file), "文件夹不存在,未建文件");
        EXPECT_TRUE(vanishing().isEmpty()) << "no scratch was made";
        vanishing().clear();
        EXPECT_FALSE(QFileInfo::exists(path("gone")));
    }
}

// A layout save killed part-way (while the backup of the old layout is
// written) leaves beside the files only scratch named as the program names
// it; the next save takes it once it has been left for minutes.
TEST_F(SaveFailure, WhatAKilledSaveLeavesTheNextSaveTakes)
{
    const QString bin = path("bin");
    ASSERT_TRUE(writeFile(bin + "/UserLayoutData.lyt", QByteArray(2000, 'o')));
    save("layout", 1000, End::KilledAtTheLimit);
    EXPECT_EQ(readFile(bin + "/UserLayoutData.lyt"), QByteArray(2000, 'o'));
    QStringList left = entries(bin);
    left.removeOne("UserLayoutData.lyt");
    ASSERT_FALSE(left.isEmpty());
    for (const QString& item : left) {
        EXPECT_TRUE(kScratchName.match(item).hasMatch()) << qPrintable(item);
        for (const QString& inside : entries(bin + "/" + item))
            ASSERT_TRUE(backdate(bin + "/" + item + "/" + inside, 3600));
        ASSERT_TRUE(backdate(bin + "/" + item, 3600));
    }

    const QString out = save("layout", 1 << 30);
    EXPECT_EQ(readFile(bin + "/UserLayoutData.lyt"), QByteArray(870, 'L')) << qPrintable(out);
    EXPECT_EQ(entries(bin), QStringList{"UserLayoutData.lyt"});
}

TEST_F(SaveFailure, TheDefaultLayoutToolKeepsTheFileItCannotReplace)
{
    const QString file = path("DefualtLayoutData.lyt");
    ASSERT_TRUE(writeFile(file, "delivered layout"));
    QProcess tool;
    // The shell passes the ignored SIGXFSZ on; "ulimit -f 0" allows no byte.
    tool.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$1\"", TOLLEN_DEFAULT_LAYOUT_TOOL, file});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 1) << qPrintable(out);
    EXPECT_TRUE(out.contains("保留原文件")) << qPrintable(out);
    EXPECT_EQ(readFile(file), "delivered layout");
}

TEST_F(SaveFailure, TheBackupStaysUntilTheNewFileIsInPlace)
{
    const QString layout = path("bin/UserLayoutData.lyt");
    const QString backup = path("bin/UserLayoutData_bac.lyt");

    // The new layout fits under the limit, the copy of the old one does not:
    // without its backup the old layout is not replaced.
    ASSERT_TRUE(writeFile(layout, QByteArray(2000, 'o')));
    QString log = save("layout", 1000);
    EXPECT_EQ(readFile(layout), QByteArray(2000, 'o'));
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_TRUE(log.contains("备份")) << qPrintable(log);
    EXPECT_TRUE(log.contains("保留原文件")) << qPrintable(log);

    // Saved: the backup goes once the new layout is in place.
    ASSERT_TRUE(writeFile(backup, "older layout"));
    log = save("layout", 100000);
    EXPECT_EQ(readFile(layout), QByteArray(870, 'L')) << qPrintable(log);
    EXPECT_FALSE(QFile::exists(backup));

    // A header state: the one before becomes the backup.
    const QString state = path("config/VSettlementView.view");
    ASSERT_TRUE(writeFile(state, "state before"));
    log = save("VSettlementView", 100000);
    EXPECT_EQ(readFile(path("config/VSettlementView.bac.view")), "state before") << qPrintable(log);
    EXPECT_GT(readFile(state).size(), 100);
}

} // namespace

int main(int argc, char* argv[])
{
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], kSaverArgument) == 0)
        return runSaver(argc, argv);
    // The tests themselves need an application for the header state above.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
