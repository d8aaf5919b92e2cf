#pragma once

#include "KunoRiskRecords.h"
#include "VPanel.h"

class QAction;
class QMenu;
class QStandardItemModel;
class QTableView;

// The dock panel "禁止开仓": the accounts banned from opening positions, one
// row per (account, ban type, rule id). A record with opCode 2 takes its row
// away; the user may lift a client-side ban and reload the list. It shows
// every ban, whatever account is current. GUI thread.
class VBanOpenView final : public VPanel
{
    Q_OBJECT

public:
    enum Column { Account, Broker, Type, Time, Rule, ColumnCount };

    explicit VBanOpenView(QWidget* parent = nullptr);
    ~VBanOpenView() override;

    QTableView* tableView() const { return m_pView; }
    QStandardItemModel* model() const { return m_pModel; }
    QMenu* menu() const { return m_pMenu; }
    QAction* removeAction() const { return m_pRemoveAction; }
    QAction* updateAction() const { return m_pUpdateAction; }
    QString menuAccount() const { return m_sMenuAccount; }
    int menuBanType() const { return m_nMenuBanType; }

    // The header state files.
    QString saveViewSatate(const QString& path, const QString& backupPath);
    void readViewSatate(const QString& path, const QString& backupPath);

signals:
    void onClosePosition(const QString& account, const QString& instrument, char direction);
    void onRemoveBanOpen(const QString& account);
    void onQryBanOpen();

public slots:
    void doCurrentAccountChange(const QString& account);
    void doRecvBanOpenData(const kuno::risk::BanOpenInfo& ban);
    void doRightMenu(const QPoint& pos);
    void doBZRemoveBanOpen(bool checked);
    void doBZUpdateBanOpen(bool checked);

protected:
    QString writeHeaderState() override;

private:
    void setupForm();
    void setupTable();
    void setupMenu();
    int findRow(const QString& account, int type, int rule) const;
    void setRow(int row, const kuno::risk::BanOpenInfo& ban, const QString& account);

    QTableView* m_pView = nullptr;
    QStandardItemModel* m_pModel = nullptr;
    QMenu* m_pMenu = nullptr;
    QAction* m_pRemoveAction = nullptr;
    QAction* m_pUpdateAction = nullptr;
    QString m_sMenuAccount;
    int m_nMenuBanType = 0;
};
