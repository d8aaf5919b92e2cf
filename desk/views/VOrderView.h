#pragma once

#include "KunoRiskRecords.h"
#include "VAccountScope.h"
#include "VOnce.h"
#include "VPanel.h"

class QAction;
class QMenu;
class QTableView;
class VOrderModel;
class VShownRowsProxy;

// The dock panel "报单记录": the orders of every watched account, kept
// current by the order records of the callback side. Rows of accounts
// outside the current account's subtree stay in the model, hidden. GUI thread.
class VOrderView final : public VPanel
{
    Q_OBJECT

public:
    explicit VOrderView(QWidget* parent = nullptr);
    ~VOrderView() override;

    // The account tree, as the filter sees it.
    void setAccountScope(VAccountScope scope) { m_oScope = std::move(scope); }
    // The first call on this panel runs the full query; later ones nothing.
    void queryOnce();

    QTableView* tableView() const { return m_pView; }
    VOrderModel* model() const { return m_pModel; }
    VShownRowsProxy* proxy() const { return m_pProxy; }
    QMenu* menu() const { return m_pMenu; }

public slots:
    void doCurrentAccountChange(const QString& account);
    void doRecvOrder(const kuno::risk::CThostFtdcOrderField order);

private slots:
    void doRightMenu(const QPoint& pos);
    void doUpdateAction(bool checked);
    void doSort(int column);

private:
    void setupForm();
    void setupTable();
    void setupMenu();

    QTableView* m_pView = nullptr;
    VOrderModel* m_pModel = nullptr;
    VShownRowsProxy* m_pProxy = nullptr;
    QMenu* m_pMenu = nullptr;
    QAction* m_pUpdateAction = nullptr;
    VAccountScope m_oScope;
    VOnce m_oQueried;
};
