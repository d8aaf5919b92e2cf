/*
 * Tests OPNetSpeen, the speed-test dialog, by writing a shell script to the path
 * OPNetSpeen::pspingPath() returns. The script logs each call's arguments and prints output chosen
 * by the kind of run and the target's host name. A run starts a bandwidth and a latency process
 * for each row and reads the printed averages into the Speed and Delay cells. Once every process
 * has finished it stores whole-number results to cfgconnect and emits sendUpdateSignal. The tests
 * also check that each way of ending a run kills its processes and that OPNetConnect reloads its
 * table after a test.
 */
#include "OPNetSpeen.h"

#include "OPNetConnect.h"
#include "OptionsFixture.h"
#include "WidgetTestEnv.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// Stands in for PSTools/psping beside the test program. What it prints
// depends on the kind (-b: bandwidth) and on the target's host name.
const char kFakePsping[] = R"(#!/bin/sh
kind=latency
[ "$1" = "-b" ] && kind=bandwidth
for target; do :; done
host=${target%:*}
echo "$kind $*" >> "$(dirname "$0")/calls"
case "$kind.$host" in
  bandwidth.mb) printf 'TCP connects to %s (20):\n' "$target"; sleep 0.2; printf '  Average = 105.97 MB/s\n' ;;
  bandwidth.kb|bandwidth.late) printf '  Sent = 20\n  Average = 850.12 KB/s\n' ;;
  bandwidth.split) printf '  Average = 8'; sleep 0.2; printf '50.12 KB/s\n' ;;
  latency.late) sleep 0.6; printf '  Average = 1.5 ms\n' ;;
  *.silent) exit 1 ;;
  *.noaverage) printf 'No connect to %s succeeded\n' "$target"; exit 1 ;;
  *.hang) printf 'TCP connects to %s (20):\n' "$target"; exec sleep 60 ;;
  latency.*) printf '  Average = 0.25 ms\n' ;;
esac
)";

class OPNetSpeenTest : public OptionsFixture
{
public:
    void SetUp() override
    {
        OptionsFixture::SetUp();
        m_tools = QDir(QCoreApplication::applicationDirPath() + "/PSTools");
        ASSERT_TRUE(m_tools.mkpath("."));
        // Removing the log means calls() sees only this test's processes.
        QFile::remove(m_tools.filePath("calls"));
        QFile script(OPNetSpeen::pspingPath());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(kFakePsping);
        script.close();
        // Without owner execute permission the dialog could not run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void addServer(const QString& name, const QString& address, int port, int speed = 0)
    {
        // Delay 0, status 1 and an empty remark, so only the speed varies between servers.
        sql("insert into cfgconnect values(?,?,?,?,0,1,'')", {name, address, port, speed});
    }

    static QString cell(OPNetSpeen& dialog, int row, int column)
    {
        return dialog.findChild<QTableView*>("tb_netSpeed")->model()->index(row, column).data().toString();
    }
    static QString buttonText(OPNetSpeen& dialog) { return dialog.findChild<QPushButton*>("btn_start")->text(); }
    static void start(OPNetSpeen& dialog) { dialog.findChild<QPushButton*>("btn_start")->click(); }

    QStringList calls() const
    {
        QFile file(m_tools.filePath("calls"));
        // A missing file means no process was started, so an empty list is returned.
        return file.open(QIODevice::ReadOnly) ? QString(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // The stored speed and delay of a server, as text; with types, their SQLite types.
    QString storedResult(const QString& address, bool types = false)
    {
        VLocalDb db("../config");
        EXPECT_TRUE(db.open());
        // typeof shows whether SQLite holds integers or text, which the string values alone would
        // hide.
        db.query(types ? "select typeof(netspeed), typeof(netdelayed) from cfgconnect where address=?"
                       : "select netspeed, netdelayed from cfgconnect where address=?",
                 {address});
        const QString result = db.value(0).toString() + "|" + db.value(1).toString();
        db.close();
        return result;
    }

    // Process ids once every process of the run is under way.
    static QList<qint64> pidsOf(OPNetSpeen& dialog)
    {
        QList<qint64> pids;
        // processId is read only once every process reports Running, so no id is missing.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QProcess* p : dialog.runningProcesses())
                if (p->state() != QProcess::Running)
                    return false;
            return true;
        }));
        for (QProcess* p : dialog.runningProcesses())
            pids.append(p->processId());
        return pids;
    }

    // Signal 0 sends nothing and only checks existence; ESRCH means no process with this id is
    // left.
    static bool gone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

    QDir m_tools;
};

} // namespace

TEST_F(OPNetSpeenTest, ARunShowsAndStoresEveryRowsAveragesOnceAllAreDone)
{
    addServer("兆", "mb", 7001, 30);
    addServer("千", "kb", 7002, 20);
    addServer("无声", "silent", 7003, 10);
    addServer("无均值", "noaverage", 7004, 5);
    addServer("分段", "split", 7005, 1);
    OPNetSpeen dialog;
    EXPECT_EQ(dialog.windowTitle(), "网络测速");
    EXPECT_EQ(cell(dialog, 0, OPNetSpeen::Speed), "30");
    QSignalSpy saved(&dialog, &OPNetSpeen::sendUpdateSignal);

    start(dialog);
    EXPECT_EQ(buttonText(dialog), "停止");
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_EQ(buttonText(dialog), "开始");
    EXPECT_TRUE(dialog.runningProcesses().isEmpty());

    // 105.97 MB/s becomes 105.97 × 1024 = 108513.28, shown as 108513. KB/s values stay as printed.
    // "split" prints its average in two writes, and the full 850.12 is still read. silent and
    // noaverage give 0.
    const QStringList speeds = {"108513", "850.12", "0", "0", "850.12"};
    const QStringList delays = {"0.25", "0.25", "0", "0", "0.25"};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(cell(dialog, row, OPNetSpeen::Speed), speeds[row]) << row;
        EXPECT_EQ(cell(dialog, row, OPNetSpeen::Delay), delays[row]) << row;
    }
    // Whole kb/s and ms, as the integer columns hold them.
    EXPECT_EQ(storedResult("mb"), "108513|0");
    // 850.12 is stored as 850; the next test stores a 1.5 ms delay as 2.
    EXPECT_EQ(storedResult("kb"), "850|0");
    for (const char* address : {"mb", "kb", "silent", "split"})
        EXPECT_EQ(storedResult(address, true), "integer|integer") << address;
    EXPECT_EQ(storedResult("silent"), "0|0") << "a missing result is stored as 0, never as text";
    EXPECT_EQ(storedResult("noaverage"), "0|0");
    // One emission for the whole run, not one per row.
    EXPECT_EQ(saved.count(), 1);

    // Each process got its own argument list; the address never met a shell.
    QStringList expected;
    for (const char* target : {"mb:7001", "kb:7002", "silent:7003", "noaverage:7004", "split:7005"}) {
        // Every log line starts with the kind the script worked out, followed by the arguments
        // exactly as it received them.
        expected << QString("bandwidth -b -l 1500 -n 15000 %1").arg(target)
                 << QString("latency -l 1500 -n 300 -h 10 %1").arg(target);
    }
    QStringList seen = calls();
    // The processes run at the same time and log in any order, so both lists are sorted before
    // comparing.
    seen.sort();
    expected.sort();
    EXPECT_EQ(seen, expected);
}

TEST_F(OPNetSpeenTest, TheRunEndsOnlyWhenBothKindsOfEveryRowAreDone)
{
    addServer("慢", "late", 7001);
    OPNetSpeen dialog;
    QSignalSpy saved(&dialog, &OPNetSpeen::sendUpdateSignal);
    start(dialog);
    // The "late" host prints its bandwidth at once and sleeps 0.6 s before its latency, so the
    // speed arrives first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(dialog, 0, OPNetSpeen::Speed) == "850.12"; }, 10000));
    EXPECT_EQ(saved.count(), 0) << "the latency of the row is still to come";
    EXPECT_EQ(buttonText(dialog), "停止");
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_EQ(cell(dialog, 0, OPNetSpeen::Delay), "1.5");
    EXPECT_EQ(storedResult("late"), "850|2");
}

TEST_F(OPNetSpeenTest, EveryWayOutOfARunLeavesNoProcess)
{
    struct Case
    {
        const char* what;
        std::function<void(std::unique_ptr<OPNetSpeen>&)> end;
        bool reloaded;
    };
    const Case cases[] = {
        {"stop button", [](std::unique_ptr<OPNetSpeen>& d) { start(*d); }, true},
        {"close button", [](std::unique_ptr<OPNetSpeen>& d) { d->findChild<QPushButton*>("btn_close")->click(); },
         false},
        {"rejected", [](std::unique_ptr<OPNetSpeen>& d) { d->reject(); }, false},
        {"stopped twice", [](std::unique_ptr<OPNetSpeen>& d) {
             d->stopCmd();
             d->stopCmd();
         }, false},
        {"destroyed", [](std::unique_ptr<OPNetSpeen>& d) { d.reset(); }, false},
    };
    // The "hang" script prints a header and then execs sleep, so each recorded pid belongs to the
    // sleeping process itself.
    addServer("挂起", "hang", 7001, 42);
    for (const Case& c : cases) {
        auto dialog = std::make_unique<OPNetSpeen>();
        dialog->show();
        QSignalSpy saved(dialog.get(), &OPNetSpeen::sendUpdateSignal);
        start(*dialog);
        const QList<qint64> pids = pidsOf(*dialog);
        // One bandwidth and one latency process for the single row.
        ASSERT_EQ(pids.size(), 2) << c.what;
        // Output without an average: the cells wait.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return cell(*dialog, 0, OPNetSpeen::Speed) == "测速中..." && cell(*dialog, 0, OPNetSpeen::Delay) == "测速中...";
        }, 10000)) << c.what;

        c.end(dialog);
        for (qint64 pid : pids)
            EXPECT_TRUE(gone(pid)) << c.what << ": process " << pid << " left behind";
        // The destroyed case leaves the pointer null, so there is no dialog left to inspect.
        if (!dialog)
            continue;
        EXPECT_TRUE(dialog->runningProcesses().isEmpty()) << c.what;
        EXPECT_EQ(saved.count(), 0) << c.what << ": a stopped run stores nothing";
        if (c.reloaded) {
            EXPECT_EQ(buttonText(*dialog), "开始");
            EXPECT_EQ(cell(*dialog, 0, OPNetSpeen::Speed), "42") << "the stored values are shown again";
        }
    }
    // No way of ending the run changed the stored speed of 42.
    EXPECT_EQ(storedResult("hang"), "42|0");
}

TEST_F(OPNetSpeenTest, AnEmptyTableStartsNothing)
{
    OPNetSpeen dialog;
    start(dialog);
    EXPECT_TRUE(dialog.runningProcesses().isEmpty());
    EXPECT_EQ(buttonText(dialog), "开始");
    // Waits briefly so that any process started late would have logged a call.
    QTest::qWait(100);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(OPNetSpeenTest, AnUnopenableDatabaseShowsNoRows)
{
    spoilDatabase();
    OPNetSpeen dialog;
    EXPECT_EQ(dialog.findChild<QTableView*>("tb_netSpeed")->model()->rowCount(), 0);
    // A single box is expected, the same database-open failure text OPNetConnect shows.
    EXPECT_EQ(m_boxes.texts, QStringList("打开缓存数据(localdb)失败"));
}

TEST_F(OPNetSpeenTest, OPNetConnectReloadsItsTableAfterASpeedTest)
{
    addServer("兆", "mb", 7001, 1);
    addServer("千", "kb", 7002, 2);
    OPNetConnect page;
    ASSERT_TRUE(page.loadOption());
    // The hook runs when the page opens the speed dialog modally. Accepting on sendUpdateSignal
    // lets the dialog return once the results are stored.
    m_boxes.onOtherModal = [](QWidget* modal) {
        auto* dialog = qobject_cast<OPNetSpeen*>(modal);
        ASSERT_NE(dialog, nullptr);
        QObject::connect(dialog, &OPNetSpeen::sendUpdateSignal, dialog, &QDialog::accept);
        start(*dialog);
    };
    page.on_btn_speed_clicked();
    QAbstractItemModel* model = page.findChild<QTableView*>("tb_netInfo")->model();
    ASSERT_EQ(model->rowCount(), 2);
    // After the reload, mb (108513) sorts above kb (850), even though kb was seeded faster.
    EXPECT_EQ(model->index(0, OPNetConnect::Name).data().toString(), "兆") << "fastest first";
    EXPECT_EQ(model->index(0, OPNetConnect::Speed).data().toString(), "108513");
    EXPECT_EQ(model->index(1, OPNetConnect::Speed).data().toString(), "850");
    m_boxes.texts.clear();
    // The reload leaves the page able to save, with a single success box.
    EXPECT_TRUE(page.saveOption());
    EXPECT_EQ(m_boxes.texts, QStringList("保存成功"));
}
