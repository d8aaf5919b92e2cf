/*
 * Tests the OPNetConnect options page through its own widgets, as a user would use it. Servers are
 * inserted straight into the cfgconnect table, and loadOption fills the tb_netInfo view from it.
 * Edits made with the add, modify and delete buttons are queued and reach the table only when
 * saveOption runs. The fixture's onOtherModal hook answers each dialog a button opens, and the
 * helpers set it to fill in and confirm the OPAction dialog. Every message box text is collected
 * in m_boxes.texts, so each case checks what the user was told as well as the rows shown and
 * stored.
 */
#include "OPNetConnect.h"

#include "OPAction.h"
#include "OptionsFixture.h"
#include "StatusDelegate.h"
#include "VEdit.h"
#include "WidgetTestEnv.h"

#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Name, address, port, status, remark as typed into the dialog.
struct Typed
{
    QString name;
    QString address;
    // Kept as text so typed input, such as an empty port, reaches the dialog unchanged.
    QString port;
    // Index set on cb_status; the cases expect index 0 to be stored as status 0 and index 1 as
    // status 1.
    int status;
    QString remark;
};

// Each test gets a fresh page in SetUp; the table-driven tests also replace m_page for each case
// so no queued edit carries over.
class OPNetConnectPage : public OptionsFixture
{
public:
    void SetUp() override
    {
        OptionsFixture::SetUp();
        m_page = std::make_unique<OPNetConnect>();
    }

    void addServer(const QString& name, const QString& address, int port, int speed, int status = 1,
                   const QString& remark = QString())
    {
        // Values follow the column order connname, address, port, netspeed, netdelayed, status,
        // remark, so the literal 0 is the delay.
        sql("insert into cfgconnect values(?,?,?,?,0,?,?)", {name, address, port, speed, status, remark});
    }

    // Every row of cfgconnect, oldest first, its cells joined by "|".
    QStringList stored()
    {
        QStringList rows;
        VLocalDb db("../config");
        EXPECT_TRUE(db.open());
        // Ordering by rowid gives insertion order, so a row changed in place keeps its position
        // and a newly added row comes last.
        db.query("select * from cfgconnect order by rowid");
        for (int i = 0; i < db.rowCount(); ++i, db.next()) {
            QStringList cells;
            // Seven is the column count of cfgconnect.
            for (int c = 0; c < 7; ++c)
                cells.append(db.value(c).toString());
            rows.append(cells.join('|'));
        }
        db.close();
        return rows;
    }

    // Reads the view's model as displayed, one string per row, so the expected rows also check
    // sort order and the speed and delay columns.
    QStringList shown() const
    {
        QStringList rows;
        QAbstractItemModel* model = table()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells.append(model->index(r, c).data().toString());
            rows.append(cells.join('|'));
        }
        return rows;
    }

    QTableView* table() const { return m_page->findChild<QTableView*>("tb_netInfo"); }
    // Modify and delete act on the current row; without this they show the "no selection" boxes
    // tested in TellsWhatIsMissing.
    void select(int row) { table()->setCurrentIndex(table()->model()->index(row, 0)); }
    void press(const char* button) { m_page->findChild<QPushButton*>(button)->click(); }

    // Meant to run while the dialog is open; the click on btn_sure submits the form, which
    // OPAction then checks.
    static void fill(QWidget* dialog, const Typed& t)
    {
        const std::pair<const char*, QString> edits[] = {
            {"ed_connname", t.name}, {"ed_address", t.address}, {"ed_port", t.port}, {"ed_remark", t.remark}};
        for (const auto& e : edits)
            dialog->findChild<VEdit*>(e.first)->setText(e.second);
        dialog->findChild<QComboBox*>("cb_status")->setCurrentIndex(t.status);
        dialog->findChild<QPushButton*>("btn_sure")->click();
    }

    // Through the page's buttons and its dialog, as a user does.
    void add(const Typed& t)
    {
        // Copies t into the hook, because the hook stays stored in m_boxes after add returns.
        m_boxes.onOtherModal = [t](QWidget* dialog) { fill(dialog, t); };
        press("btn_add");
    }
    void modify(int row, const Typed& t)
    {
        // Selecting first makes the dialog open on this row's values.
        select(row);
        m_boxes.onOtherModal = [t](QWidget* dialog) { fill(dialog, t); };
        press("btn_modify");
    }
    void remove(int row)
    {
        select(row);
        press("btn_delete");
    }

    std::unique_ptr<OPNetConnect> m_page;
};

} // namespace

TEST_F(OPNetConnectPage, ShowsTheRowsFastestFirst)
{
    addServer("慢", "10.0.0.1", 7000, 10, 0, "备用");
    addServer("快", "10.0.0.2", 7001, 900, 1);
    // Speeds 10 and 900 come back as 900 first, so the view sorts by speed, highest first.
    ASSERT_TRUE(m_page->loadOption());
    // The remark of the first row is empty, so its string ends in a bare separator.
    EXPECT_EQ(shown(), QStringList({"快|10.0.0.2|7001|900|0|1|", "慢|10.0.0.1|7000|10|0|0|备用"}));
    QStringList headers;
    for (int c = 0; c < table()->model()->columnCount(); ++c)
        headers.append(table()->model()->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers, QStringList({"连接名称", "连接地址", "连接端口", "网速 kb/s", "延时 ms", "启用状态", "备注"}));
    EXPECT_TRUE(m_page->findChild<QPushButton*>("btn_speed")->isHidden());
    // The Status column is drawn by StatusDelegate; the raw model data stays 0 or 1, as shown()
    // reads it.
    EXPECT_NE(qobject_cast<StatusDelegate*>(table()->itemDelegateForColumn(OPNetConnect::Status)), nullptr);
    EXPECT_EQ(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(m_page->title(), "网络连接设置");
}

TEST_F(OPNetConnectPage, EditsAreQueuedAndStoredInOrderAtSave)
{
    struct Case
    {
        const char* what;
        std::function<void(OPNetConnectPage&)> seed;
        std::function<void(OPNetConnectPage&)> edit;
        QStringList rows;
    };
    const auto two = [](OPNetConnectPage& t) {
        t.addServer("甲", "10.0.0.1", 7000, 5);
        t.addServer("乙", "10.0.0.2", 7001, 9);
    };
    const auto twins = [](OPNetConnectPage& t) {
        t.addServer("同", "10.0.0.3", 7002, 5, 1, "first");
        t.addServer("同", "10.0.0.3", 7002, 5, 1, "second");
    };
    const Case cases[] = {
        {"add, then delete the new row", two,
         [](OPNetConnectPage& t) {
             t.add({"丙", "10.0.0.9", "7009", 1, ""});
             t.remove(2);
         },
         {"甲|10.0.0.1|7000|5|0|1|", "乙|10.0.0.2|7001|9|0|1|"}},
        {"modify twice: the second is keyed by the first's values", two,
         [](OPNetConnectPage& t) {
             t.modify(1, {"甲2", "10.0.0.11", "7100", 0, "x"});
             t.modify(1, {"甲3", "10.0.0.12", "7200", 1, "y"});
         },
         {"甲3|10.0.0.12|7200|5|0|1|y", "乙|10.0.0.2|7001|9|0|1|"}},
        {"quotes and placeholders stay as typed", two,
         [](OPNetConnectPage& t) {
             t.add({"it's %4", "srv", "7000", 0, "a'b %1 %2"});
             t.modify(0, {"x' or '1'='1", "10.0.0.2", "7001", 1, "--"});
         },
         {"甲|10.0.0.1|7000|5|0|1|", "x' or '1'='1|10.0.0.2|7001|9|0|1|--", "it's %4|srv|7000|0|0|0|a'b %1 %2"}},
        // Rows alike in name, address and port: each edit reaches the row it was made on.
        {"modify the second of twins", twins,
         [](OPNetConnectPage& t) { t.modify(1, {"改", "10.0.0.3", "7002", 0, "changed"}); },
         {"同|10.0.0.3|7002|5|0|1|first", "改|10.0.0.3|7002|5|0|0|changed"}},
        {"modify the first of twins", twins,
         [](OPNetConnectPage& t) { t.modify(0, {"改", "10.0.0.3", "7002", 0, "changed"}); },
         {"改|10.0.0.3|7002|5|0|0|changed", "同|10.0.0.3|7002|5|0|1|second"}},
        {"delete the second of twins", twins, [](OPNetConnectPage& t) { t.remove(1); },
         {"同|10.0.0.3|7002|5|0|1|first"}},
        {"delete the first of twins", twins, [](OPNetConnectPage& t) { t.remove(0); },
         {"同|10.0.0.3|7002|5|0|1|second"}},
        {"modify the second twin, then delete the first", twins,
         [](OPNetConnectPage& t) {
             t.modify(1, {"同", "10.0.0.3", "7002", 1, "kept"});
             t.remove(0);
         },
         {"同|10.0.0.3|7002|5|0|1|kept"}},
        {"modify the first of twins, then delete the second", twins,
         [](OPNetConnectPage& t) {
             t.modify(0, {"同", "10.0.0.3", "7002", 1, "was first"});
             t.remove(1);
         },
         {"同|10.0.0.3|7002|5|0|1|was first"}},
        {"unsaved twins: modify the second, delete the first", two,
         [](OPNetConnectPage& t) {
             t.add({"新", "10.0.0.8", "7008", 1, ""});
             t.add({"新", "10.0.0.8", "7008", 1, ""});
             t.modify(3, {"新2", "10.0.0.8", "7008", 0, "second"});
             t.remove(2);
         },
         {"甲|10.0.0.1|7000|5|0|1|", "乙|10.0.0.2|7001|9|0|1|", "新2|10.0.0.8|7008|0|0|0|second"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty table and a new page, and both the seed and loadOption
        // run against that.
        sql("delete from cfgconnect");
        m_page = std::make_unique<OPNetConnect>();
        m_boxes.texts.clear();
        c.seed(*this);
        ASSERT_TRUE(m_page->loadOption()) << c.what;
        c.edit(*this);
        // Edits alone must raise no message box; any text raised is printed to show which one
        // appeared.
        EXPECT_TRUE(m_boxes.texts.isEmpty()) << c.what << ": " << m_boxes.texts.join(',').toStdString();
        ASSERT_TRUE(m_page->saveOption()) << c.what;
        // Exactly one box is expected, the success message shown by saveOption.
        EXPECT_EQ(m_boxes.texts, QStringList("保存成功")) << c.what;
        EXPECT_EQ(stored(), c.rows) << c.what;
        // A successful save empties the queue.
        EXPECT_EQ(m_page->pendingCount(), 0) << c.what;
    }
}

TEST_F(OPNetConnectPage, AFailedSaveRollsBackKeepsTheQueueAndSaysWhy)
{
    struct Case
    {
        const char* what;
        const char* spoil;
        const char* mend;
    };
    const Case cases[] = {
        {"table dropped", "drop table cfgconnect",
         "create table cfgconnect (connname text, address text, port integer, netspeed integer, "
         "netdelayed integer, status integer, remark text)"},
        {"second statement refused",
         "create trigger refuse before insert on cfgconnect when new.connname='坏' "
         "begin select raise(abort, 'refused by test'); end",
         "drop trigger refuse"},
    };
    for (const Case& c : cases) {
        // The table is rebuilt on every pass because the first case drops it.
        sql("drop table if exists cfgconnect");
        sql("create table cfgconnect (connname text, address text, port integer, netspeed integer, "
            "netdelayed integer, status integer, remark text)");
        addServer("甲", "10.0.0.1", 7000, 5);
        m_page = std::make_unique<OPNetConnect>();
        ASSERT_TRUE(m_page->loadOption());
        // Calls the dialog's receiver slot directly, which queues two inserts without opening a
        // dialog.
        m_page->receiveAddValue("好", "10.0.0.7", "7007", "1", "");
        // In the trigger case this second insert is aborted, so the first insert has already run
        // when the save fails.
        m_page->receiveAddValue("坏", "10.0.0.8", "7008", "1", "");
        const QStringList before = stored();
        sql(c.spoil);
        m_boxes.texts.clear();

        EXPECT_FALSE(m_page->saveOption()) << c.what;
        ASSERT_EQ(m_boxes.texts.size(), 1) << c.what;
        EXPECT_TRUE(m_boxes.texts[0].startsWith("保存失败:")) << m_boxes.texts[0].toStdString();
        // Both inserts stay queued after the failure, not just the one that failed.
        EXPECT_EQ(m_page->pendingCount(), 2) << c.what;
        sql(c.mend);
        // The rebuilt table is empty after the drop, so "before" can only be compared in the
        // trigger case.
        if (QString(c.what) != "table dropped")
            EXPECT_EQ(stored(), before) << c.what << ": the first insert was rolled back";

        // The kept queue goes in once the database takes it.
        m_boxes.texts.clear();
        // The kept queue is saved once the table accepts it; the new row has speed 0, delay 0 and
        // status 1.
        EXPECT_TRUE(m_page->saveOption()) << c.what;
        EXPECT_EQ(m_boxes.texts, QStringList("保存成功")) << c.what;
        EXPECT_TRUE(stored().contains("坏|10.0.0.8|7008|0|0|1|")) << c.what;
    }
}

TEST_F(OPNetConnectPage, TellsWhatIsMissing)
{
    struct Case
    {
        const char* what;
        std::function<bool(OPNetConnectPage&)> act;
        QStringList boxes;
    };
    const Case cases[] = {
        {"modify without a selection", [](OPNetConnectPage& t) { t.press("btn_modify"); return true; },
         {"选择要修改的行"}},
        {"delete without a selection", [](OPNetConnectPage& t) { t.press("btn_delete"); return true; },
         {"选择要删除的行"}},
        {"nothing changed: nothing stored, nothing said", [](OPNetConnectPage& t) { return t.m_page->saveOption(); }, {}},
        {"load from an unopenable database",
         [](OPNetConnectPage& t) {
             t.spoilDatabase();
             // Negated, so the case passes only when loading fails.
             return !t.m_page->loadOption();
         },
         {"打开缓存数据(localdb)失败"}},
        {"save to an unopenable database",
         [](OPNetConnectPage& t) {
             t.m_page->receiveAddValue("甲", "h", "1", "1", "");
             t.spoilDatabase();
             // A save that cannot open the database keeps the one queued add.
             return !t.m_page->saveOption() && t.m_page->pendingCount() == 1;
         },
         {"打开缓存数据(localdb)失败"}},
    };
    for (const Case& c : cases) {
        resetDatabase();
        m_page = std::make_unique<OPNetConnect>();
        m_boxes.texts.clear();
        EXPECT_TRUE(c.act(*this)) << c.what;
        EXPECT_EQ(m_boxes.texts, c.boxes) << c.what;
    }
}

TEST_F(OPNetConnectPage, OPActionRefusesMissingFieldsAndFiltersWhatIsTyped)
{
    struct Case
    {
        Typed typed;
        // When set, the dialog must stay open, show exactly this text and add no row.
        const char* warning;  // null: accepted
    };
    const Case cases[] = {
        {{"", "h", "1", 1, ""}, "连接名不能为空"},
        {{"n", "", "1", 1, ""}, "连接地址不能为空"},
        {{"n", "h", "", 1, ""}, "连接端口不能为空"},
        {{"", "", "", 1, ""}, "连接名不能为空"},
        {{"n", "h", "1", 0, ""}, nullptr},
    };
    for (const Case& c : cases) {
        m_boxes.texts.clear();
        const int rows = table()->model()->rowCount();
        // The 0 argument gives the dialog shown below with the add title, and in add mode the "0"
        // texts are not copied into the fields.
        OPAction dialog(m_page.get(), m_page.get(), 0, "0", "0", "0", "0", "0");
        dialog.show();
        fill(&dialog, c.typed);
        EXPECT_EQ(m_boxes.texts, c.warning ? QStringList(c.warning) : QStringList()) << c.warning;
        EXPECT_EQ(dialog.isVisible(), c.warning != nullptr) << c.warning;
        EXPECT_EQ(table()->model()->rowCount(), rows + (c.warning ? 0 : 1));
    }
    // Only the accepted case queued an add, so the count is 1.
    EXPECT_EQ(m_page->pendingCount(), 1);

    OPAction dialog(m_page.get(), m_page.get(), 0, "0", "0", "0", "0", "0");
    EXPECT_EQ(dialog.windowTitle(), "添加");
    auto* address = dialog.findChild<VEdit*>("ed_address");
    auto* port = dialog.findChild<VEdit*>("ed_port");
    EXPECT_EQ(address->text(), "") << "add mode ignores the texts";
    QTest::keyClicks(address, "risk-1_a.example.cn;");
    // The address filter dropped '-', '_' and ';' and kept letters, digits and dots:
    // "risk-1_a.example.cn;" became "risk1a.example.cn".
    EXPECT_EQ(address->text(), "risk1a.example.cn");
    address->clear();
    QTest::keyClicks(address, QString(70, 'a'));
    // Seventy typed characters are cut to 64.
    EXPECT_EQ(address->text().size(), 64);
    QTest::keyClicks(port, "7a0-0 012345");
    // The port keeps digits only: "7a0-0 012345" became "700012345".
    EXPECT_EQ(port->text(), "700012345");

    const struct
    {
        const char* status;
        int index;
    } statuses[] = {{"0", 0}, {"1", 1}, {"", 1}, {"7", 1}};
    for (const auto& s : statuses) {
        OPAction modify(m_page.get(), m_page.get(), 1, "名", "10.0.0.1", "7000", s.status, "备注");
        EXPECT_EQ(modify.windowTitle(), "修改");
        EXPECT_EQ(modify.findChild<VEdit*>("ed_connname")->text(), "名");
        EXPECT_EQ(modify.findChild<VEdit*>("ed_remark")->text(), "备注");
        EXPECT_EQ(modify.findChild<QComboBox*>("cb_status")->currentIndex(), s.index) << s.status;
    }
}

TEST(OPNetConnectStatus, OnlyZeroReadsAsDisabled)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0", "停用连接"}, {"1", "启用连接"}, {"", "启用连接"}, {"2", "启用连接"}, {"00", "启用连接"}};
    for (const auto& c : cases)
        EXPECT_EQ(StatusDelegate::statusText(c.first), c.second) << c.first;
}
