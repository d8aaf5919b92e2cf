/*
 * Exercises the account tree panel by pushing account records into it with add, modify and delete
 * codes, in orders that test every path. It then reads back the tree's shape, the child counts,
 * aliases and levels in g_pBZData, the completer's id list, and the signals the panel emits. A
 * seven-account fixture arrives children first, so adoption of waiting rows, counting and icons
 * are all exercised by the same pushes. Helpers turn the item model into a compact string and
 * signal spies into id lists, so each expectation is one comparison. Message boxes are answered
 * through answeredBoxes, which returns their texts.
 */
#include "WidgetTestEnv.h"

#include "../BoxAnswers.h"

#include "RiskAccount.h"
#include "VAccountNameDelegate.h"
#include "VAccountView.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VDispatcher.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QToolButton>
#include <QTreeView>

#include <cstring>

namespace {

// Sorts a copy, for results whose order the view does not fix.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The first argument of each spied call, as text, in the order emitted.
QStringList spied(const QSignalSpy& spy)
{
    QStringList ids;
    for (const QList<QVariant>& call : spy)
        ids << call.at(0).toString();
    return ids;
}

// Children first, parents later: every adoption path at once.
//   a ─ b1 ─ c1, c2      a9 (an id that begins like "a")
//     └ b2 ─ c3
struct Push
{
    // key is the account id, parent its parent's id, and bids the '|'-joined path from the top
    // account down to key.
    const char* key;
    const char* parent;
    const char* bids;
};
// Order matters. c1 and c2 arrive before b1, and b1 before a, so the first four pushes wait and
// are adopted later. b2 and c3 then land under parents already known.
const Push kOutOfOrder[] = {
    {"c1", "b1", "a|b1|c1"}, {"c2", "b1", "a|b1|c2"}, {"b1", "a", "a|b1"}, {"a", "", "a"},
    {"b2", "a", "a|b2"},     {"c3", "b2", "a|b2|c3"}, {"a9", "", "a9"},
};

class AccountTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // g_pBZData is shared across tests, so its counts and levels are cleared for each test to
        // start from none.
        g_pBZData->clearChildCounts();
        g_pBZData->clearAccountLevels();
        m_tree = m_view.findChild<QTreeView*>("treeView");
        m_model = qobject_cast<QStandardItemModel*>(m_tree->model());
        ASSERT_NE(m_model, nullptr);
    }

    void push(int op, const QString& key, const QString& parent, const QString& bids, const QString& name = QString())
    {
        // As the tests use it, op 0 adds, 1 modifies and 2 deletes. The name defaults to "name-"
        // plus the key, so aliases are predictable.
        RiskAccount account;
        account.opCode = op;
        account.key = key;
        account.AcctID = key;
        account.AcctName = name.isEmpty() ? QStringLiteral("name-") + key : name;
        account.ParentAcctID = parent;
        account.BIDS = bids;
        m_view.doRecvAccountData(account);
    }

    void pushFixture()
    {
        for (const Push& p : kOutOfOrder)
            push(0, p.key, p.parent, p.bids);
    }

    // "id" per row, "^" for the main-account icon, children in brackets.
    QString shape(const QModelIndex& parent = QModelIndex()) const
    {
        // The main-account icon is rendered once and compared as an image, because QIcon itself
        // has no equality. For example, "a^[b1[c1,c2],b2[c3]],a9^" shows a and a9 as top-level
        // main accounts.
        static const QImage mainIcon =
            QIcon(QStringLiteral(":/img/img/win/mainAccount_hover.png")).pixmap(16).toImage();
        QStringList rows;
        for (int i = 0; i < m_model->rowCount(parent); ++i) {
            const QModelIndex index = m_model->index(i, 0, parent);
            QString row = index.data().toString();
            if (m_model->itemFromIndex(index)->icon().pixmap(16).toImage() == mainIcon)
                row += '^';
            if (m_model->rowCount(index) > 0)
                row += '[' + shape(index) + ']';
            rows << row;
        }
        return rows.join(',');
    }

    QStringList completerIds() const
    {
        return qobject_cast<QStringListModel*>(m_view.completer()->model())->stringList();
    }

    QModelIndex rowOf(const QString& key) const
    {
        // A recursive exact match finds a row at any depth, and returns an empty index when the id
        // is absent.
        const QModelIndexList found =
            m_model->match(m_model->index(0, 0), Qt::DisplayRole, key, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    }

    QStringList tradeWalk(const char* investor)
    {
        // Returns the ids doRtnTrad announces for one trade, in the order they are emitted.
        QSignalSpy updates(&m_view, &VAccountView::onCurrentAccountUpdate);
        kuno::risk::CThostFtdcTradeField trade{};
        // Copies at most one byte less than the field, so the zeroed struct keeps its terminator.
        std::strncpy(trade.InvestorID, investor, sizeof trade.InvestorID - 1);
        m_view.doRtnTrad(trade);
        return spied(updates);
    }

    VAccountView m_view;
    QTreeView* m_tree = nullptr;
    QStandardItemModel* m_model = nullptr;
};

} // namespace

TEST_F(AccountTree, OutOfOrderPushesBuildTheTreeWithAdoptionCountsAndLevels)
{
    // Checks that the icons differ, since otherwise the '^' marks in shape would mean nothing.
    ASSERT_NE(QIcon(":/img/img/win/mainAccount_hover.png").pixmap(16).toImage(),
              QIcon(":/img/img/win/account_hover.png").pixmap(16).toImage());
    QSignalSpy counts(&m_view, &VAccountView::onAcctChildCountChange);
    pushFixture();

    EXPECT_EQ(shape(), "a^[b1[c1,c2],b2[c3]],a9^");
    // Adoptions count without a signal; a child placed under a known parent
    // signals once.
    EXPECT_EQ(spied(counts), (QStringList{"a", "b2"}));
    // The counts cover direct children only: a counts b1 and b2 but not its grandchildren.
    const QList<std::pair<const char*, int>> children = {{"a", 2}, {"b1", 2}, {"b2", 1}, {"c1", 0}, {"a9", 0}};
    for (const auto& [id, n] : children)
        EXPECT_EQ(g_pBZData->childCount(id), n) << id;
    EXPECT_EQ(g_pBZData->accountAlias("c2"), "name-c2");
    // The ids appear in arrival order.
    EXPECT_EQ(completerIds(), (QStringList{"c1", "c2", "b1", "a", "b2", "c3", "a9"}));
    // Every record keeps the row that shows it.
    for (const RiskAccount& record : m_view.accounts())
        EXPECT_EQ(record.treeRow->text(), record.key);
    // The delegate shows "alias(id)" and falls back to the id when no alias is known.
    EXPECT_EQ(VAccountNameDelegate::displayText("c2"), "name-c2(c2)");
    EXPECT_EQ(VAccountNameDelegate::displayText("unknown"), "unknown(unknown)");
}

TEST_F(AccountTree, QuestionsAboutTheTree)
{
    pushFixture();
    EXPECT_EQ(sorted(m_view.childAccounts("a")), (QStringList{"b1", "b2", "c1", "c2", "c3"}));
    EXPECT_EQ(sorted(m_view.childAccounts("b1")), (QStringList{"c1", "c2"}));
    // a9 shares a prefix with a but is not below it. Leaves, empty ids and unknown ids have no
    // descendants.
    for (const char* none : {"c1", "", "nobody", "a9"})
        EXPECT_TRUE(m_view.childAccounts(none).isEmpty()) << none;

    // Descendants keyed by their distance below a.
    QMap<int, QStringList> depths = m_view.childAccountsByDepth("a");
    for (QStringList& ids : depths)
        ids.sort();
    EXPECT_EQ(depths, (QMap<int, QStringList>{{1, {"b1", "b2"}}, {2, {"c1", "c2", "c3"}}}));
    EXPECT_TRUE(m_view.childAccountsByDepth("nobody").isEmpty());

    struct Case
    {
        const char* account;
        const char* ancestor;
        bool descendant;
        bool ancestorOrSelf;
    };
    // isDescendant is strict, while isAncestor counts an account as its own ancestor. Empty and
    // unknown ids are never related.
    const Case cases[] = {
        {"c1", "a", true, true},   {"c1", "b1", true, true},  {"c1", "b2", false, false},
        {"a", "a", false, true},   {"a", "c1", false, false}, {"a9", "a", false, false},
        {"", "a", false, false},   {"c1", "", false, false},  {"nobody", "a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_view.isDescendant(c.account, c.ancestor), c.descendant) << c.account << " below " << c.ancestor;
        EXPECT_EQ(m_view.isAncestor(c.ancestor, c.account), c.ancestorOrSelf) << c.ancestor << " above " << c.account;
    }
    EXPECT_TRUE(m_view.isMainAccount("a"));
    EXPECT_FALSE(m_view.isMainAccount("c1"));
    // An id the tree does not know counts as a main account.
    EXPECT_TRUE(m_view.isMainAccount("nobody"));
}

TEST_F(AccountTree, TradeWalksUpNearestFirstAndEndsOnACycle)
{
    pushFixture();
    // A trade announces the investor, then each ancestor upward. An unknown investor announces
    // nothing.
    EXPECT_EQ(tradeWalk("c1"), (QStringList{"c1", "b1", "a"}));
    EXPECT_EQ(tradeWalk("a"), (QStringList{"a"}));
    EXPECT_TRUE(tradeWalk("nobody").isEmpty());

    // Each names the other as its parent.
    push(0, "p", "q", "q|p");
    push(0, "q", "p", "p|q");
    // The walk stops at the first id it has already announced, so the cycle ends after two.
    EXPECT_EQ(tradeWalk("p"), (QStringList{"p", "q"}));
    EXPECT_FALSE(m_view.isAncestor("nobody", "p"));
    EXPECT_TRUE(m_view.isAncestor("q", "p"));
}

TEST_F(AccountTree, ModifyRenamesInPlaceOrChangesTheAliasOnly)
{
    pushFixture();
    QSignalSpy updates(&m_view, &VAccountView::onCurrentAccountUpdate);
    // A modify is matched by its path, and "a|b1" names b1. b1 is therefore renamed to b1new in
    // place, keeping its children, its count and its position.
    push(1, "b1new", "a", "a|b1", "renamed");

    EXPECT_EQ(shape(), "a^[b1new[c1,c2],b2[c3]],a9^");
    EXPECT_EQ(m_view.accounts().value("c1").ParentAcctID, "b1new");
    EXPECT_EQ(m_view.accounts().value("b1new").AcctName, "renamed");
    EXPECT_FALSE(m_view.accounts().contains("b1"));
    EXPECT_EQ(g_pBZData->childCount("b1new"), 2);
    EXPECT_EQ(g_pBZData->accountAlias("b1new"), "renamed");
    EXPECT_TRUE(completerIds().contains("b1new"));
    EXPECT_FALSE(completerIds().contains("b1"));

    // The name only: the id stays offered.
    push(1, "c3", "b2", "a|b2|c3", "new name");
    EXPECT_TRUE(completerIds().contains("c3"));
    EXPECT_EQ(g_pBZData->accountAlias("c3"), "new name");
    // A path nobody has changes nothing but still announces the id.
    push(1, "ghost", "a", "a|ghost");
    // Every modify announces its key, including one whose path matches nothing.
    EXPECT_EQ(spied(updates), (QStringList{"b1new", "c3", "ghost"}));
    EXPECT_EQ(shape(), "a^[b1new[c1,c2],b2[c3]],a9^");
    EXPECT_EQ(tradeWalk("c2"), (QStringList{"c2", "b1new", "a"}));

    // An id taken by another account is refused: two records under one id
    // would leave a row that nobody owns.
    push(1, "c3", "b1new", "a|b1|c1");
    EXPECT_EQ(shape(), "a^[b1new[c1,c2],b2[c3]],a9^");
    // Still the seven accounts of the fixture.
    EXPECT_EQ(m_view.accounts().size(), 7);
}

TEST_F(AccountTree, DeletingAMidLevelAccountTakesItsSubtreeAndLeavesNothingBehind)
{
    pushFixture();
    QSignalSpy counts(&m_view, &VAccountView::onAcctChildCountChange);
    // Deleting b1 removes c1 and c2 too. Only a's count changes, with one signal.
    push(2, "b1", "a", "a|b1");

    EXPECT_EQ(shape(), "a^[b2[c3]],a9^");
    EXPECT_EQ(sorted(m_view.accounts().keys()), (QStringList{"a", "a9", "b2", "c3"}));
    EXPECT_EQ(completerIds(), (QStringList{"a", "b2", "c3", "a9"}));
    EXPECT_EQ(spied(counts), (QStringList{"a"}));
    EXPECT_EQ(g_pBZData->childCount("a"), 1);
    EXPECT_EQ(g_pBZData->childCount("b1"), 0);

    // Every later use of a deleted descendant finds nothing.
    EXPECT_TRUE(tradeWalk("c1").isEmpty());
    // A search for c1 now fails with the not-found box.
    m_view.findChild<QLineEdit*>("ld_findAccount")->setText("c1");
    const QStringList boxes =
        answeredBoxes([&] { m_view.findChild<QToolButton*>("btn_findAccount")->click(); });
    EXPECT_EQ(boxes, (QStringList{"没有找到账号:c1"}));
    // A modify whose path runs through the deleted b1 finds nothing and adds nothing.
    push(1, "c1x", "b1", "a|b1|c1");
    EXPECT_FALSE(m_view.accounts().contains("c1x"));

    // A descendant sent again waits at the top until its parent comes back.
    push(0, "c2", "b1", "a|b1|c2");
    EXPECT_EQ(shape(), "a^[b2[c3]],a9^,c2^");
    push(0, "b1", "a", "a|b1");
    // b1 returns under a after b2 and adopts the waiting c2, which restores counts of 2 and 1.
    EXPECT_EQ(shape(), "a^[b2[c3],b1[c2]],a9^");
    EXPECT_EQ(g_pBZData->childCount("a"), 2);
    EXPECT_EQ(g_pBZData->childCount("b1"), 1);

    // A delete of an id never added changes no count and signals nothing.
    counts.clear();
    push(2, "ghost", "a", "a|ghost");
    EXPECT_TRUE(counts.isEmpty());
    EXPECT_EQ(g_pBZData->childCount("a"), 2);
    // Nor does the delete of a top-level account, which no parent counted.
    push(2, "a9", "", "a9");
    EXPECT_TRUE(counts.isEmpty());
    EXPECT_EQ(shape(), "a^[b2[c3],b1[c2]]");
}

TEST_F(AccountTree, AnAddForAKnownIdUpdatesItsRow)
{
    pushFixture();
    QSignalSpy counts(&m_view, &VAccountView::onAcctChildCountChange);
    // Re-adding known ids under the same parent updates their names only. Nothing moves, no count
    // signals, and the completer gets no duplicate.
    push(0, "b2", "a", "a|b2", "again");
    push(0, "a", "", "a", "top again");
    EXPECT_EQ(shape(), "a^[b1[c1,c2],b2[c3]],a9^");
    EXPECT_TRUE(counts.isEmpty());
    EXPECT_EQ(g_pBZData->childCount("a"), 2);
    EXPECT_EQ(g_pBZData->accountAlias("b2"), "again");
    EXPECT_EQ(completerIds().count("b2"), 1);
}

TEST_F(AccountTree, CurrentRowSearchAndClear)
{
    pushFixture();
    QSignalSpy changes(&m_view, &VAccountView::onCurrentAccountChange);
    auto* find = m_view.findChild<QLineEdit*>("ld_findAccount");

    // An exact id selects the row. The search is case-sensitive, so "C3" fails. Neither failure,
    // nor the empty text with its own box, changes the current account.
    find->setText("c3");
    EXPECT_TRUE(answeredBoxes([&] { emit find->returnPressed(); }).isEmpty());
    EXPECT_EQ(m_view.currentAccount(), "c3");
    find->setText("C3");
    EXPECT_EQ(answeredBoxes([&] { emit find->returnPressed(); }), (QStringList{"没有找到账号:C3"}));
    find->clear();
    EXPECT_EQ(answeredBoxes([&] { emit find->returnPressed(); }), (QStringList{"查找账号不能为空"}));
    EXPECT_EQ(m_view.currentAccount(), "c3");

    // The completer offers ids whatever their case.
    m_view.completer()->setCompletionPrefix("C");
    // The prefix "C" matches c1, c2 and c3.
    EXPECT_EQ(m_view.completer()->completionCount(), 3);
    EXPECT_NE(qobject_cast<VAccountNameDelegate*>(m_view.completer()->popup()->itemDelegate()), nullptr);

    // clearAccounts announces an empty current account and resets the counts in g_pBZData.
    m_view.clearAccounts();
    EXPECT_EQ(spied(changes).last(), QString());
    EXPECT_EQ(m_model->rowCount(), 0);
    EXPECT_TRUE(m_view.accounts().isEmpty());
    EXPECT_EQ(g_pBZData->childCount("a"), 0);
    // The tree fills again from the pushes that follow.
    pushFixture();
    EXPECT_EQ(shape(), "a^[b1[c1,c2],b2[c3]],a9^");
}

TEST_F(AccountTree, ContextMenuOnChildAccountsOnlyAndForceCloseAsked)
{
    pushFixture();
    m_view.resize(300, 400);
    m_view.show();
    m_tree->expandAll();
    QApplication::processEvents();
    auto* menu = m_tree->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);

    // The main account a gets no menu, and the child c1 does.
    m_view.doRightMenu(m_tree->visualRect(rowOf("a")).center());
    EXPECT_FALSE(menu->isVisible());
    m_view.doRightMenu(m_tree->visualRect(rowOf("c1")).center());
    EXPECT_TRUE(menu->isVisible());
    QStringList actions;
    for (QAction* action : menu->actions())
        actions << action->text();
    EXPECT_EQ(actions, (QStringList{"强平", "强平并禁止开仓"}));
    menu->hide();

    QSignalSpy close(&m_view, &VAccountView::onClosePosition);
    QSignalSpy ban(&m_view, &VAccountView::onCloseBanOpen);
    // Answering no to the first confirmation emits nothing. Answering yes to the second emits
    // onCloseBanOpen for c1 and still no plain close.
    EXPECT_EQ(answeredBoxes([&] { menu->actions().at(0)->trigger(); }, "否"),
              (QStringList{"确定强平账号：c1 的所有持仓吗？"}));
    EXPECT_TRUE(close.isEmpty());
    answeredBoxes([&] { menu->actions().at(1)->trigger(); }, "是");
    EXPECT_EQ(spied(ban), (QStringList{"c1"}));
    EXPECT_TRUE(close.isEmpty());
}

TEST_F(AccountTree, AChangeOfTheLoggedInFuturesAccountEndsTheProgram)
{
    struct Case
    {
        const char* what;
        int loginType;
        const char* user;
        int op;
        const char* key;
        const char* bids;
        const char* box;  // nullptr: the program goes on
    };
    // Only with login type 1 does the user's own account end the program: a deletion, or a change
    // of id found through the path. A rename that keeps the id, another account's deletion, or
    // type 0 leaves the loop to the fallback timer.
    const Case cases[] = {
        {"own account deleted", 1, "c1", 2, "c1", "a|b1|c1", "登录的账号(c1)已被删除,系统即将强制关闭"},
        {"risk user's namesake deleted", 0, "c2", 2, "c2", "a|b1|c2", nullptr},
        {"own account's id changed", 1, "b2", 1, "b2x", "a|b2", "账号(b2x)登录信息已被修改,系统即将强制关闭"},
        {"own account renamed only", 1, "c3", 1, "c3", "a|b2|c3", nullptr},
        {"another account deleted", 1, "a9", 2, "b1", "a|b1", nullptr},
    };
    pushFixture();
    VBZRisk risk;
    VDispatcher::instance()->setBZRisk(&risk);
    for (const Case& c : cases) {
        LoginUser user;
        user.user = c.user;
        user.loginType = c.loginType;
        risk.setLoginUser(user);
        // The application's loop ends with 0 when the view ends it, else
        // with 7 (its own loop, which is ready to run again afterwards).
        QTimer::singleShot(0, [&] { push(c.op, c.key, "", c.bids); });
        // If the view does not end the loop, this timer does after one second with 7. The push
        // queued just above runs inside exec, where the view's box and exit can happen.
        QTimer later;
        later.setSingleShot(true);
        QObject::connect(&later, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        later.start(1000);
        int code = -1;
        const QStringList boxes = answeredBoxes([&] { code = QApplication::exec(); });
        EXPECT_EQ(code, c.box != nullptr ? 0 : 7) << c.what;
        EXPECT_EQ(boxes, c.box != nullptr ? QStringList{c.box} : QStringList()) << c.what;
    }
    VDispatcher::instance()->setBZRisk(nullptr);
    // The id change of the logged-in account was not applied.
    EXPECT_TRUE(m_view.accounts().contains("b2"));
    EXPECT_FALSE(m_view.accounts().contains("b2x"));
}

namespace {
struct PushStep
{
    int op;
    const char* key;
    const char* parent;
    const char* bids;
};
} // namespace

// The current account after each push: one the tree still shows, or none,
// announced once when it changes; the tree's current row agrees.
TEST_F(AccountTree, TheCurrentAccountFollowsEveryPush)
{
    // pick is made current before the counted pushes. announced lists the ids
    // onCurrentAccountChange carries, and shape is the tree afterwards.
    struct Case
    {
        const char* what;
        const char* pick;
        QList<PushStep> pushes;
        const char* current;
        QStringList announced;
        const char* shape;
    };
    const QList<Case> cases = {
        {"deleting the current row picks no sibling", "c1", {{2, "c1", "b1", "a|b1|c1"}}, "", {""},
         "a^[b1[c2],b2[c3]],a9^"},
        {"deleting an ancestor of the current row clears it", "c1", {{2, "b1", "a", "a|b1"}}, "", {""},
         "a^[b2[c3]],a9^"},
        {"deleting the main account above clears it", "c3", {{2, "a", "", "a"}}, "", {""}, "a9^"},
        {"deleting another row leaves it", "c2", {{2, "c1", "b1", "a|b1|c1"}, {2, "a9", "", "a9"}}, "c2", {},
         "a^[b1[c2],b2[c3]]"},
        {"an unrelated add leaves it", "b2", {{0, "c4", "b2", "a|b2|c4"}, {0, "z", "", "z"}}, "b2", {},
         "a^[b1[c1,c2],b2[c3,c4]],a9^,z^"},
        {"a rename of the current account announces the new id", "c2", {{1, "c2x", "b1", "a|b1|c2"}}, "c2x",
         {"c2x"}, "a^[b1[c1,c2x],b2[c3]],a9^"},
        {"moving the current account keeps it", "b2", {{0, "b2", "a9", "a9|b2"}}, "b2", {},
         "a^[b1[c1,c2]],a9^[b2[c3]]"},
        {"moving its parent keeps it", "c3", {{0, "b2", "a9", "a9|b2"}}, "c3", {}, "a^[b1[c1,c2]],a9^[b2[c3]]"},
        {"moving a sibling keeps it", "c1", {{0, "c2", "b2", "a|b2|c2"}}, "c1", {}, "a^[b1[c1],b2[c3,c2]],a9^"},
        {"a waiting current account adopted keeps it", "w", {{0, "w", "p", "p|w"}, {0, "v", "", "v"}, {0, "p", "", "p"}},
         "w", {}, "a^[b1[c1,c2],b2[c3]],a9^,v^,p^[w]"},
        {"a waiting sibling adopted leaves it", "v", {{0, "w", "p", "p|w"}, {0, "v", "", "v"}, {0, "p", "", "p"}},
         "v", {}, "a^[b1[c1,c2],b2[c3]],a9^,v^,p^[w]"},
        {"a deleted current account sent again stays unpicked", "c1",
         {{2, "c1", "b1", "a|b1|c1"}, {0, "c1", "b1", "a|b1|c1"}}, "", {""}, "a^[b1[c2,c1],b2[c3]],a9^"},
    };
    for (const Case& c : cases) {
        m_view.clearAccounts();
        pushFixture();
        // The picked account may come with the pushes: they are sent first
        // up to it.
        int next = 0;
        // Neither w nor v is in the fixture, so pushes run until the picked id appears. w appears
        // first, waiting at the top before p arrives, and v appears second.
        if (!rowOf(c.pick).isValid())
            for (; next < c.pushes.size() && !rowOf(c.pick).isValid(); ++next) {
                const PushStep& p = c.pushes.at(next);
                push(p.op, p.key, p.parent, p.bids);
            }
        m_tree->setCurrentIndex(rowOf(c.pick));
        ASSERT_EQ(m_view.currentAccount(), c.pick) << c.what;

        // The spy starts after the pick, so only the changes made by the remaining pushes are
        // counted.
        QSignalSpy changes(&m_view, &VAccountView::onCurrentAccountChange);
        for (; next < c.pushes.size(); ++next) {
            const PushStep& p = c.pushes.at(next);
            push(p.op, p.key, p.parent, p.bids);
        }
        EXPECT_EQ(m_view.currentAccount(), c.current) << c.what;
        EXPECT_EQ(spied(changes), c.announced) << c.what;
        EXPECT_EQ(m_tree->currentIndex().data().toString(), c.current) << c.what;
        EXPECT_EQ(shape(), c.shape) << c.what;
        // Whatever is current is in the tree, and every record keeps its row.
        for (const RiskAccount& record : m_view.accounts())
            EXPECT_EQ(record.treeRow->text(), record.key) << c.what;
    }
}

TEST_F(AccountTree, AKnownIdSentUnderAnotherParentMovesWholly)
{
    pushFixture();
    QSignalSpy counts(&m_view, &VAccountView::onAcctChildCountChange);
    // Re-adding b2 under a9 moves b2 together with c3. Both parents' counts change, and each
    // signals once.
    push(0, "b2", "a9", "a9|b2");

    EXPECT_EQ(shape(), "a^[b1[c1,c2]],a9^[b2[c3]]");
    EXPECT_EQ(spied(counts), (QStringList{"a", "a9"}));
    EXPECT_EQ(g_pBZData->childCount("a"), 1);
    EXPECT_EQ(g_pBZData->childCount("a9"), 1);
    EXPECT_EQ(sorted(m_view.childAccounts("a")), (QStringList{"b1", "c1", "c2"}));
    EXPECT_EQ(sorted(m_view.childAccounts("a9")), (QStringList{"b2", "c3"}));
    EXPECT_EQ(m_view.accounts().value("b2").ParentAcctID, "a9");
    EXPECT_EQ(m_view.accounts().value("c3").BIDS, "a9|b2|c3");
    // c3 sits at the same depth as c1, so their levels match after the move.
    EXPECT_EQ(g_pBZData->accountLevel("c3"), g_pBZData->accountLevel("c1"));
    EXPECT_EQ(tradeWalk("c3"), (QStringList{"c3", "b2", "a9"}));

    // Under a parent not known yet: it waits at the top and is adopted when
    // the parent comes.
    counts.clear();
    // a loses b1 and signals. The unknown n has no count to signal yet.
    push(0, "b1", "n", "n|b1");
    EXPECT_EQ(shape(), "a^,a9^[b2[c3]],b1^[c1,c2]");
    EXPECT_EQ(spied(counts), (QStringList{"a"}));
    EXPECT_TRUE(m_view.childAccounts("a").isEmpty());
    push(0, "n", "", "n");
    EXPECT_EQ(shape(), "a^,a9^[b2[c3]],n^[b1[c1,c2]]");
    EXPECT_EQ(sorted(m_view.childAccounts("n")), (QStringList{"b1", "c1", "c2"}));

    // Under its own descendant: refused, nothing moves.
    push(0, "n", "c1", "n|b1|c1|n");
    // The refused push also leaves n's path as it was.
    EXPECT_EQ(shape(), "a^,a9^[b2[c3]],n^[b1[c1,c2]]");
    EXPECT_EQ(m_view.accounts().value("n").BIDS, "n");
}

// A re-login clears the tree and sends the accounts again: the account that
// was current comes back current, expanded to, without a click.
TEST_F(AccountTree, TheAccountCurrentBeforeAClearIsCurrentAgainWhenItComesBack)
{
    pushFixture();
    m_tree->setCurrentIndex(rowOf("c3"));
    m_tree->collapseAll();
    QSignalSpy changes(&m_view, &VAccountView::onCurrentAccountChange);
    // The drop and the re-login each clear the tree.
    m_view.clearAccounts();
    // Each clear announces an empty current account.
    m_view.clearAccounts();
    pushFixture();
    // Not before its subtree is back: the panels test their rows against it.
    EXPECT_EQ(m_view.currentAccount(), "");
    // The restore comes later through the event loop, which qWaitFor spins for up to 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_view.currentAccount() == "c3"; }, 5000));
    EXPECT_EQ(spied(changes), (QStringList{"", "", "c3"}));
    EXPECT_EQ(m_view.currentAccount(), "c3");
    EXPECT_EQ(m_tree->currentIndex(), rowOf("c3"));
    // The ancestors of c3 are expanded so the restored row is visible.
    EXPECT_TRUE(m_tree->isExpanded(rowOf("a")));
    EXPECT_TRUE(m_tree->isExpanded(rowOf("b2")));

    // Until the user picks another: then that one stays.
    m_view.clearAccounts();
    push(0, "a", "", "a");
    // The user picks a before the rest arrive, so c3 does not take over when it comes back.
    m_tree->setCurrentIndex(rowOf("a"));
    pushFixture();
    EXPECT_EQ(m_view.currentAccount(), "a");
}
