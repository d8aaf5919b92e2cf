/*
 * Keeps the risk accounts as a tree: each record in m_oAccounts, keyed by its id, owns a row whose
 * text is that id, and the tree, the completer list and the cache's aliases, levels and child
 * counts follow the add, modify and delete messages from the risk response side. A row whose
 * parent has not arrived waits at top level in m_oOrphans and moves under the parent, with its
 * subtree, once that parent is added. Descendant queries go by the "|"-separated BIDS paths. Edits
 * run with m_iReshaping raised so selection signals are ignored, then settleCurrent reselects the
 * current account and announces only a real change.
 */
#include "VAccountView.h"

#include "FieldCopy.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VAccountNameDelegate.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VMainForm.h"

#include <QAction>
#include <QCompleter>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The separator of the BIDS id paths; its count in a path gives the record's depth.
const QChar kSeparator = QLatin1Char('|');

// The descendant rule of the id paths: below the ancestor's path and a "|".
bool below(const QString& path, const QString& ancestorPath)
{
    // The character check keeps a longer sibling id out: under the ancestor "1|2", the path "1|23"
    // starts with it but is not below, while "1|2|5" is; an equal path is not below itself.
    return path.size() > ancestorPath.size() && path.startsWith(ancestorPath) && path.at(ancestorPath.size()) == kSeparator;
}

// Every key in the row's subtree, the row's own excluded, parents first.
void collectSubtree(const QStandardItem* row, QList<const QStandardItem*>& out)
{
    // Depth-first, each child before its own children; delRiskAccount relies on this, reading each
    // item's parent while the rows still stand.
    for (int i = 0; i < row->rowCount(); ++i) {
        const QStandardItem* child = row->child(i);
        out.append(child);
        collectSubtree(child, out);
    }
}

// True when ancestor is the row itself or any row above it; the moves use it to refuse putting a
// row under its own subtree.
bool within(const QStandardItem* row, const QStandardItem* ancestor)
{
    for (const QStandardItem* up = row; up != nullptr; up = up->parent())
        if (up == ancestor)
            return true;
    return false;
}

VMainForm* mainForm()
{
    VDispatcher* dispatcher = VDispatcher::instance();
    return dispatcher != nullptr ? dispatcher->mainForm() : nullptr;
}
} // namespace

// The panel's widgets, laid out in code; their object names matter, since connectSlotsByName ties
// on_btn_findAccount_clicked and on_ld_findAccount_returnPressed to them by name.
struct VAccountView::Form
{
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLineEdit* ld_findAccount = nullptr;
    QToolButton* btn_findAccount = nullptr;
    QTreeView* treeView = nullptr;

    void setupUi(QWidget* view)
    {
        if (view->objectName().isEmpty())
            view->setObjectName(QStringLiteral("VAccountView"));
        view->resize(400, 300);
        verticalLayout = new QVBoxLayout(view);
        verticalLayout->setSpacing(2);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 2, 0, 0);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        ld_findAccount = new QLineEdit(view);
        ld_findAccount->setObjectName(QStringLiteral("ld_findAccount"));
        horizontalLayout->addWidget(ld_findAccount);
        btn_findAccount = new QToolButton(view);
        btn_findAccount->setObjectName(QStringLiteral("btn_findAccount"));
        horizontalLayout->addWidget(btn_findAccount);
        verticalLayout->addLayout(horizontalLayout);
        treeView = new QTreeView(view);
        treeView->setObjectName(QStringLiteral("treeView"));
        treeView->setContextMenuPolicy(Qt::CustomContextMenu);
        treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        verticalLayout->addWidget(treeView);

        view->setWindowTitle(QStringLiteral("子账号"));
        ld_findAccount->setPlaceholderText(QStringLiteral("请输入要查找账号"));
        btn_findAccount->setToolTip(QStringLiteral("单击查找"));
        btn_findAccount->setText(QString());
        QMetaObject::connectSlotsByName(view);
    }
};

VAccountView::VAccountView(QWidget* parent)
    : VPanel(parent),
      m_pForm(std::make_unique<Form>()),
      m_oMainIcon(QStringLiteral(":/img/img/win/mainAccount_hover.png")),
      m_oAccountIcon(QStringLiteral(":/img/img/win/account_hover.png"))
{
    m_pForm->setupUi(this);
    setupModel();
    connectSignals();
    // A pending return to the remembered account waits until 300 ms pass with no further account
    // message, since each settle restarts the timer; the tick then selects it.
    m_oReturnTimer.setSingleShot(true);
    m_oReturnTimer.setInterval(300);
    connect(&m_oReturnTimer, &QTimer::timeout, this, [this] {
        const QString announced = m_sCurrentAccount;
        settleCurrent(announced, true);
    });
}

VAccountView::~VAccountView() = default;

void VAccountView::setupModel()
{
    QTreeView* tree = m_pForm->treeView;
    m_pModel = new QStandardItemModel(tree);
    tree->header()->hide();
    // Every row is one line: lets a tree of thousands lay out quickly.
    tree->setUniformRowHeights(true);
    tree->setModel(m_pModel);

    m_pForm->btn_findAccount->setIcon(QIcon(QStringLiteral(":/img/img/icon/search.png")));

    m_pCompleterModel = new QStringListModel(this);
    m_pCompleter = new QCompleter(m_pCompleterModel, this);
    m_pForm->ld_findAccount->setCompleter(m_pCompleter);
    m_pCompleter->setCaseSensitivity(Qt::CaseInsensitive);

    // One delegate for the tree and the completer popup, so both show ids as "alias(id)".
    auto* delegate = new VAccountNameDelegate(this);
    tree->setItemDelegate(delegate);
    m_pCompleter->popup()->setItemDelegate(delegate);

    // Both actions act on m_sMenuAccount, the row right-clicked last, not the current selection.
    m_pMenu = new QMenu(tree);
    QAction* close = m_pMenu->addAction(QStringLiteral("强平"));
    QAction* closeBan = m_pMenu->addAction(QStringLiteral("强平并禁止开仓"));
    connect(close, &QAction::triggered, this, &VAccountView::doBZClosePosition);
    connect(closeBan, &QAction::triggered, this, &VAccountView::doBZCloseBanOpen);
}

void VAccountView::connectSignals()
{
    qRegisterMetaType<RiskAccount>("RiskAccount");
    VDispatcher* dispatcher = VDispatcher::instance();
    VBZRiskRsp* rsp = dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr;
    VBZRisk* risk = dispatcher != nullptr ? dispatcher->bzRisk() : nullptr;
    if (rsp != nullptr)
        connect(rsp, &VBZRiskRsp::onRecvAccountData, this, &VAccountView::doRecvAccountData);
    if (risk != nullptr) {
        connect(this, &VAccountView::onClosePosition, risk, qOverload<const QString&>(&VBZRisk::doBZClosePosition));
        connect(this, &VAccountView::onCloseBanOpen, risk, &VBZRisk::doBZCloseBanOpen);
    }
    qRegisterMetaType<kuno::risk::CThostFtdcTradeField>("kuno::risk::CThostFtdcTradeField");
    if (rsp != nullptr) {
        connect(rsp, qOverload<const kuno::risk::CThostFtdcTradeField&>(&VBZRiskRsp::onRtnTrad), this,
                &VAccountView::doRtnTrad);
        connect(rsp, qOverload<const QString&>(&VBZRiskRsp::onRtnCash), this, &VAccountView::doAccountCash);
    }
    if (risk != nullptr) {
        connect(this, &VAccountView::onAccountCash, risk, &VBZRisk::doBZAccountCash);
        // Before the panels that follow the selection: the requests for the
        // new account go out first.
        connect(this, &VAccountView::onCurrentAccountChange, risk, &VBZRisk::doBZCurrentAccountChange);
        connect(this, &VAccountView::onCurrentAccountUpdate, risk, &VBZRisk::doBZCurrentAccountUpdate);
    }
    connect(m_pForm->treeView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &VAccountView::doCurrentRowChanged);
    connect(m_pForm->treeView, &QWidget::customContextMenuRequested, this, &VAccountView::doRightMenu);
}

// The counter stays raised across the edit so the selection changes the model makes are ignored;
// settleCurrent then compares with the id from before and emits at most one change. Codes other
// than 0 to 2, the logged 3 included, change nothing.
void VAccountView::doRecvAccountData(RiskAccount account)
{
    MLOG_INFO(QStringLiteral("收到账号 Account:%1 opCode:%2 (0 add 1 mdf 2 del 3 move)")
                  .arg(account.key, QString::number(account.opCode)));
    if (account.key.isEmpty()) {
        MLOG_ERROR(QStringLiteral("账号为空,忽略 opCode:%1").arg(account.opCode));
        return;
    }
    const QString announced = m_sCurrentAccount;
    ++m_iReshaping;
    switch (account.opCode) {
    case 0:
        addRiskAccount(std::move(account));
        break;
    case 1:
        mdfRiskAccount(account);
        break;
    case 2:
        delRiskAccount(account);
        break;
    default:
        break;
    }
    --m_iReshaping;
    settleCurrent(announced);
}

// Picks the account to keep after a change and makes the tree show it. Example: "A" is current and
// gets deleted, with nothing remembered: no row is wanted, the id and the selection clear, and one
// change to "" is emitted.
void VAccountView::settleCurrent(const QString& announced, bool returnNow)
{
    // A rename has already moved the id on.
    QString keep = m_sCurrentAccount;
    auto found = m_oAccounts.constFind(keep);
    bool restored = false;
    // A remembered account that is back with a row is restored only on the timer's tick; any other
    // settle just restarts the timer, and the current id stays empty meanwhile.
    if ((keep.isEmpty() || found == m_oAccounts.constEnd()) && !m_sReturning.isEmpty()) {
        const auto back = m_oAccounts.constFind(m_sReturning);
        if (back != m_oAccounts.constEnd() && back->treeRow != nullptr) {
            if (returnNow) {
                keep = m_sReturning;
                found = back;
                restored = true;
                m_sReturning.clear();
            } else {
                m_oReturnTimer.start();
            }
        }
    }
    const QModelIndex want =
        found != m_oAccounts.constEnd() && found->treeRow != nullptr ? found->treeRow->index() : QModelIndex();
    if (!want.isValid())
        keep.clear();

    QTreeView* tree = m_pForm->treeView;
    QItemSelectionModel* selection = tree->selectionModel();
    // restored forces the select and scroll even when that row is current already; the raised
    // counter keeps doCurrentRowChanged from announcing on its own.
    if (selection->currentIndex() != want || restored) {
        ++m_iReshaping;
        if (want.isValid()) {
            for (QModelIndex up = want.parent(); up.isValid(); up = up.parent())
                tree->expand(up);
            tree->setCurrentIndex(want);
            tree->scrollTo(want);
        } else {
            selection->clearCurrentIndex();
            selection->clearSelection();
        }
        --m_iReshaping;
    }
    m_sCurrentAccount = keep;
    // Compared with the id from before the whole change, so a rename that kept the row selected
    // still announces the new id, and an unchanged id announces nothing.
    if (keep != announced)
        emit onCurrentAccountChange(keep);
}

// The row's text is the record's key: the selection, the right-click menu, the deletes and the
// moves read the id back from it.
QStandardItem* VAccountView::newRow(const QString& key, const QIcon& icon) const
{
    auto* row = new QStandardItem(icon, key);
    row->setEditable(false);
    return row;
}

// A known key is updated and may move; a new one goes under its parent's row, or at top level when
// it has no parent or the parent is not here yet. In both cases the rows waiting for this key are
// adopted and the id is listed.
void VAccountView::addRiskAccount(RiskAccount account)
{
    const QString key = account.key;
    const auto known = m_oAccounts.find(key);
    if (known != m_oAccounts.end()) {
        // The same account again: what it shows follows the new record, and
        // its place the new parent.
        known->AcctID = account.AcctID;
        known->AcctName = account.AcctName;
        moveRiskAccount(*known, account);
    } else {
        const auto parent = account.ParentAcctID.isEmpty() ? m_oAccounts.constEnd()
                                                           : m_oAccounts.constFind(account.ParentAcctID);
        if (parent == m_oAccounts.constEnd()) {
            account.treeRow = newRow(key, m_oMainIcon);
            m_pModel->appendRow(account.treeRow);
            // Example: "B", naming parent "A", arrives first: it sits at top level with the main
            // icon and m_oOrphans["A"] holds "B"; adding "A" then moves "B" under it.
            if (!account.ParentAcctID.isEmpty())
                m_oOrphans[account.ParentAcctID].append(key);
            QStandardItem* row = account.treeRow;
            m_oAccounts.insert(key, std::move(account));
            adoptOrphans(key, row);
        } else {
            const QString parentKey = parent->key;
            account.treeRow = newRow(key, m_oAccountIcon);
            parent->treeRow->appendRow(account.treeRow);
            adoptOrphans(key, account.treeRow);
            m_oAccounts.insert(key, account);
            if (!g_pBZData.isNull())
                g_pBZData->incChildCount(parentKey);
            emit onAcctChildCountChange(parentKey);
        }
    }

    listAccount(key);
    const RiskAccount& stored = m_oAccounts[key];
    if (!g_pBZData.isNull()) {
        g_pBZData->setAccountAlias(key, stored.AcctName);
        g_pBZData->setAccountLevel(key, stored.BIDS);
    }
}

// Two steps: a changed parent moves the row with its subtree, and a changed path rewrites the
// paths of every record below. The child count signals wait until both are done.
void VAccountView::moveRiskAccount(RiskAccount& stored, const RiskAccount& account)
{
    const QString key = stored.key;
    QStandardItem* row = stored.treeRow;
    QString leftParent;
    QString joinedParent;
    if (account.ParentAcctID != stored.ParentAcctID && row != nullptr) {
        const auto parent = account.ParentAcctID.isEmpty() ? m_oAccounts.constEnd()
                                                           : m_oAccounts.constFind(account.ParentAcctID);
        QStandardItem* target = parent != m_oAccounts.constEnd() ? parent->treeRow : nullptr;
        // With the new parent inside the moved row's own subtree, the parents would form a loop;
        // the whole update, path included, is then dropped.
        if (target != nullptr && within(target, row)) {
            MLOG_ERROR(QStringLiteral("账号父子关系成环,不移动账号:%1 父账号:%2").arg(key, account.ParentAcctID));
            return;
        }
        QStandardItem* oldParentRow = row->parent();
        // takeRow detaches the row's items without deleting them and keeps their children, so the
        // records below keep their rows.
        const QList<QStandardItem*> taken =
            oldParentRow != nullptr ? oldParentRow->takeRow(row->row()) : m_pModel->takeRow(row->row());
        // Only a row placed under its parent was counted there.
        if (oldParentRow != nullptr) {
            leftParent = oldParentRow->text();
            if (!g_pBZData.isNull())
                g_pBZData->decChildCount(leftParent);
        }
        stored.ParentAcctID = account.ParentAcctID;
        if (target != nullptr) {
            row->setIcon(m_oAccountIcon);
            target->appendRow(taken);
            joinedParent = target->text();
            if (!g_pBZData.isNull())
                g_pBZData->incChildCount(joinedParent);
        } else {
            // No known new parent: back to top level as a main account, waiting for that parent if
            // one is named.
            row->setIcon(m_oMainIcon);
            m_pModel->appendRow(taken);
            if (!stored.ParentAcctID.isEmpty())
                m_oOrphans[stored.ParentAcctID].append(key);
        }
    }

    const QString oldPath = stored.BIDS;
    if (account.BIDS != oldPath) {
        // The accounts below keep their place under the moved one.
        if (!oldPath.isEmpty())
            for (RiskAccount& record : m_oAccounts)
                if (below(record.BIDS, oldPath)) {
                    // Example: the path "1|2" becomes "1|7"; a record at "1|2|5|9" becomes "1|7"
                    // plus "|5|9", that is "1|7|5|9", and its level in the cache follows.
                    record.BIDS = account.BIDS + record.BIDS.mid(oldPath.size());
                    if (!g_pBZData.isNull())
                        g_pBZData->setAccountLevel(record.key, record.BIDS);
                }
        stored.BIDS = account.BIDS;
    }
    if (!leftParent.isEmpty())
        emit onAcctChildCountChange(leftParent);
    if (!joinedParent.isEmpty())
        emit onAcctChildCountChange(joinedParent);
}

// Moves each account that waited for key, a top-level row with its subtree, under the new row and
// raises key's child count. The list is taken whole: a stale or refused entry does not wait again.
void VAccountView::adoptOrphans(const QString& key, QStandardItem* row)
{
    const QStringList waiting = m_oOrphans.take(key);
    for (const QString& orphanKey : waiting) {
        const auto orphan = m_oAccounts.find(orphanKey);
        // Moved, renamed or deleted since it began to wait.
        if (orphan == m_oAccounts.end() || orphan->ParentAcctID != key || orphan->treeRow == nullptr
            || orphan->treeRow->parent() != nullptr)
            continue;
        QStandardItem* old = orphan->treeRow;
        // The new parent lying inside the orphan's subtree would close a loop.
        if (within(row, old)) {
            MLOG_ERROR(QStringLiteral("账号父子关系成环,不移动账号:%1 父账号:%2").arg(orphanKey, key));
            continue;
        }
        // The row moves with its whole subtree: the records below keep
        // their rows.
        const QList<QStandardItem*> taken = m_pModel->takeRow(old->row());
        old->setIcon(m_oAccountIcon);
        row->appendRow(taken);
        if (!g_pBZData.isNull())
            g_pBZData->incChildCount(key);
    }
}

// The record is found by its path, not its id, so the message can rename it. For "A" to "B": if
// "A" is the logged-in account the program exits; if "B" exists the change is refused; otherwise
// the record is stored under "B" and its children, lists, row, cache and current id follow. The
// update is emitted even when no record matched.
void VAccountView::mdfRiskAccount(const RiskAccount& changed)
{
    MLOG_INFO(QStringLiteral("响应账号修改操作==》ids %1 acount %2").arg(changed.BIDS, changed.key));
    auto same = m_oAccounts.begin();
    for (; same != m_oAccounts.end(); ++same)
        if (same->BIDS == changed.BIDS)
            break;

    if (same != m_oAccounts.end()) {
        const QString oldKey = same->key;
        const QString newKey = changed.key;
        if (oldKey != newKey && endsOwnLogin(oldKey, QStringLiteral("账号(%1)登录信息已被修改,系统即将强制关闭").arg(newKey)))
            return;
        if (oldKey != newKey && m_oAccounts.contains(newKey)) {
            // Two accounts under one id would leave a row no record owns.
            MLOG_ERROR(QStringLiteral("账号修改的新账号已存在,忽略修改:%1 -> %2").arg(oldKey, newKey));
        } else {
            RiskAccount record = *same;
            m_oAccounts.erase(same);
            record.AcctName = changed.AcctName;
            if (oldKey != newKey) {
                // Direct children only: for "1|2", which has one separator, depth is 2, and
                // "1|2|5" has two separators, while "1|2|5|9" has three and keeps its parent.
                const int depth = changed.BIDS.count(kSeparator) + 1;
                for (RiskAccount& child : m_oAccounts)
                    if (below(child.BIDS, changed.BIDS) && child.BIDS.count(kSeparator) == depth)
                        child.ParentAcctID = newKey;
                unlistAccount(oldKey);
                record.key = newKey;
                record.treeRow->setText(newKey);
                // A row still waiting at top level waits again under its new id; adoptOrphans
                // skips the old entry, as no record keeps that id.
                if (record.treeRow->parent() == nullptr && !record.ParentAcctID.isEmpty())
                    m_oOrphans[record.ParentAcctID].append(newKey);
                if (!g_pBZData.isNull())
                    g_pBZData->renameAccount(oldKey, newKey);
                if (m_sCurrentAccount == oldKey)
                    m_sCurrentAccount = newKey;
            }
            // Reinserted under the new id, which is the same one when only the name changed.
            m_oAccounts.insert(newKey, record);
            listAccount(newKey);
            if (!g_pBZData.isNull())
                g_pBZData->setAccountAlias(newKey, changed.AcctName);
            // The row's text is unchanged when only the name is; its "alias(id)" is not.
            m_pForm->treeView->viewport()->update();
        }
    }
    emit onCurrentAccountUpdate(changed.key);
}

// Removes the record, its row and every account below, with the completer, the main form and the
// cache's child counts kept in step, then exits when the removed id is the logged-in one, known or
// not.
void VAccountView::delRiskAccount(const RiskAccount& removed)
{
    const QString key = removed.key;
    unlistAccount(key);
    const auto found = m_oAccounts.find(key);
    if (found != m_oAccounts.end()) {
        QStandardItem* row = found->treeRow;
        QStandardItem* parentRow = row->parent();
        const QString parentKey = found->ParentAcctID;
        // The rows below go with the row: so do their accounts.
        QList<const QStandardItem*> below;
        // Collected before any removal, parents first, so each child's parent row still exists
        // when its count is lowered.
        collectSubtree(row, below);
        for (const QStandardItem* child : qAsConst(below)) {
            const QString childKey = child->text();
            m_oAccounts.remove(childKey);
            unlistAccount(childKey);
            if (!g_pBZData.isNull())
                g_pBZData->decChildCount(child->parent()->text());
        }
        m_oAccounts.erase(found);
        if (parentRow != nullptr)
            parentRow->removeRow(row->row());
        else
            m_pModel->removeRow(row->row());
        // Only a row placed under its parent was counted there.
        if (parentRow != nullptr) {
            if (!g_pBZData.isNull())
                g_pBZData->decChildCount(parentKey);
            emit onAcctChildCountChange(parentKey);
        }
    }
    endsOwnLogin(key, QStringLiteral("登录的账号(%1)已被删除,系统即将强制关闭").arg(key));
}

// Ends the program, after logging and showing text, only when the logged-in user has loginType 1
// and is this account; the caller returns at once on true.
bool VAccountView::endsOwnLogin(const QString& account, const QString& text) const
{
    VDispatcher* dispatcher = VDispatcher::instance();
    VBZRisk* risk = dispatcher != nullptr ? dispatcher->bzRisk() : nullptr;
    if (risk == nullptr)
        return false;
    const LoginUser user = risk->loginUser();
    if (user.loginType != 1 || user.user != account)
        return false;
    MLOG_INFO(text);
    MMsgDlg::information(text, true, 5000);
    QCoreApplication::exit(0);
    return true;
}

// Lists an id once: m_oCompleterIds stops duplicates, and the id is appended to the completer's
// list and given to the main form only the first time.
void VAccountView::listAccount(const QString& key)
{
    if (m_oCompleterIds.contains(key))
        return;
    m_oCompleterIds.insert(key);
    const int row = m_pCompleterModel->rowCount();
    m_pCompleterModel->insertRows(row, 1);
    m_pCompleterModel->setData(m_pCompleterModel->index(row), key);
    if (VMainForm* form = mainForm())
        form->addAccount(key);
}

void VAccountView::unlistAccount(const QString& key)
{
    if (VMainForm* form = mainForm())
        form->removeAccount(key);
    if (!m_oCompleterIds.remove(key))
        return;
    const int row = m_pCompleterModel->stringList().indexOf(key);
    if (row >= 0)
        m_pCompleterModel->removeRows(row, 1);
}

bool VAccountView::findAccount(const QString& account, RiskAccount& out) const
{
    if (account.isEmpty())
        return false;
    const auto found = m_oAccounts.constFind(account);
    if (found == m_oAccounts.constEnd())
        return false;
    out = *found;
    return true;
}

// Ignored while the view reshapes the tree. A row the user picks drops the pending return, so the
// timer's later tick restores nothing.
void VAccountView::doCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    if (m_iReshaping > 0)
        return;
    if (current.isValid())
        m_sReturning.clear();
    m_sCurrentAccount = current.isValid() ? current.data(Qt::DisplayRole).toString() : QString();
    emit onCurrentAccountChange(m_sCurrentAccount);
}

void VAccountView::doRtnTrad(const kuno::risk::CThostFtdcTradeField& trade)
{
    // Each account once: a parent chain that loops still ends.
    QSet<QString> seen;
    // Example: a trade for "C", under "B", under top-level "A", emits updates for C, B and A; the
    // walk ends at an id with no record.
    QString account = fieldText(trade.InvestorID);
    for (auto found = m_oAccounts.constFind(account); found != m_oAccounts.constEnd() && !seen.contains(account);
         found = m_oAccounts.constFind(account)) {
        seen.insert(account);
        emit onCurrentAccountUpdate(account);
        account = found->ParentAcctID;
    }
}

void VAccountView::doAccountCash(const QString& account)
{
    emit onAccountCash(account);
}

void VAccountView::on_btn_findAccount_clicked()
{
    findAndSelect();
}

void VAccountView::on_ld_findAccount_returnPressed()
{
    findAndSelect();
}

void VAccountView::findAndSelect()
{
    const QString text = m_pForm->ld_findAccount->text();
    if (text.isEmpty()) {
        MMsgDlg::information(QStringLiteral("查找账号不能为空"), false, 0);
        return;
    }
    const auto found = m_oAccounts.constFind(text);
    if (found == m_oAccounts.constEnd()) {
        MMsgDlg::information(QStringLiteral("没有找到账号:%1").arg(text), false, 0);
        return;
    }
    if (found->treeRow != nullptr)
        m_pForm->treeView->setCurrentIndex(found->treeRow->index());
}

void VAccountView::doRightMenu(const QPoint& pos)
{
    const QModelIndex index = m_pForm->treeView->indexAt(pos);
    if (!index.isValid())
        return;
    // Kept even when no menu opens; only accounts with a parent get the menu.
    m_sMenuAccount = index.data(Qt::DisplayRole).toString();
    RiskAccount record;
    if (findAccount(m_sMenuAccount, record) && !record.ParentAcctID.isEmpty())
        m_pMenu->popup(QCursor::pos());
}

void VAccountView::doBZClosePosition(bool)
{
    confirmClose(false);
}

void VAccountView::doBZCloseBanOpen(bool)
{
    confirmClose(true);
}

// Asks with Yes as the default, then emits the close for the account right-clicked, which VBZRisk
// receives when connectSignals found it.
void VAccountView::confirmClose(bool banOpen)
{
    const QString account = m_sMenuAccount;
    const QString text =
        banOpen ? QStringLiteral("确定强平账号：%1 的所有持仓并禁止账号开仓吗？该规则在下一个交易日自动失效！").arg(account)
                : QStringLiteral("确定强平账号：%1 的所有持仓吗？").arg(account);
    if (!MMsgDlg::question(text, MMsgDlg::Yes, MMsgDlg::Yes, MMsgDlg::No))
        return;
    qDebug() << (banOpen ? "发起强平并禁止开仓" : "发起强平") << text;
    if (banOpen)
        emit onCloseBanOpen(account);
    else
        emit onClosePosition(account);
}

void VAccountView::clearAccounts()
{
    // Remembered for settleCurrent, which returns to it once it is back in the tree; an id
    // remembered earlier stays when none is current.
    if (!m_sCurrentAccount.isEmpty())
        m_sReturning = m_sCurrentAccount;
    // Raised so that removing the rows and the current index announces nothing; the one change to
    // "" follows below.
    ++m_iReshaping;
    m_pModel->removeRows(0, m_pModel->rowCount());
    m_pForm->treeView->selectionModel()->clearCurrentIndex();
    --m_iReshaping;
    m_sMenuAccount.clear();
    m_oAccounts.clear();
    m_oOrphans.clear();
    m_sCurrentAccount.clear();
    emit onCurrentAccountChange(QString());
    if (!g_pBZData.isNull()) {
        g_pBZData->clearChildCounts();
        g_pBZData->clearAccountLevels();
    }
}

// Every record below account at any depth, found by path; empty for an empty or unknown account,
// in the order the map yields.
QStringList VAccountView::childAccounts(const QString& account) const
{
    QStringList found;
    const auto ancestor = m_oAccounts.constFind(account);
    if (account.isEmpty() || ancestor == m_oAccounts.constEnd())
        return found;
    const QString& path = ancestor->BIDS;
    for (const RiskAccount& record : m_oAccounts)
        if (below(record.BIDS, path))
            found.append(record.key);
    return found;
}

// Keyed by depth below account: under "1|2", which has one separator, "1|2|5" goes to 1 and
// "1|2|5|9" to 2.
QMap<int, QStringList> VAccountView::childAccountsByDepth(const QString& account) const
{
    QMap<int, QStringList> found;
    const auto ancestor = m_oAccounts.constFind(account);
    if (account.isEmpty() || ancestor == m_oAccounts.constEnd())
        return found;
    const QString& path = ancestor->BIDS;
    const int top = path.count(kSeparator);
    for (const RiskAccount& record : m_oAccounts)
        if (below(record.BIDS, path))
            found[record.BIDS.count(kSeparator) - top].append(record.key);
    return found;
}

bool VAccountView::isDescendant(const QString& account, const QString& ancestor) const
{
    if (account.isEmpty() || ancestor.isEmpty())
        return false;
    const auto a = m_oAccounts.constFind(ancestor);
    const auto d = m_oAccounts.constFind(account);
    return a != m_oAccounts.constEnd() && d != m_oAccounts.constEnd() && below(d->BIDS, a->BIDS);
}

// Walks the parent ids instead of the paths, so an account equal to ancestor counts, and the
// ancestor need not be known: "B" waiting for an absent "A" has "A" as ancestor. The seen set ends
// a loop of parents with false.
bool VAccountView::isAncestor(const QString& ancestor, const QString& account) const
{
    if (ancestor.isEmpty() || account.isEmpty())
        return false;
    if (ancestor == account)
        return true;
    QSet<QString> seen;
    for (auto found = m_oAccounts.constFind(account); found != m_oAccounts.constEnd();
         found = m_oAccounts.constFind(found->ParentAcctID)) {
        if (found->ParentAcctID == ancestor)
            return true;
        if (seen.contains(found->key))
            return false;
        seen.insert(found->key);
    }
    return false;
}

// Unknown ids count as main; a top-level row still waiting for its parent does not, as it names
// one.
bool VAccountView::isMainAccount(const QString& account) const
{
    const auto found = m_oAccounts.constFind(account);
    return found == m_oAccounts.constEnd() || found->ParentAcctID.isEmpty();
}
