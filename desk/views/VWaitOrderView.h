#pragma once

#include "KunoRiskRecords.h"
#include "VAccountScope.h"
#include "VPanel.h"
#include "VWaitOrderModel.h"

#include <QPersistentModelIndex>
#include <QVector>

#include <vector>

class QAction;
class QMenu;
class QTableView;
class QTimer;

// The dock panel "当前挂单": the orders still waiting, of the account selected
// in the tree and those below it, with a menu to refresh the table and to
// cancel all shown orders or the one under the mouse. A cancel asks the
// servers for every order again 3 seconds later. GUI thread only; the
// delayed query runs on the delayed-task thread.
class VWaitOrderView final : public VPanel
{
    Q_OBJECT

public:
    explicit VWaitOrderView(QWidget* parent = nullptr);
    ~VWaitOrderView() override;

    void setAccountScope(VAccountScope scope) { m_oScope = std::move(scope); }

    // The cancel record of a row's cells; false, with the refusal in `refusal`,
    // when a text does not fit its field (nothing is cut).
    static bool cancelRecord(const VWaitOrderModel::Cells& cells, kuno::risk::CThostFtdcInputOrderActionField& record,
                             QString& refusal);
    // Applies the orders received so far; the next turn of the event loop
    // does it by itself.
    void applyReceived();

    QTableView* tableView() const { return tb_wait; }
    VWaitOrderModel* model() const { return m_pModel; }
    QMenu* menu() const { return m_pMenu; }
    QAction* updateAction() const { return m_pUpdateAction; }
    QAction* delAllAction() const { return m_pDelAllAction; }
    QAction* delOneAction() const { return m_pDelOneAction; }

public slots:
    void doCurrentAccountChange(const QString& sAccount);
    void doRecvOrder(const kuno::risk::CThostFtdcOrderField order);

private slots:
    void doRightMenu(const QPoint& pos);
    void doUpdateAction(bool checked);
    void doDelAllAction(bool checked);
    void doDelOneAction(bool checked);
    void doSort(int column);

private:
    void setupForm();
    void setupTable();
    void setupMenu();
    bool showsAccount(const QString& account, const QString& current) const;
    // The query for every order, 3 seconds after the last cancel.
    static void postDelayedRefresh();

    QTableView* tb_wait = nullptr;
    VWaitOrderModel* m_pModel = nullptr;
    QMenu* m_pMenu = nullptr;
    QAction* m_pUpdateAction = nullptr;
    QAction* m_pDelAllAction = nullptr;
    QAction* m_pDelOneAction = nullptr;
    // The row under the mouse at the last right click; it follows the row
    // while orders arrive and is invalid once the row is gone or hidden.
    QPersistentModelIndex m_iMenuRow;
    VAccountScope m_oScope;
    std::vector<kuno::risk::CThostFtdcOrderField> m_oReceived;
    QTimer* m_pApplyTimer = nullptr;
};
