#include "VCommonOption.h"

#include "IOptionPanel.h"
#include "LongestStall.h"
#include "MFunctions.h"
#include "OPEmail.h"
#include "OPLog.h"
#include "OPMarket.h"
#include "OPRemind.h"
#include "OPRiskNet.h"
#include "OPSystem.h"
#include "OptionsFixture.h"
#include "QStringPrinter.h"
#include "SqliteLockHolder.h"
#include "SqliteProbe.h"
#include "VConfig.h"
#include "VInfoBar.h"
#include "VLoginForm.h"
#include "WidgetTestEnv.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

#include <iostream>
#include <memory>

namespace {

// What the dialog asked of the pages.
struct Calls
{
    QStringList loads;
    QStringList saves;
};

class FakePanel final : public IOptionPanel
{
public:
    FakePanel(Calls* calls, QString title, bool saves = true)
        : m_pCalls(calls), m_sTitle(std::move(title)), m_bSaves(saves)
    {
    }
    QString title() override { return m_sTitle; }
    QString description() override { return m_sTitle + " 的说明"; }
    bool loadOption() override
    {
        m_pCalls->loads.append(m_sTitle);
        return true;
    }
    bool saveOption() override
    {
        m_pCalls->saves.append(m_sTitle);
        return m_bSaves;
    }

private:
    Calls* m_pCalls;
    QString m_sTitle;
    bool m_bSaves;
};

// Keeps the base's title and description.
class BarePanel final : public IOptionPanel
{
};

class CommonOption : public OptionsFixture
{
protected:
    // Runs the dialog over the pages; the action gets the dialog once shown.
    int run(const QList<IOptionPanel*>& panels, const std::function<void(VCommonOption*)>& act)
    {
        m_boxes.onOtherModal = [act](QWidget* modal) {
            if (auto* dialog = qobject_cast<VCommonOption*>(modal))
                act(dialog);
        };
        return VCommonOption::execOptions(nullptr, "System", panels);
    }

    static QStringList entries(VCommonOption* dialog)
    {
        QStringList texts;
        auto* list = dialog->findChild<QListWidget*>("optionGroup");
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }
    static QWidget* shownPage(VCommonOption* dialog)
    {
        return static_cast<QStackedLayout*>(dialog->findChild<QWidget*>("scrollPanel")->layout())->currentWidget();
    }
    static QString infoText(VCommonOption* dialog) { return dialog->findChild<VInfoBar*>("infobar")->text(); }
    static void click(VCommonOption* dialog, const char* button) { dialog->findChild<QPushButton*>(button)->click(); }

    Calls m_calls;
};

} // namespace

TEST_F(CommonOption, AnEmptyListShowsNothingAndReturnsZero)
{
    EXPECT_EQ(VCommonOption::execOptions(nullptr, "System", {}), 0);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<VCommonOption*>(w), nullptr);
}

TEST_F(CommonOption, TheLoginDialogListsItsFivePagesWithTheFirstShown)
{
    VLoginForm login;
    QStringList titles;
    QString page;
    QString info;
    QStringList groups;
    m_boxes.onOtherModal = [&](QWidget* modal) {
        auto* dialog = qobject_cast<VCommonOption*>(modal);
        ASSERT_NE(dialog, nullptr);
        titles = entries(dialog);
        page = shownPage(dialog)->objectName();
        info = infoText(dialog);
        for (IOptionPanel* p : dialog->findChildren<IOptionPanel*>())
            groups.append(p->groupName());
        EXPECT_EQ(dialog->findChild<QListWidget*>("optionGroup")->currentRow(), 0);
        EXPECT_EQ(dialog->windowTitle(), "系统设置");
        click(dialog, "btnCancel");
    };
    login.findChild<QToolButton*>("btnSetup")->click();

    EXPECT_EQ(titles, QStringList({"连接设置", "行情设置", "邮件设置", "日志设置", "风控提醒"}));
    EXPECT_EQ(page, "OPRiskNet");
    EXPECT_TRUE(info.contains("设置默认连接风控服务器的地址，当选择框中没有时，请自行到配置文件下添加")) << info.toStdString();
    EXPECT_EQ(groups, QStringList({"System", "System", "System", "System", "System"}));
    EXPECT_TRUE(login.findChildren<IOptionPanel*>().isEmpty()) << "the pages end with the dialog";
}

TEST_F(CommonOption, ClickingAnEntryShowsItsPageAndDescription)
{
    auto* second = new FakePanel(&m_calls, "第二页");
    const QList<IOptionPanel*> panels = {new FakePanel(&m_calls, "第一页"), second, new BarePanel};
    run(panels, [&](VCommonOption* dialog) {
        auto* list = dialog->findChild<QListWidget*>("optionGroup");
        EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), 1);
        EXPECT_FALSE(list->item(0)->icon().isNull());
        emit list->itemClicked(list->item(1));
        EXPECT_EQ(shownPage(dialog), second);
        EXPECT_TRUE(infoText(dialog).contains("第二页 的说明"));
        // A page with the base's texts: an empty entry and an empty bar.
        emit list->itemClicked(list->item(2));
        EXPECT_EQ(list->item(2)->text(), "");
        EXPECT_FALSE(infoText(dialog).contains("说明"));
        click(dialog, "btnCancel");
    });
    EXPECT_EQ(m_calls.loads, QStringList({"第一页", "第二页"}));
}

TEST_F(CommonOption, OkSavesEveryPageAndStaysOpenWhileOneFails)
{
    struct Case
    {
        const char* what;
        bool firstSaves;
        bool pressCancel;
        int result;
        QStringList saves;
    };
    const Case cases[] = {
        {"OK", true, false, 1, {"甲", "乙", "丙"}},
        {"Cancel", true, true, 0, {}},
        // The failing page is first: the others are saved all the same, and
        // the dialog stays open until Cancel.
        {"OK with a failing page", false, false, 0, {"甲", "乙", "丙"}},
    };
    for (const Case& c : cases) {
        Calls calls;
        const QList<IOptionPanel*> panels = {new FakePanel(&calls, "甲", c.firstSaves), new FakePanel(&calls, "乙"),
                                             new FakePanel(&calls, "丙")};
        bool stayedOpen = false;
        const int result = run(panels, [&](VCommonOption* dialog) {
            if (c.pressCancel) {
                click(dialog, "btnCancel");
                return;
            }
            click(dialog, "btnOk");
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                click(dialog, "btnCancel");
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(calls.saves, c.saves) << c.what;
        EXPECT_EQ(stayedOpen, !c.firstSaves) << c.what;
        EXPECT_TRUE(m_boxes.texts.isEmpty()) << c.what << ": the dialog itself says nothing";
    }
}

// Another program's pending write lets the pages read and keeps OK from
// storing them: the user is told once, in the program's words, and the
// dialog stays open with what was typed.
TEST_F(CommonOption, PagesThatCannotBeStoredForAnotherProgramSayItOnce)
{
    const QByteArray before = databaseBytes();
    const QList<IOptionPanel*> panels = {new OPMarket, new OPEmail, new OPLog, new OPRemind};
    SqliteLockHolder holder(m_dir.filePath("config/localdb.db"), SqliteLockHolder::Hold::Writes);
    ASSERT_TRUE(holder.held()) << holder.output().toStdString();
    bool stayedOpen = false;
    QString typed;
    const int result = run(panels, [&](VCommonOption* dialog) {
        // From the dialog's own loop: the boxes are closed from there.
        QTimer::singleShot(0, dialog, [&, dialog] {
            dialog->findChild<QLineEdit*>("edHost")->setText("md.example");
            click(dialog, "btnOk");
            stayedOpen = dialog->isVisible();
            typed = dialog->findChild<QLineEdit*>("edHost")->text();
            click(dialog, "btnCancel");
        });
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(typed, "md.example");
    EXPECT_EQ(m_boxes.texts, QStringList("保存失败:设置文件被其他程序占用,请稍后再试"));
    holder.release();
    EXPECT_EQ(databaseBytes(), before);

    // Writes get through again (and the next case starts with a free file).
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    const auto use = db.session();
    EXPECT_TRUE(db.storeValue("Market", "Host", "md.example"));
    EXPECT_FALSE(db.writesBusy());
}

// With the file held, a page tells at once that it could not read its
// settings: the notice lies whole in the scroll area's view before any
// scrolling, at the size the dialog opens with and at its smallest, under
// each font size of the main menu (which the login dialog, shown again on a
// change of user, carries as well).
TEST_F(CommonOption, AHeldPageShowsItsNoticeWithoutScrolling)
{
    QFile style(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    const QString programStyle = fromGbk(style.readAll());
    const char* const fonts[] = {"", "*{font-size:16px;font-family:\"微软雅黑\";}",
                                 "*{font-size:20px;font-family:\"微软雅黑\";}"};
    // The login dialog's pages, and the idle lock's page that is ready to be added.
    const std::function<QList<IOptionPanel*>()> dialogs[] = {
        [] { return QList<IOptionPanel*>{new OPRiskNet, new OPMarket, new OPEmail, new OPLog, new OPRemind}; },
        [] { return QList<IOptionPanel*>{new OPSystem}; },
    };
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    SqliteLockHolder holder(m_dir.filePath("config/localdb.db"));
    ASSERT_TRUE(holder.held()) << holder.output().toStdString();
    // As the start-up check leaves it: statements wait only briefly.
    db.markBusy("localdb.db");
    int noticesSeen = 0;
    for (const char* font : fonts) {
        qApp->setStyleSheet(programStyle + font);
        for (const auto& make : dialogs) {
            const QList<IOptionPanel*> panels = make();
            VCommonOption dialog;
            dialog.setPanels("System", panels);
            dialog.show();
            QApplication::processEvents();
            auto* list = dialog.findChild<QListWidget*>("optionGroup");
            auto* area = dialog.findChild<QScrollArea*>("scrollArea");
            // As it opens; the smallest it sets for itself (the style sheet's
            // lower minimum is out of the user's reach: the dialog is not
            // resized at its border); maximised from its title bar.
            const QSize sizes[] = {dialog.size(), QSize(720, 400), QSize()};
            for (const QSize& size : sizes) {
                if (size.isValid())
                    dialog.resize(size);
                else
                    dialog.showMaximized();
                for (int row = 0; row < list->count(); ++row) {
                    emit list->itemClicked(list->item(row));
                    QApplication::processEvents();
                    auto* notice = panels[row]->findChild<QLabel*>("lbUnread");
                    if (notice == nullptr)
                        continue;  // a page that reads no settings file
                    SCOPED_TRACE(QString("%1 at %2 x %3, font %4")
                                     .arg(panels[row]->title())
                                     .arg(dialog.width())
                                     .arg(dialog.height())
                                     .arg(*font != 0 ? font : "of the program")
                                     .toStdString());
                    ++noticesSeen;
                    EXPECT_EQ(dialog.size(), size.isValid() ? size : QGuiApplication::primaryScreen()->availableSize());
                    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->minimum());
                    EXPECT_EQ(area->horizontalScrollBar()->value(), area->horizontalScrollBar()->minimum());
                    EXPECT_TRUE(notice->isVisible());
                    EXPECT_EQ(notice->text(), "设置文件被其他程序占用,本页设置未能读取;确定时只保存本页改动的项");
                    const QRect shown(notice->mapTo(area->viewport(), QPoint(0, 0)), notice->size());
                    EXPECT_TRUE(area->viewport()->rect().contains(shown))
                        << "notice at " << shown.x() << "," << shown.y() << " " << shown.width() << " x "
                        << shown.height() << ", view " << area->viewport()->width() << " x "
                        << area->viewport()->height();
                    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << "its lines are cut";
                }
            }
        }
    }
    qApp->setStyleSheet(QString());
    EXPECT_EQ(noticesSeen, 3 * 3 * 5) << "four pages of the login dialog and the idle lock's, per font and size";
    holder.release();
    // Writes get through again: the next case starts with a free file.
    const auto use = db.session();
    EXPECT_TRUE(db.storeValue("Market", "Host", ""));
    EXPECT_FALSE(db.knownBusy());
}

// Another program takes the file while the desk runs; the user then opens the
// options from the login dialog's gear and stores a change. Neither the
// opening nor the press of OK waits for the hold more than once, whichever
// of their statements meets it first: the rest of the action goes the way of
// a known hold. The hold is then known as one found at the start is: pages
// that could not read say so, the store is refused in the program's words,
// and the end of the hold is seen.
TEST_F(CommonOption, OneUserActionWaitsForAHoldBegunMidRunOnce)
{
    SqliteProbe::install();
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    VLoginForm login;
    for (const SqliteLockHolder::Kind& c : SqliteLockHolder::kKinds) {
        SCOPED_TRACE(c.what);
        m_boxes.texts.clear();
        // The accessor is up and has used the file before the hold begins.
        {
            const auto use = db.session();
            ASSERT_TRUE(use && db.storeValue("Market", "Host", ""));
        }
        QSignalSpy writesEnded(&db, &VSQLConfig::writesBusyEnded);
        SqliteLockHolder holder(m_dir.filePath("config/localdb.db"), c.hold);
        ASSERT_TRUE(holder.held()) << holder.output().toStdString();

        QStringList notices;
        LongestStall stall;
        qint64 stalledOpening = -1;
        qint64 stalledOk = -1;
        qint64 waitedOpening = -1;
        qint64 waitedOk = -1;
        m_boxes.onOtherModal = [&](QWidget* modal) {
            auto* dialog = qobject_cast<VCommonOption*>(modal);
            ASSERT_NE(dialog, nullptr);
            stalledOpening = stall.ms();
            waitedOpening = SqliteProbe::sleptMs(SqliteProbe::Threads::ThisOne);
            // From the dialog's own loop: the boxes are closed from there.
            QTimer::singleShot(0, dialog, [&, dialog] {
                for (QLabel* notice : dialog->findChildren<QLabel*>("lbUnread"))
                    if (!notice->isHidden())
                        notices << notice->text();
                dialog->findChild<QLineEdit*>("edHost")->setText("md.example");
                SqliteProbe::reset();
                stall.restart();
                click(dialog, "btnOk");
                stalledOk = stall.ms();
                waitedOk = SqliteProbe::sleptMs(SqliteProbe::Threads::ThisOne);
                click(dialog, "btnCancel");
            });
        };
        SqliteProbe::reset();
        stall.restart();
        login.findChild<QToolButton*>("btnSetup")->click();
        std::cout << c.what << ": the GUI thread answered nothing for " << stalledOpening << " ms opening (waited "
                  << waitedOpening << " ms for the file), " << stalledOk << " ms at OK (waited " << waitedOk
                  << " ms)\n";
        // Counted inside SQLite, so a loaded machine does not change them: at
        // most one whole wait per action, and the first to meet the hold
        // waited for it.
        EXPECT_LE(waitedOpening, VSQLConfig::kBusyWaitMs);
        EXPECT_LE(waitedOk, VSQLConfig::kBusyWaitMs);
        EXPECT_GT(c.readsHeld ? waitedOpening : waitedOk, 0) << "the hold was never waited for";
        EXPECT_LT(std::max(stalledOpening, stalledOk), 2000);
        EXPECT_TRUE(db.writesBusy()) << "the hold was not taken as one";
        EXPECT_EQ(db.knownBusy(), c.readsHeld);
        const QString held = "设置文件被其他程序占用,本页设置未能读取;确定时只保存本页改动的项";
        const QStringList expected = c.readsHeld ? QStringList{held, held, held, held} : QStringList();
        EXPECT_EQ(notices, expected)
            << notices.join('\n').toStdString();
        EXPECT_EQ(m_boxes.texts, QStringList("保存失败:设置文件被其他程序占用,请稍后再试"));

        holder.release();
        ASSERT_TRUE(writesEnded.wait(60000)) << "the end of the hold was not seen";
        EXPECT_FALSE(db.writesBusy());
        EXPECT_FALSE(db.knownBusy());
    }
}
