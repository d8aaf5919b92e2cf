#pragma once

#include "RiskAccount.h"
#include "RiskMetaTypes.h"
#include "VPanel.h"

#include <QHash>
#include <QIcon>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QCompleter;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QStringListModel;

// The tree of every futures account the logged-in risk user may watch: main
// accounts at the top, child accounts below their parents. Its current row
// is the account the other panels show; its context menu starts a force
// close of a child account. It owns the account-id completer of the history
// panels and answers the other panels' questions about the tree.
//
// GUI thread only. Accounts arrive in any order: a child whose parent is not
// known yet waits at the top and moves under its parent when that arrives.
class VAccountView final : public VPanel
{
    Q_OBJECT

public:
    explicit VAccountView(QWidget* parent = nullptr);
    ~VAccountView() override;

    const QString& currentAccount() const { return m_sCurrentAccount; }
    // The ids below the account at any depth (by the id paths), in map
    // order; empty for an empty id or one not in the tree.
    QStringList childAccounts(const QString& account) const;
    // The same, grouped by depth below the account (1: direct children).
    QMap<int, QStringList> childAccountsByDepth(const QString& account) const;
    // Whether the account lies below the ancestor (not the ancestor itself):
    // two look-ups, for the views that test each new row.
    bool isDescendant(const QString& account, const QString& ancestor) const;
    QHash<QString, RiskAccount> accounts() const { return m_oAccounts; }
    QCompleter* completer() const { return m_pCompleter; }
    void clearAccounts();
    // True when the ancestor is the account itself or is reached going up
    // its parents.
    bool isAncestor(const QString& ancestor, const QString& account) const;
    // True for an account without a parent, and for an unknown id.
    bool isMainAccount(const QString& account) const;

    void setFlag(bool on) { m_bFlag = on; }
    bool flag() const { return m_bFlag; }

signals:
    void onCurrentAccountChange(const QString& account);
    void onCurrentAccountUpdate(const QString& account);
    void onAccountCash(const QString& account);
    void onClosePosition(const QString& account);
    void onCloseBanOpen(const QString& account);
    void onAcctChildCountChange(const QString& account);

public slots:
    void doRecvAccountData(RiskAccount account);
    void doRightMenu(const QPoint& pos);
    void doBZClosePosition(bool checked = false);
    void doBZCloseBanOpen(bool checked = false);
    void doCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void doRtnTrad(const kuno::risk::CThostFtdcTradeField& trade);
    void doAccountCash(const QString& account);

private slots:
    void on_btn_findAccount_clicked();
    void on_ld_findAccount_returnPressed();

private:
    struct Form;

    void setupModel();
    void connectSignals();
    void addRiskAccount(RiskAccount account);
    // A known id sent again under another parent or path: row, parent,
    // levels and the id paths below all follow.
    void moveRiskAccount(RiskAccount& stored, const RiskAccount& account);
    // After a push: the current account is one the tree still shows, or
    // none; a change is announced once.
    // After the tree changed: the current account is one the tree shows, or
    // none, announced once when it changed. The account current before a
    // clear is made current again once the accounts stop arriving
    // (`returnNow` from the timer).
    void settleCurrent(const QString& announced, bool returnNow = false);
    void mdfRiskAccount(const RiskAccount& account);
    void delRiskAccount(const RiskAccount& account);
    bool findAccount(const QString& account, RiskAccount& out) const;
    // Moves the accounts waiting at the top for this one under its row.
    void adoptOrphans(const QString& key, QStandardItem* row);
    QStandardItem* newRow(const QString& key, const QIcon& icon) const;
    // Keeps the completer's ids in step; the main window's panels follow.
    void listAccount(const QString& key);
    void unlistAccount(const QString& key);
    // Ends the program when the futures account logged in with went away.
    bool endsOwnLogin(const QString& account, const QString& text) const;
    void findAndSelect();
    void confirmClose(bool banOpen);

    std::unique_ptr<Form> m_pForm;
    QStandardItemModel* m_pModel = nullptr;
    QHash<QString, RiskAccount> m_oAccounts;
    // Top-level accounts by the parent they wait for. Entries go stale when
    // such an account is moved, renamed or deleted; adoption checks each.
    QHash<QString, QStringList> m_oOrphans;
    QSet<QString> m_oCompleterIds;
    QStringListModel* m_pCompleterModel = nullptr;
    QCompleter* m_pCompleter = nullptr;
    QMenu* m_pMenu = nullptr;
    QString m_sMenuAccount;
    QString m_sCurrentAccount;
    // The account that was current when the tree was last cleared: made
    // current again when it comes back, until the user picks another.
    QString m_sReturning;
    // Restarted by every account that arrives while the returning one is
    // back: the panels test their rows against the tree, so the returning
    // account becomes current with its subtree in place.
    QTimer m_oReturnTimer;
    // Row moves and removals shift the tree's current row by themselves;
    // while above 0 such shifts are not the user's choice.
    int m_iReshaping = 0;
    bool m_bFlag = false;
    const QIcon m_oMainIcon;
    const QIcon m_oAccountIcon;
};
