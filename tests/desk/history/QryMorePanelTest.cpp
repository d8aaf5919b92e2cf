// The four history panels logged in through the real link library against
// the test risk server on loopback: the query and its refusals, which answer
// is shown and under which heading, parse errors, the account box, the text
// file and the PDF files.

#include "WidgetTestEnv.h"

#include "Backdate.h"
#include "HistorySession.h"
#include "LogTail.h"
#include "MJson.h"
#include "MLogMgr.h"
#include "FileDialogDriver.h"
#include "ModalBoxes.h"
#include "QStringPrinter.h"
#include "RiskMetaTypes.h"
#include "VQryMoreFrame.h"
#include "VQryMoreRiskMsg.h"
#include "VQryMoreSettement.h"
#include "VQryMoreTrading.h"
#include "VQryMoreTransTrading.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QTextCodec>

#include <memory>

namespace {

using kuno::risk::ReqBZDataInfo;

// Describes one of the four panels. range says how the panel sends its dates: DateTimes sends full
// date-times, Dates sends days only, and TradingDay sends one day in yyyyMMdd form and skips the
// check that begin is not after end.
struct PanelKind
{
    const char* name;
    // The business number the panel's query must carry; answer() stamps it on replies.
    int bzNo;
    // Returns a new panel; the fixture keeps it in panels, which owns it.
    VPanel* (*make)();
    // An answer whose report shows the marker text.
    QString (*answer)(const QString& marker);
    enum { DateTimes, Dates, TradingDay } range;
};

// One function per panel type, so that kKinds can hold plain function pointers.
template <class P>
VPanel* make()
{
    return new P;
}

// Tests index this array directly: 0 is risk messages, 1 is settlement, 2 is trades. The fixture
// answers and the end-to-end expectations follow the same order. Only the settlement answer nests
// its rows in an object; the other three are top-level arrays.
const PanelKind kKinds[] = {
    {"risk messages", 9528, &make<VQryMoreRiskMsg>,
     [](const QString& m) { return QStringLiteral(R"([{"RiskItem":"%1"}])").arg(m); }, PanelKind::DateTimes},
    {"settlement", 9527, &make<VQryMoreSettement>,
     [](const QString& m) { return QStringLiteral(R"({"Settlement":[{"Balance":"%1"}]})").arg(m); },
     PanelKind::TradingDay},
    {"trades", 9530, &make<VQryMoreTrading>,
     [](const QString& m) { return QStringLiteral(R"([{"InvestorID":"%1"}])").arg(m); }, PanelKind::Dates},
    {"transfers", 9529, &make<VQryMoreTransTrading>,
     [](const QString& m) { return QStringLiteral(R"([{"TID":"%1"}])").arg(m); }, PanelKind::DateTimes},
};

// The two times are exactly one day apart at the same time of day, so a query between them passes
// every panel's check and spans two days.
const QDateTime kMorning(QDate(2021, 4, 12), QTime(9, 30, 5));
const QDateTime kNextMorning(QDate(2021, 4, 13), QTime(9, 30, 5));

// Each test gets its own program tree, server and login, a log tail started after the login, a
// recorder for message boxes, and the panels it opens.
class QryMorePanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Debug and error logging are switched on so the log tail can find the lines the tests
        // look for.
        MLogMgr::instance()->setDebug(true);
        MLogMgr::instance()->setError(true);
        session = std::make_unique<HistorySession>();
        std::string why;
        // scenario() lets subclasses change how the server answers. A failed login aborts SetUp,
        // and the test body is skipped.
        ASSERT_TRUE(session->login(scenario(), &why)) << why;
        log = std::make_unique<LogTail>();
    }
    // Panels are destroyed first, while the session's risk objects and its dispatcher registration
    // still exist.
    void TearDown() override
    {
        panels.clear();
        session.reset();
    }
    // With no scenario, the server knows only the logged-in user.
    virtual std::string scenario() const { return {}; }

    // The panel is shown and stays owned by panels until they are cleared; the result is null if
    // the panel has no VQryMoreFrame child.
    VQryMoreFrame* open(const PanelKind& kind)
    {
        panels.emplace_back(kind.make());
        panels.back()->show();
        return panels.back()->findChild<VQryMoreFrame*>();
    }

    // Queries with that account and dates; true when it went out.
    bool query(VQryMoreFrame* frame, const QString& account, const QDateTime& begin, const QDateTime& end)
    {
        // The dates are set before the account, and the counts are taken before the click. A new
        // message box means the panel refused the query, so that returns false at once; otherwise
        // this waits for exactly one more query at the server, and a timeout also returns false.
        frame->dt_begin->setDateTime(begin);
        frame->dt_end->setDateTime(end);
        frame->cb_account->setEditText(account);
        const size_t before = session->queries().size();
        const int boxesBefore = boxes.boxes.size();
        frame->btn_ok->click();
        if (boxes.boxes.size() > boxesBefore)
            return false;
        return waitUntil([&] { return session->queries().size() == before + 1; });
    }

    // The server sends an answer with that id to the latest recorded query's
    // connection and session.
    void answer(const PanelKind& kind, int reqNo, const QString& json)
    {
        // The latest recorded query serves as the template, so its user and account carry over.
        // Only the business number, the request id and the GBK payload change, and the frame goes
        // out on that query's session.
        std::vector<ReceivedRequest> requests;
        const std::vector<ReqBZDataInfo> queries = session->queries(&requests);
        ASSERT_FALSE(requests.empty());
        ReqBZDataInfo reply = queries.back();
        reply.bzNo = kind.bzNo;
        reply.reqNo = reqNo;
        reply.jsonData = toGbk(json).toStdString();
        session->server.Push(ServerReply{CTestRiskServer::Send(
            CTestRiskServer::EncodeFrame("onBZData", reply, reqNo, requests.back().Header.Session))});
    }

    // Hands the answer straight to the panel's slot, as the queued call does.
    static void deliver(VQryMoreFrame* frame, int reqNo, const QByteArray& gbkJson)
    {
        // This skips the server: DirectConnection runs the panel's slot, looked up by name,
        // synchronously. It then waits until the background build has finished, so the callers can
        // read the report at once.
        ReqBZDataInfo reply;
        reply.reqNo = reqNo;
        reply.jsonData = gbkJson.toStdString();
        QMetaObject::invokeMethod(frame->parent(), "doRescJsonData", Qt::DirectConnection,
                                  Q_ARG(kuno::risk::ReqBZDataInfo, reply));
        // The report is made off the GUI thread.
        EXPECT_TRUE(waitUntil([&] { return !frame->building(); }));
    }

    // A settlement panel that shows a report of account 100001; null when
    // its query was not sent.
    VQryMoreFrame* openWithReport()
    {
        // Begin and end are the same day, and the answer carries the id of the query just sent, so
        // the panel accepts it.
        VQryMoreFrame* frame = open(kKinds[1]);
        frame->addAccount("100001");
        if (!query(frame, "100001", kNextMorning, kNextMorning))
            return nullptr;
        deliver(frame, frame->sentQuery().reqNo, toGbk(R"({"Settlement":[{"Balance":"螺纹钢"}]})"));
        return frame;
    }

    // The session is held through a pointer so that a case can end it early, as
    // APanelClosedWhileALargeReportIsBuiltGoesCleanly does.
    std::unique_ptr<HistorySession> session;
    std::unique_ptr<LogTail> log;
    ModalBoxes boxes;
    std::vector<std::unique_ptr<VPanel>> panels;
};

// ------------------------------------------------------------ the query

TEST_F(QryMorePanels, QueryChecksTheDatesThenTheAccountThenSends)
{
    const QString dateError = QStringLiteral("查询失败:开始日期不能大于结束日期");
    const QString noAccount = QStringLiteral("请选择要查询的账号");
    struct Case
    {
        const char* what;
        QString account;
        QDateTime begin, end;
    };
    // Traced for "begin after end, no account": the date check comes first, so the DateTimes and
    // Dates panels show dateError, while the settlement panel has no date check and shows
    // noAccount. "One second apart" passes everywhere because the Dates panel compares only days.
    // An account missing from the list is sent as typed.
    const Case cases[] = {
        {"begin equals end", "100001", kNextMorning, kNextMorning},
        {"begin after end", "100001", kNextMorning, kMorning},
        {"begin after end, no account", "", kNextMorning, kMorning},
        {"no account", "", kMorning, kNextMorning},
        {"an account not in the list, as typed", "x-9", kMorning, kNextMorning},
        {"one second apart", "100001", kMorning, kMorning.addSecs(1)},
    };
    for (const PanelKind& kind : kKinds) {
        VQryMoreFrame* frame = open(kind);
        frame->addAccount(QStringLiteral("100001"));
        // The initial dates pass.
        ASSERT_TRUE(query(frame, "100001", frame->dt_begin->dateTime(), frame->dt_end->dateTime())) << kind.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            // What the panel should do: the trading-day panel has no check and
            // the date panel compares days.
            bool late = c.begin > c.end;
            if (kind.range == PanelKind::TradingDay)
                late = false;
            if (kind.range == PanelKind::Dates)
                late = c.begin.date() > c.end.date();
            const QString box = late ? dateError : c.account.isEmpty() ? noAccount : QString();

            const auto kept = frame->sentQuery();
            // Bounds the Time stamped on the query, which must fall between this moment and the
            // check.
            const qint64 before = QDateTime::currentMSecsSinceEpoch();
            const int boxesBefore = boxes.boxes.size();
            const bool sent = query(frame, c.account, c.begin, c.end);
            ASSERT_EQ(sent, box.isEmpty());
            if (!sent) {
                ASSERT_EQ(boxes.boxes.size(), boxesBefore + 1);
                EXPECT_EQ(boxes.boxes.last().text, box);
                // Refusal boxes close by themselves (autoClose 5000), unlike the export boxes
                // below, which wait with 0.
                EXPECT_EQ(boxes.boxes.last().autoClose, 5000);
                EXPECT_EQ(boxes.boxes.last().title, QStringLiteral("错误"));
                EXPECT_EQ(frame->sentQuery().reqNo, kept.reqNo) << "a refused query keeps the last id";
                continue;
            }
            std::vector<ReceivedRequest> requests;
            const ReqBZDataInfo asked = session->queries(&requests).back();
            EXPECT_EQ(asked.bzNo, kind.bzNo);
            // The account travels in GBK.
            EXPECT_EQ(fromGbk(QByteArray::fromStdString(asked.account)), c.account);
            EXPECT_EQ(asked.user, "risk01");
            EXPECT_GE(asked.Time, before);
            EXPECT_LE(asked.Time, QDateTime::currentMSecsSinceEpoch());
            // The id in the payload must match the frame header's RequestID and the panel's
            // record, and it must be new for each query that goes out.
            EXPECT_EQ(asked.reqNo, requests.back().Header.RequestID);
            EXPECT_EQ(asked.reqNo, frame->sentQuery().reqNo);
            EXPECT_NE(asked.reqNo, kept.reqNo);
            QString json;
            // Traced: DateTimes sends both ends as yyyy-MM-dd hh:mm:ss, Dates sends both as
            // yyyy-MM-dd, and TradingDay sends begin's day as yyyyMMdd in both fields, ignoring
            // end.
            switch (kind.range) {
            case PanelKind::DateTimes:
                json = QStringLiteral(R"({"begin":"%1","end":"%2"})")
                           .arg(c.begin.toString("yyyy-MM-dd hh:mm:ss"), c.end.toString("yyyy-MM-dd hh:mm:ss"));
                break;
            case PanelKind::Dates:
                json = QStringLiteral(R"({"begin":"%1","end":"%2"})")
                           .arg(c.begin.toString("yyyy-MM-dd"), c.end.toString("yyyy-MM-dd"));
                break;
            case PanelKind::TradingDay:
                json = QStringLiteral(R"({"begin":"%1","end":"%1"})").arg(c.begin.toString("yyyyMMdd"));
                break;
            }
            EXPECT_EQ(fromGbk(QByteArray::fromStdString(asked.jsonData)), json);
        }
    }
    EXPECT_TRUE(log->contains(QStringLiteral("开始日期不能大于结束日期")));
    // The date error was logged, but the empty-account refusal must not be.
    EXPECT_FALSE(log->contains(noAccount)) << "an empty account is not logged";
}

TEST_F(QryMorePanels, WithTheLinkDownTheQueryFailsWithTheCallsText)
{
    // Suspending the server drops the link; the loop below opens each panel only once the API
    // reports the link as down.
    session->server.Suspend();
    ASSERT_TRUE(waitUntil([&] { return !session->risk->linkUp(); }));
    for (const PanelKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        VQryMoreFrame* frame = open(kind);
        EXPECT_FALSE(query(frame, "100001", kMorning, kNextMorning));
        ASSERT_FALSE(boxes.boxes.isEmpty());
        EXPECT_EQ(boxes.boxes.last().text, QStringLiteral("查询失败:连接已断开..."));
        EXPECT_EQ(boxes.boxes.last().autoClose, 5000);
        // Nothing was sent, so the panel's record of the sent query stays unsent.
        EXPECT_FALSE(frame->sentQuery().sent);
    }
    EXPECT_TRUE(log->contains(QStringLiteral("连接已断开...")));
    // The server resumes so the session can be torn down normally.
    session->server.Resume();
}

// ------------------------------------------------------------ which answer is shown

TEST_F(QryMorePanels, OnlyTheAnswerToTheLatestQueryThatWentOutIsShownUnderItsHeading)
{
    // Steps: 'q' a query that goes out (account "acct<n>", its own dates),
    // 'd' a query refused by its dates, 'e' one refused for an empty account,
    // 'c' the dates changed, digits the answer to the n-th query that went out
    // (1-based), 'u' an answer with an id nobody asked for.
    struct Case
    {
        const char* steps;
        int shown; // the query whose answer and heading are on screen; 0 none
    };
    // Traced: "qq21" shows answer 2, and the late answer 1 is dropped because it is not for the
    // latest query. "qq12" drops answer 1 and then shows 2. "qc1" shows 1 because the heading
    // comes from the query sent, not the fields changed afterwards. "qd1" and "qe1" show 1 because
    // a refused query keeps the latest id. "qu" shows nothing, and "q1qu" keeps answer 1.
    const Case cases[] = {
        {"q1", 1}, {"qq21", 2}, {"qq12", 2}, {"qc1", 1}, {"qd1", 1}, {"qe1", 1}, {"qu", 0}, {"q1qu", 1},
    };
    for (const PanelKind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.steps);
            VQryMoreFrame* frame = open(kind);
            const QString blank = frame->tb_content->toPlainText();
            std::vector<int> ids;
            QString shownText;
            for (const char* step = c.steps; *step != '\0'; ++step) {
                // n is the number the next query that goes out will get; its begin lies n days
                // before kMorning, so each query has its own heading day and account acct<n>.
                const int n = int(ids.size()) + 1;
                const QDateTime begin = kMorning.addDays(-n);
                switch (*step) {
                case 'q':
                    ASSERT_TRUE(query(frame, QStringLiteral("acct%1").arg(n), begin, kNextMorning));
                    ids.push_back(frame->sentQuery().reqNo);
                    break;
                case 'd':
                    // The trading-day panel has no date check.
                    if (kind.range != PanelKind::TradingDay)
                        ASSERT_FALSE(query(frame, "acct9", kNextMorning.addDays(1), kNextMorning));
                    break;
                case 'e':
                    ASSERT_FALSE(query(frame, "", kMorning, kNextMorning));
                    break;
                case 'c':
                    frame->dt_begin->setDateTime(kMorning.addDays(-20));
                    frame->dt_end->setDateTime(kMorning.addDays(-20));
                    break;
                default: {
                    // 'u' becomes 0 and the id 999999, which no query in these cases is given.
                    const int which = *step == 'u' ? 0 : *step - '0';
                    const int reqNo = which == 0 ? 999999 : ids[which - 1];
                    const QString marker = QStringLiteral("answer%1").arg(which);
                    answer(kind, reqNo, kind.answer(marker));
                    // An answer is shown only when its id equals the latest sent id; any other
                    // answer must show up in the log as dropped.
                    if (reqNo == frame->sentQuery().reqNo) {
                        ASSERT_TRUE(waitUntil([&] { return frame->tb_content->toPlainText().contains(marker); }));
                    } else {
                        const QString dropped = QStringLiteral("应答 reqNo=%1, 最近查询 reqNo=%2")
                                                    .arg(reqNo)
                                                    .arg(frame->sentQuery().reqNo);
                        ASSERT_TRUE(waitUntil([&] { return log->contains(dropped); })) << dropped.toStdString();
                    }
                }
                }
            }
            const QString text = frame->tb_content->toPlainText();
            if (c.shown == 0) {
                // With nothing shown, the area keeps its initial text and no report document
                // exists.
                EXPECT_EQ(frame->tb_content->toPlainText(), blank);
                EXPECT_EQ(frame->tb_content->document(), nullptr);
                continue;
            }
            // The heading belongs to the shown query: the settlement panel shows the trading day
            // of its begin, while the others show a range. DateTimes uses H:mm:ss, where the hour
            // has no leading zero.
            const QDateTime begin = kMorning.addDays(-c.shown);
            EXPECT_TRUE(text.contains(QStringLiteral("answer%1").arg(c.shown))) << text.toStdString();
            EXPECT_EQ(text.count(QStringLiteral("answer")), 1) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("账号：acct%1").arg(c.shown))) << text.toStdString();
            const QString day = begin.toString("yyyy-MM-dd");
            if (kind.range == PanelKind::TradingDay) {
                EXPECT_TRUE(text.contains("交易日：" + day)) << text.toStdString();
            } else {
                const QString from = kind.range == PanelKind::Dates ? day : begin.toString("yyyy-MM-dd H:mm:ss");
                const QString to = kind.range == PanelKind::Dates ? kNextMorning.toString("yyyy-MM-dd")
                                                                  : kNextMorning.toString("yyyy-MM-dd H:mm:ss");
                EXPECT_TRUE(text.contains("日期：" + from + " 至 " + to)) << text.toStdString();
            }
            // Each case starts on a fresh panel.
            panels.clear();
        }
    }
}

// ------------------------------------------------------------ parse errors

TEST_F(QryMorePanels, AnAnswerThatDoesNotParseLeavesOnlyTheErrorLine)
{
    // 100000 opening brackets nest deeper than a parser is likely to follow; the panel must still
    // report an error line and not fail.
    const QString deep(100000, QLatin1Char('['));
    const QString texts[] = {"not json", "[1,", deep, R"(["<b>x</b>&amp;")", ""};
    for (const PanelKind& kind : kKinds) {
        VQryMoreFrame* frame = open(kind);
        ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(kind.name) + ": " + text.left(20).toStdString());
            // A good report goes first, so each case shows that the error replaces it.
            deliver(frame, frame->sentQuery().reqNo, toGbk(kind.answer("before")));
            ASSERT_TRUE(frame->tb_content->toPlainText().contains("before"));
            deliver(frame, frame->sentQuery().reqNo, toGbk(text));
            const QString shown = frame->tb_content->toPlainText();
            // For the settlement panel, an empty answer means the report does not exist yet; it is
            // not a parse error.
            if (text.isEmpty() && kind.range == PanelKind::TradingDay) {
                EXPECT_EQ(shown, QStringLiteral("结算数据未生成..."));
                continue;
            }
            // A long answer shows only its start.
            const QString cut = text.size() > 80 ? text.left(80) + QChar(0x2026) : text;
            const QString start = "json parse error:json=" + cut + ",error info:";
            ASSERT_TRUE(shown.startsWith(start)) << shown.left(200).toStdString();
            EXPECT_LT(shown.size(), 400) << "the raw answer does not flood the area";
            EXPECT_GT(shown.size(), start.size()) << "the parser's message follows";
            EXPECT_FALSE(shown.contains('\n'));
            // The log keeps a line's first few thousand characters.
            EXPECT_TRUE(log->contains(shown.left(1000)));
        }
    }
}

// ------------------------------------------------------------ the account box

TEST_F(QryMorePanels, TheAccountBoxListsWhatItIsGivenAndRemovesTheFirstExactMatch)
{
    for (const PanelKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        VQryMoreFrame* frame = open(kind);
        VPanel* panel = panels.back().get();
        // Casts to each panel type and calls that panel's own member; a slot name starting with
        // 'a' adds, anything else removes.
        const auto call = [&](const char* slot, const char* account) {
            // The panels' own members, which the main window calls.
            if (auto* p = qobject_cast<VQryMoreRiskMsg*>(panel))
                slot[0] == 'a' ? p->addAccount(account) : p->removeAccount(account);
            else if (auto* p = qobject_cast<VQryMoreSettement*>(panel))
                slot[0] == 'a' ? p->addAccount(account) : p->removeAccount(account);
            else if (auto* p = qobject_cast<VQryMoreTrading*>(panel))
                slot[0] == 'a' ? p->addAccount(account) : p->removeAccount(account);
            else if (auto* p = qobject_cast<VQryMoreTransTrading*>(panel))
                slot[0] == 'a' ? p->addAccount(account) : p->removeAccount(account);
        };
        const auto items = [&] {
            QStringList found;
            for (int i = 0; i < frame->cb_account->count(); ++i)
                found << frame->cb_account->itemText(i);
            return found;
        };
        // Adding appends in the order given and keeps duplicates.
        for (const char* id : {"100001", "abc", "100002", "100001"})
            call("add", id);
        EXPECT_EQ(items(), QStringList({"100001", "abc", "100002", "100001"}));
        // Removal is case-sensitive and needs the whole text, so "ABC" and the prefix "1000"
        // remove nothing.
        call("remove", "ABC");
        call("remove", "1000");
        EXPECT_EQ(items(), QStringList({"100001", "abc", "100002", "100001"}));
        // Only the first of the two "100001" entries goes.
        call("remove", "100001");
        EXPECT_EQ(items(), QStringList({"abc", "100002", "100001"}));
        call("remove", "abc");
        EXPECT_EQ(items(), QStringList({"100002", "100001"}));
    }
}

// ------------------------------------------------------------ files

QString run(const QString& program, const QStringList& arguments)
{
    // Returns whatever the program wrote to standard output within 30 seconds, or an empty string
    // if it wrote nothing.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page size pdfinfo reports, in points.
QSizeF pageSize(const QString& pdf, QString* line = nullptr)
{
    const QString info = run("pdfinfo", {pdf});
    // captured(0) is the whole matched line, including the rest after "pts", which pdfinfo may use
    // for a paper name.
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts(.*))").match(info);
    if (line != nullptr)
        *line = m.captured(0);
    // An empty size when pdfinfo printed no page-size line.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

TEST_F(QryMorePanels, TheTextFileHoldsTheReportOrSaysWhyNot)
{
    QTemporaryDir folder;
    // Answers the save dialogs from this folder and records what the dialogs proposed and asked.
    FileDialogDriver files(boxes);
    files.folder = folder.path();
    VQryMoreFrame* frame = openWithReport();
    ASSERT_NE(frame, nullptr);
    // A regular file that a later answer uses as if it were a folder.
    QFile regular(folder.filePath("regular"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();

    struct Case
    {
        QString answer;
        QString file; // the file written, empty for none
        QString box;
    };
    // "out" gains .txt, while "kept.text" keeps its own suffix. A path through a regular file
    // cannot be opened, and an empty answer is a cancelled dialog.
    const Case cases[] = {
        {"out", folder.filePath("out.txt"), "导出成功"},
        {"kept.text", folder.filePath("kept.text"), "导出成功"},
        // Tests run as root: a folder's rights stop nothing, a regular file in the path does.
        {"regular/out.txt", QString(), "文件打开失败"},
        {QString(), QString(), "未选中任何文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        files.answer = c.answer;
        const int before = boxes.boxes.size();
        // The text button is hidden (checked at the end), so the export is reached through its
        // slot.
        QMetaObject::invokeMethod(frame->parent(), "on_btn_text_clicked");
        ASSERT_EQ(boxes.boxes.size(), before + 1);
        EXPECT_EQ(boxes.boxes.last().text, c.box);
        EXPECT_EQ(boxes.boxes.last().title, QStringLiteral("警告"));
        // The export boxes wait for the user.
        EXPECT_EQ(boxes.boxes.last().autoClose, 0);
        // The proposal is made from the report's account and its query's first and last day.
        EXPECT_EQ(files.proposed, QStringLiteral("100001(2021-04-13-2021-04-13)"));
        EXPECT_EQ(files.caption, QStringLiteral("导出文本文件"));
        if (!c.file.isEmpty()) {
            QFile written(c.file);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            // The file is written in the locale's codec, so it is decoded the same way before
            // comparing.
            EXPECT_EQ(QTextCodec::codecForLocale()->toUnicode(written.readAll()), frame->tb_content->toPlainText());
        }
    }
    EXPECT_TRUE(frame->btn_text->isHidden());
}

TEST_F(QryMorePanels, PdfFilesTakeThePanelsPageSizeAndShowTheReportAsText)
{
    QTemporaryDir folder;
    FileDialogDriver files(boxes);
    files.folder = folder.path();
    // The default printer page in points, used for every panel except the settlement one.
    const QSizeF defaultPage = QPrinter().pageLayout().fullRect(QPageLayout::Point).size();
    // Allows 1 point for rounding in pdfinfo's output.
    const auto near = [](const QSizeF& a, const QSizeF& b) {
        return qAbs(a.width() - b.width()) <= 1 && qAbs(a.height() - b.height()) <= 1;
    };
    for (const PanelKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        VQryMoreFrame* frame = open(kind);
        frame->addAccount("100001");
        // A fixed clock makes the time stamp in the non-settlement proposals predictable.
        VQryMoreFrame::setClock([] { return QDateTime(QDate(2021, 4, 13), QTime(15, 30, 7)); });
        ASSERT_TRUE(query(frame, "100001", kNextMorning, kNextMorning));
        const bool settlement = kind.range == PanelKind::TradingDay;
        // Before any report the settlement proposes the query's account and day.
        files.answer.clear();
        const int filesBefore = QDir(folder.path()).entryList(QDir::Files).size();
        frame->btn_pdf->click();
        EXPECT_EQ(files.caption, QStringLiteral("导出PDF文件"));
        EXPECT_EQ(files.filters, QStringList("*.pdf"));
        // The prefix depends on the business number: 9528 and 9530 have their own, and the
        // remaining non-settlement kind, 9529, gets transTradingAccount.
        const QString prefix = kind.bzNo == 9528 ? "riskMsg" : kind.bzNo == 9530 ? "tradRecord" : "transTradingAccount";
        EXPECT_EQ(files.proposed, settlement ? QStringLiteral("100001(2021-04-13)") : prefix + "(20210413-153007)");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), filesBefore) << "a cancelled dialog writes nothing";

        deliver(frame, frame->sentQuery().reqNo, toGbk(kind.answer("螺纹钢 <b>x</b>")));
        // The settlement answer has no suffix, so .pdf is added. The other answers end in .txt and
        // are written under that name unchanged.
        const QString name = settlement ? "statement" : QString(kind.name).replace(' ', '_') + ".txt";
        files.answer = name;
        frame->btn_pdf->click();
        const QString pdf = folder.filePath(settlement ? name + ".pdf" : name);
        ASSERT_TRUE(QFileInfo::exists(pdf));
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Every PDF starts with these five bytes.
        EXPECT_TRUE(file.read(5) == "%PDF-");
        QString line;
        const QSizeF size = pageSize(pdf, &line);
        if (settlement) {
            EXPECT_TRUE(line.contains("(A2)")) << line.toStdString();
            // A2 in points, within 1 point.
            EXPECT_TRUE(near(size, QSizeF(1191, 1684))) << line.toStdString();
        } else {
            // Turned to landscape where the columns need it.
            EXPECT_TRUE(near(size, defaultPage) || near(size.transposed(), defaultPage)) << line.toStdString();
        }
        const QString text = run("pdftotext", {pdf, "-"});
        EXPECT_TRUE(text.contains("账号：100001")) << text.toStdString();
        EXPECT_TRUE(text.contains("螺纹钢 <b>x</b>")) << text.toStdString();
        if (settlement)
            EXPECT_TRUE(text.contains("结算报表")) << text.toStdString();
        // With a report shown, the settlement proposes its account and day,
        // whatever the form says now.
        if (settlement) {
            frame->cb_account->setEditText("other");
            frame->dt_begin->setDate(QDate(2020, 1, 1));
            files.answer.clear();
            frame->btn_pdf->click();
            EXPECT_EQ(files.proposed, QStringLiteral("100001(2021-04-13)"));
        }
        panels.clear();
    }
    // Restores the real clock for later tests.
    VQryMoreFrame::setClock(nullptr);
}

// A PDF that cannot be written says why in a box that waits for the user,
// as the text file does; the log keeps the name.
TEST_F(QryMorePanels, APdfThatCannotBeWrittenSaysWhyInABox)
{
    QTemporaryDir folder;
    FileDialogDriver files(boxes);
    files.folder = folder.path();
    QFile regular(folder.filePath("regular"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    VQryMoreFrame* frame = open(kKinds[0]);
    for (const QString& answer : {"regular/report.pdf", "missing/report.pdf"}) {
        SCOPED_TRACE(answer.toStdString());
        files.answer = answer;
        // Cleared before each click, so index 0 is this click's box.
        boxes.boxes.clear();
        frame->btn_pdf->click();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, "导出失败:文件夹不存在,未建文件");
        EXPECT_EQ(boxes.boxes[0].title, "错误");
        EXPECT_EQ(boxes.boxes[0].autoClose, 0);
        // The log names the full path the user chose.
        EXPECT_TRUE(log->contains(QStringLiteral("导出PDF文件失败:") + folder.filePath(answer)));
    }
}

// A name typed without its suffix is asked about as the file it names: a
// "No" keeps the file there and writes nothing, a "Yes" replaces it. A name
// that is free is written with the suffix, unasked.
TEST_F(QryMorePanels, ANameWithoutItsSuffixIsAskedAboutBeforeItsFileIsReplaced)
{
    QTemporaryDir folder;
    FileDialogDriver files(boxes);
    files.folder = folder.path();
    VQryMoreFrame* frame = openWithReport();
    ASSERT_NE(frame, nullptr);
    struct Case
    {
        const char* what;
        QPushButton* button;
        QString typed;
        QString file;
        bool present;   // the file is there before
        bool replace;   // the answer to the question
        QString box;    // empty for none
    };
    // For a file that already exists, "No" leaves it and writes nothing, and "Yes" replaces it. A
    // free name is written without a question. The text export turns a "No" into a cancelled
    // dialog, so it shows the no-file box.
    const Case cases[] = {
        {"pdf, no", frame->btn_pdf, "report", "report.pdf", true, false, QString()},
        {"pdf, yes", frame->btn_pdf, "report", "report.pdf", true, true, QString()},
        {"pdf, free", frame->btn_pdf, "fresh", "fresh.pdf", false, true, QString()},
        // The text file's dialog cancelled after the "No" says so, as any cancel does.
        {"text, no", frame->btn_text, "notes", "notes.txt", true, false, "未选中任何文件"},
        {"text, yes", frame->btn_text, "notes", "notes.txt", true, true, "导出成功"},
        {"text, free", frame->btn_text, "plain", "plain.txt", false, true, "导出成功"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.filePath(c.file);
        if (c.present) {
            QFile old(path);
            // write returns 10, the length of "the user's".
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("the user's") == 10);
        }
        files.answer = c.typed;
        files.replace = c.replace;
        files.questions.clear();
        boxes.texts.clear();
        c.button->click();
        EXPECT_EQ(files.questions.size(), c.present ? 1 : 0) << qPrintable(files.questions.join('|'));
        if (c.present)
            EXPECT_TRUE(files.questions.value(0).contains(c.file)) << qPrintable(files.questions.value(0));
        EXPECT_EQ(boxes.texts, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        if (c.present && !c.replace)
            EXPECT_EQ(bytes, "the user's");
        else
            EXPECT_NE(bytes, "the user's");
        // The file exists only under the name with its suffix, never under the name as typed.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(c.typed))) << "written under the name as typed";
        // Removed so that the next case's present flag alone decides whether a file is there.
        QFile::remove(path);
    }
}

// The scratch print lies beside the file: a temporary folder that takes no
// file (a plain file in its place) plays no part.
TEST_F(QryMorePanels, APdfIsWrittenWhateverTheTemporaryFolder)
{
    QTemporaryDir folder;
    QFile notAFolder(folder.filePath("tmp"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    VQryMoreFrame* frame = open(kKinds[0]);
    // Whether TMPDIR was set is kept apart from its value, so an unset variable is unset again
    // afterwards rather than set to empty.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    const bool tmpdirSet = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    const bool written = frame->writePdf(folder.filePath("report.pdf"));
    if (tmpdirSet)
        qputenv("TMPDIR", tmpdir);
    else
        qunsetenv("TMPDIR");
    EXPECT_TRUE(written);
    // Only the PDF and the plain file remain, so no scratch entry was left beside the file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"report.pdf", "tmp"}));
}

// A print cut off earlier (a kill) left its scratch folder beside the file:
// the next print of that file takes it once it has been left for minutes,
// and keeps a fresh one (another desk may be printing the same file now).
// The user's own folder beside it stays, though it holds a "report.pdf".
TEST_F(QryMorePanels, APrintTakesTheScratchThatEarlierPrintsLeft)
{
    QTemporaryDir folder;
    // Two scratch folders with the print's prefix, and a user folder whose name starts with the
    // file's name. Each gets a report.pdf inside.
    const QStringList scratch = {".tollen-scratch-OlDdIr", ".tollen-scratch-NeWdIr", "report.pdf.Before"};
    for (const QString& name : scratch) {
        QFile draft(folder.filePath(name + "/report.pdf"));
        ASSERT_TRUE(QDir(folder.path()).mkpath(name) && draft.open(QIODevice::WriteOnly));
    }
    for (const QString& old : {scratch[0], scratch[2]}) {
        // The file is backdated before its folder, because creating the file inside the folder
        // changes the folder's own time.
        ASSERT_TRUE(backdate(folder.filePath(old + "/report.pdf"), 3600));
        ASSERT_TRUE(backdate(folder.filePath(old), 3600));
    }
    VQryMoreFrame* frame = open(kKinds[0]);
    EXPECT_TRUE(frame->writePdf(folder.filePath("report.pdf")));
    // The old scratch folder is gone; the fresh one and the user's old folder stay.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".tollen-scratch-NeWdIr", "report.pdf", "report.pdf.Before"}));
}

// ------------------------------------------------------------ end to end

// The server answers every query from fixtures, in GBK on the wire.
class QryMoreFixtures : public QryMorePanels
{
protected:
    std::string scenario() const override
    {
        // A file that cannot be opened reads as empty, which leaves the scenario JSON invalid, so
        // the login in SetUp fails with a reason.
        const auto read = [](const char* name) {
            QFile file(QStringLiteral(TOLLEN_HISTORY_DATA "/%1").arg(name));
            file.open(QIODevice::ReadOnly);
            return file.readAll().toStdString();
        };
        // Each fixture answers the queries that carry its business number.
        return R"("history": {"9527": )" + read("settlement.json") + R"(, "9528": )" + read("riskmsg.json")
               + R"(, "9529": )" + read("transfers.json") + R"(, "9530": )" + read("trades.json") + "}";
    }
};

TEST_F(QryMoreFixtures, EachPanelShowsItsAnswerWithTheChineseIntact)
{
    // In kKinds order: risk messages, settlement, trades, transfers.
    const char* expected[] = {"保证金不足", "上海期货交易所", "螺纹钢", "银行转账"};
    int i = 0;
    for (const PanelKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        VQryMoreFrame* frame = open(kind);
        frame->addAccount("100001");
        ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
        // The source literals are UTF-8.
        const QString want = QString::fromUtf8(expected[i++]);
        ASSERT_TRUE(waitUntil([&] { return frame->tb_content->toPlainText().contains(want); }))
            << frame->tb_content->toPlainText().toStdString();
        EXPECT_TRUE(frame->tb_content->toPlainText().contains("账号：100001"));
        // Markup in the answer is shown as literal text, not rendered.
        EXPECT_TRUE(frame->tb_content->toPlainText().contains("<b>x</b>")) << "markup is shown as text";
    }
}

class QryMoreEmptySettlement : public QryMorePanels
{
protected:
    // The settlement query is answered with an empty string.
    std::string scenario() const override { return R"("history": {"9527": ""})"; }
};

TEST_F(QryMoreEmptySettlement, AnEmptyStatementSaysItIsNotMadeYet)
{
    VQryMoreFrame* frame = open(kKinds[1]);
    ASSERT_TRUE(query(frame, "100001", kNextMorning, kNextMorning));
    ASSERT_TRUE(waitUntil([&] { return !frame->tb_content->toPlainText().trimmed().isEmpty(); }));
    EXPECT_EQ(frame->tb_content->toPlainText(), QStringLiteral("结算数据未生成..."));
}

} // namespace

// The server answers every history query with an error.
class QryMoreErrors : public QryMorePanels
{
protected:
    std::string scenario() const override
    {
        // Every history query is answered with error 1030 and this message.
        return R"("errors": {"reqBZData": {"ID": 1030, "Msg": "历史数据查询失败"}})";
    }
};

TEST_F(QryMoreErrors, AFailedQueryShowsItsFailureInThePanelThatAsked)
{
    for (const PanelKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        VQryMoreFrame* frame = open(kind);
        // The settlement panel shows its not-yet-made text; the others show the server's message
        // after the query-failed prefix.
        const QString expected = kind.range == PanelKind::TradingDay ? QStringLiteral("结算数据未生成...")
                                                                     : QStringLiteral("查询失败:历史数据查询失败");
        // The second round shows that a failure clears the report delivered at the end of the
        // first round.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
            ASSERT_TRUE(waitUntil([&] { return frame->tb_content->toPlainText() == expected; }))
                << round << ": " << frame->tb_content->toPlainText().toStdString();
            // A report on screen, then the next query fails: the report goes.
            deliver(frame, frame->sentQuery().reqNo, toGbk(kind.answer("stale")));
            ASSERT_TRUE(frame->tb_content->toPlainText().contains("stale"));
        }
    }
    // Each answer went to its own panel only.
    for (size_t i = 0; i < panels.size(); ++i)
        EXPECT_FALSE(panels[i]->findChild<VQryMoreFrame*>()->tb_content->toPlainText().isEmpty()) << i;
}

TEST_F(QryMorePanels, TheEndTimeFollowsTheClockUntilTheUserSetsIt)
{
    QDateTime clock(QDate(2021, 4, 13), QTime(8, 0, 0));
    // The lambda reads clock by reference, so changing clock below moves the panel's time without
    // calling setClock again.
    VQryMoreFrame::setClock([&] { return clock; });
    for (const PanelKind& kind : kKinds) {
        // Only the panels that send full date-times are checked.
        if (kind.range != PanelKind::DateTimes)
            continue;
        SCOPED_TRACE(kind.name);
        clock = QDateTime(QDate(2021, 4, 13), QTime(8, 0, 0));
        VQryMoreFrame* frame = open(kind);
        frame->cb_account->setEditText("100001");
        // Clicks and returns the end sent in the new query's JSON, or an empty string if no query
        // went out.
        const auto sentEnd = [&] {
            const size_t before = session->queries().size();
            frame->btn_ok->click();
            if (!waitUntil([&] { return session->queries().size() == before + 1; }))
                return QString();
            QVariant sent;
            MJson::parse(QByteArray::fromStdString(session->queries().back().jsonData), sent);
            return sent.toMap().value("end").toString();
        };
        // A desk left open: later queries ask up to their own time, and show it.
        for (const QTime& later : {QTime(15, 47, 9), QTime(23, 59, 59)}) {
            clock = QDateTime(QDate(2021, 4, 13), later);
            // The end sent follows the clock at the moment of the click, and the field is updated
            // to show it.
            EXPECT_EQ(sentEnd(), clock.toString("yyyy-MM-dd hh:mm:ss"));
            EXPECT_EQ(frame->dt_end->dateTime(), clock);
        }
        // Once the user sets it, it stays.
        const QDateTime chosen(QDate(2021, 4, 13), QTime(12, 0, 0));
        frame->dt_end->setDateTime(chosen);
        // The clock moves on a day, but the end the user chose is still what is sent and shown.
        clock = clock.addDays(1);
        EXPECT_EQ(sentEnd(), chosen.toString("yyyy-MM-dd hh:mm:ss"));
        EXPECT_EQ(frame->dt_end->dateTime(), chosen);
    }
    VQryMoreFrame::setClock(nullptr);
}

// ------------------------------------------------------------ reading the pages

TEST_F(QryMorePanels, PdfRowsKeepTheirDatesTimesCodesAndNumbersWholeAndTheirColumnsAligned)
{
    QTemporaryDir folder;
    struct Case
    {
        int kind;
        QString rows;        // two rows whose coded columns differ
        QStringList whole;   // texts that must stand whole on one line
        QStringList aligned; // two texts that must start in the same column
    };
    // Each case gives a panel index, two rows with different coded fields, texts that must not be
    // broken across lines, and the two texts the rows' coded fields show, which must start in the
    // same column.
    const Case cases[] = {
        {0,
         R"([{"MsgLevel":2,"InvestorID":"10000123","RiskItem":"保证金不足","InsertDT":"2026-11-13T13:47:12","SendFlag":1},)"
         R"({"MsgLevel":1,"InvestorID":"10000124","RiskItem":"风险度","InsertDT":"2026-11-13T13:47:13","SendFlag":0}])",
         {"2026-11-13 13:47:12", "10000123", "风险等级", "事件时间"},
         {"成功", "失败"}},
        {1,
         R"({"TradRecord":[{"BrokerID":"9999","InvestorID":"10000123","InstrumentID":"rb2505","TradingDay":"20261113",)"
         R"("TradeDate":"20261113","TradeTime":"13:47:12","Direction":"0","OffsetFlag":"0","Price":3521.0,"Volume":12,)"
         R"("Commission":2.5,"CloseProfit":-1050.5},{"BrokerID":"9999","InvestorID":"10000123","InstrumentID":"rb2505",)"
         R"("TradingDay":"20261113","TradeDate":"20261113","TradeTime":"13:47:13","Direction":"1","OffsetFlag":"1",)"
         R"("Price":3522.0,"Volume":3,"Commission":2.5,"CloseProfit":1050.5}],)"
         R"("InvPst":[{"InstrumentID":"rb2505","BrokerID":"9999","InvestorID":"10000123","PosiDirection":"2",)"
         R"("HedgeFlag":"1","PositionDate":"1","Position":15,"TodayPosition":12,"YdPosition":3,"TradingDay":"20261113",)"
         R"("OpenCost":1234567.89,"PositionCost":1234567.89,"PositionProfit":-12345.67,"UseMargin":123456.78,)"
         R"("Commission":12.5,"PreSettlementPrice":3500.0,"SettlementPrice":3521.0}]})",
         {"13:47:12", "20261113", "1234567.89", "-12345.67", "本次结算价", "占用的保证金"},
         {"开仓", "平仓"}},
        {2,
         R"([{"BrokerID":"9999","InvestorID":"10000123","InstrumentID":"rb2505","TradingDay":"20261113",)"
         R"("TradeDate":"20261113","TradeTime":"13:47:12","Direction":"0","OffsetFlag":"0","Price":3521.0,"Volume":12,)"
         R"("Commission":2.5,"CloseProfit":-1050.5},{"BrokerID":"9999","InvestorID":"10000123","InstrumentID":"rb2505",)"
         R"("TradingDay":"20261113","TradeDate":"20261113","TradeTime":"13:47:13","Direction":"1","OffsetFlag":"1",)"
         R"("Price":3522.0,"Volume":3,"Commission":2.5,"CloseProfit":1050.5}])",
         {"20261113", "13:47:12", "公司代码", "-1050.50", "10000123", "平仓盈亏"},
         {"开仓", "平仓"}},
        {3,
         R"([{"TradeAmount":-5000.5,"BrokerID":"9999","AccountID":"10000123","TradingDay":"20261113",)"
         R"("InsertDT":"2026-11-13T13:47:12","TID":"T000123","CurrencyID":"CNY","CreditAmount":0},)"
         R"({"TradeAmount":12000.0,"BrokerID":"9999","AccountID":"10000123","TradingDay":"20261113",)"
         R"("InsertDT":"2026-11-13T13:47:13","TID":"T000124","CurrencyID":"CNY","CreditAmount":0}])",
         {"2026-11-13 13:47:12", "-5000.50", "T000123", "投资者帐号"},
         {"出金", "入金"}},
    };
    for (const Case& c : cases) {
        const PanelKind& kind = kKinds[c.kind];
        SCOPED_TRACE(kind.name);
        VQryMoreFrame* frame = open(kind);
        ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
        deliver(frame, frame->sentQuery().reqNo, toGbk(c.rows));
        const QString pdf = folder.filePath(QString::number(c.kind) + ".pdf");
        ASSERT_TRUE(frame->writePdf(pdf));
        // -layout keeps columns apart with spaces, so character positions in a line can be
        // compared.
        const QString text = run("pdftotext", {"-layout", pdf, "-"});
        const QStringList lines = text.split('\n');
        for (const QString& whole : c.whole)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(whole); }))
                << whole.toStdString() << " is cut:\n" << text.toStdString();
        // The column of each coded word in the first data row (they all carry a 2026 date) that shows it.
        const auto column = [&](const QString& word) {
            for (const QString& l : lines)
                if (l.contains(word) && l.contains("2026"))
                    return l.indexOf(word);
            return -1;
        };
        EXPECT_GE(column(c.aligned[0]), 0) << text.toStdString();
        EXPECT_EQ(column(c.aligned[0]), column(c.aligned[1])) << text.toStdString();
        panels.clear();
    }
}

TEST_F(QryMorePanels, AReportOpensAtItsTop)
{
    VQryMoreFrame* frame = open(kKinds[2]);
    // A small panel, so 500 rows are taller than the view.
    panels.back()->resize(600, 300);
    ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
    QStringList rows;
    for (int i = 0; i < 500; ++i)
        rows << QStringLiteral(R"({"InvestorID":"%1"})").arg(i);
    const QByteArray answer = toGbk("[" + rows.join(',') + "]");
    deliver(frame, frame->sentQuery().reqNo, answer);
    auto* bar = frame->tb_content->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // Scrolled to the bottom, the same answer again must bring the view back to the top.
    bar->setValue(bar->maximum());
    deliver(frame, frame->sentQuery().reqNo, answer);
    EXPECT_EQ(bar->value(), 0) << "the title and the headers are in view";
}

TEST_F(QryMorePanels, EveryReportButTheSettlementIsSelectedAndCopiedAsItsText)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const PanelKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Every panel except the settlement one allows selection and a context menu.
        const bool selectable = kind.range != PanelKind::TradingDay;
        VQryMoreFrame* frame = open(kind);
        ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
        deliver(frame, frame->sentQuery().reqNo, toGbk(kind.answer("marker")));
        VQryMoreView* area = frame->tb_content;
        ASSERT_TRUE(area->toPlainText().contains("marker"));
        const auto keys = [&](Qt::Key key) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
            QApplication::sendEvent(area, &press);
        };
        // A marker on the clipboard shows whether Ctrl+C copied anything.
        clipboard->setText(QStringLiteral("untouched"));
        keys(Qt::Key_A);
        EXPECT_EQ(area->hasSelection(), selectable);
        const QPoint point(20, 20);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, area->viewport()->mapToGlobal(point));
        QApplication::sendEvent(area->viewport(), &menuEvent);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_EQ(menu != nullptr, selectable) << "a context menu";
        if (menu != nullptr)
            menu->close();
        if (!selectable)
            continue;
        keys(Qt::Key_C);
        // Waits for the clipboard to change, then compares it with the area's plain text.
        ASSERT_TRUE(waitUntil([&] { return clipboard->text() != QStringLiteral("untouched"); }));
        EXPECT_EQ(clipboard->text(), area->toPlainText());
    }
}

// ------------------------------------------------------------ large answers

TEST_F(QryMorePanels, ALargeAnswerIsBuiltWhileTheGuiThreadRuns)
{
    VQryMoreFrame* frame = open(kKinds[2]);
    ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
    for (const int count : {10000, 100000}) {
        SCOPED_TRACE(count);
        QByteArray json = "[";
        // Only ASCII, which GBK encodes the same as UTF-8, so the bytes go out unconverted.
        for (int i = 0; i < count; ++i)
            json += QStringLiteral(R"(%1{"InvestorID":"%2","TradeDate":"20261113","TradeTime":"13:47:12","Price":3521.5})")
                        .arg(i == 0 ? "" : ",")
                        .arg(i)
                        .toUtf8();
        json += "]";
        ReqBZDataInfo reply;
        reply.reqNo = frame->sentQuery().reqNo;
        reply.jsonData = json.toStdString();
        QMetaObject::invokeMethod(frame->parent(), "doRescJsonData", Qt::DirectConnection,
                                  Q_ARG(kuno::risk::ReqBZDataInfo, reply));
        // The slot is back before the report exists; the event loop goes on meanwhile.
        EXPECT_TRUE(frame->building());
        EXPECT_EQ(frame->tb_content->document(), nullptr);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // The timer counts ticks while the build runs; any tick shows the GUI thread's event loop
        // kept running.
        ticker.start(10);
        ASSERT_TRUE(waitUntil([&] { return !frame->building(); }, 120000));
        ASSERT_NE(frame->tb_content->document(), nullptr);
        // The report's first table has one row for each answer entry.
        EXPECT_EQ(frame->tb_content->document()->tables.at(0).rows(), count);
        EXPECT_GT(ticks, 0);
        // Paints the large report once.
        frame->tb_content->viewport()->repaint();
    }
}

// The desk closed while a large report is built: the panel goes with a report
// on screen (its memory freed on the global pool) and a larger one half
// built, and the program ends right after the case with status 0.
TEST_F(QryMorePanels, APanelClosedWhileALargeReportIsBuiltGoesCleanly)
{
    VQryMoreFrame* frame = open(kKinds[2]);
    ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
    const auto answer = [](int count) {
        QByteArray json = "[";
        for (int i = 0; i < count; ++i)
            json += QStringLiteral(R"(%1{"InvestorID":"%2","TradeDate":"20261113","Price":3521.5})")
                        .arg(i == 0 ? "" : ",")
                        .arg(i)
                        .toUtf8();
        return json + "]";
    };
    // A report is on screen before the larger build starts.
    deliver(frame, frame->sentQuery().reqNo, answer(20000));
    ASSERT_NE(frame->tb_content->document(), nullptr);
    ReqBZDataInfo reply;
    reply.reqNo = frame->sentQuery().reqNo;
    reply.jsonData = answer(100000).toStdString();
    QMetaObject::invokeMethod(frame->parent(), "doRescJsonData", Qt::DirectConnection,
                              Q_ARG(kuno::risk::ReqBZDataInfo, reply));
    ASSERT_TRUE(frame->building());
    // The QPointer turns null when the frame is deleted with its panel.
    QPointer<VQryMoreFrame> watched(frame);
    panels.clear();
    EXPECT_TRUE(watched.isNull());
    // What the cancelled build would have handed back never arrives.
    QCoreApplication::processEvents();
    session.reset();
}

TEST_F(QryMorePanels, AnAnswerAboveTheBoundIsRefusedWhole)
{
    VQryMoreFrame* frame = open(kKinds[2]);
    ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
    deliver(frame, frame->sentQuery().reqNo, toGbk(kKinds[2].answer("before")));
    ASSERT_NE(frame->tb_content->document(), nullptr);
    // A valid answer, one byte too long.
    std::string big = "[]";
    // "[]" padded with spaces is still valid JSON, so the refusal depends only on the size. The
    // expected text gives the size as the bound plus one, 67108865, so this relies on
    // kMaxAnswerBytes being 67108864.
    big.resize(size_t(VQryMoreFrame::kMaxAnswerBytes) + 1, ' ');
    ReqBZDataInfo reply;
    reply.reqNo = frame->sentQuery().reqNo;
    reply.jsonData = std::move(big);
    QMetaObject::invokeMethod(frame->parent(), "doRescJsonData", Qt::DirectConnection,
                              Q_ARG(kuno::risk::ReqBZDataInfo, reply));
    // Refused before any build starts, and the earlier report is gone.
    EXPECT_FALSE(frame->building());
    EXPECT_EQ(frame->tb_content->document(), nullptr) << "nothing half-built";
    EXPECT_TRUE(frame->tb_content->toPlainText().startsWith(QStringLiteral("应答数据过大(67108865 字节)")))
        << frame->tb_content->toPlainText().toStdString();
    EXPECT_TRUE(log->contains(QStringLiteral("应答数据过大")));
}

TEST_F(QryMorePanels, PrintingTakesThePrintersPageRange)
{
    VQryMoreFrame* frame = open(kKinds[2]);
    ASSERT_TRUE(query(frame, "100001", kMorning, kNextMorning));
    QStringList rows;
    for (int i = 0; i < 300; ++i)
        rows << QStringLiteral(R"({"InvestorID":"row%1"})").arg(i);
    deliver(frame, frame->sentQuery().reqNo, toGbk("[" + rows.join(',') + "]"));
    QTemporaryDir folder;
    const auto print = [&](const QString& name, int from, int to) {
        // setFromTo(0, 0) is the printer's way of asking for every page. The helper returns the
        // page count pdfinfo reads, or 0 if none can be read.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(name));
        printer.setFromTo(from, to);
        EXPECT_TRUE(frame->printReport(printer));
        const QString info = run("pdfinfo", {folder.filePath(name)});
        return QRegularExpression(R"(Pages:\s+(\d+))").match(info).captured(1).toInt();
    };
    const int all = print("all.pdf", 0, 0);
    ASSERT_GE(all, 4);
    // Pages 2 and 3 of at least four hold neither the first row, which is on page 1, nor the last
    // row, which is on the last page.
    EXPECT_EQ(print("some.pdf", 2, 3), 2);
    const QString text = run("pdftotext", {"-layout", folder.filePath("some.pdf"), "-"});
    EXPECT_FALSE(text.contains("row0\n") || text.contains("row0 ")) << "page 1 is not printed";
    EXPECT_FALSE(text.contains("row299")) << "the last page is not printed";
    // A range that runs past the end prints only the pages that exist, here the last one.
    EXPECT_EQ(print("tail.pdf", all, all + 5), 1);
}
