/*
 * Shows orders through a VOrderModel seen via a VShownRowsProxy that drops hidden rows and sorts
 * on header clicks. Order records enter at doRecvOrder, which appends new orders with a hidden
 * flag from the account scope and rewrites known ones only for two statuses. Changing the current
 * account recomputes every row's flag, refilters and selects a row. The menu's refresh empties the
 * model and sends an order query, which queryOnce runs on its first call only.
 */
#include "VOrderView.h"

#include "ColumnFit.h"
#include "FieldCopy.h"
#include "MMsgDlg.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VItemDelegates.h"
#include "VDispatcher.h"
#include "VOrderModel.h"
#include "VShownRowsProxy.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

VOrderView::VOrderView(QWidget* parent) : VPanel(parent)
{
    setupForm();
    setupTable();
    setupMenu();
}

VOrderView::~VOrderView() = default;

void VOrderView::setupForm()
{
    if (objectName().isEmpty())
        setObjectName("VOrderView");
    resize(590, 280);
    setWindowTitle("VInsertPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pView = new QTableView(this);
    m_pView->setObjectName("tb_view");
    m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_pView);
    QMetaObject::connectSlotsByName(this);
}

void VOrderView::setupTable()
{
    // Model and proxy are children of the table view and are destroyed with it.
    m_pModel = new VOrderModel(m_pView);
    m_pProxy = new VShownRowsProxy(VOrderModel::HiddenRole, m_pView);
    m_pProxy->setSourceModel(m_pModel);
    m_pProxy->setNumericColumns({VOrderModel::LocalID, VOrderModel::Volume, VOrderModel::Price});
    // The proxy asks the model directly for each row's flag instead of going through data() and
    // the hidden role.
    m_pProxy->setHiddenTest([model = m_pModel](int row) { return model->isHidden(row); });

    // Records arrive from the link library's threads, queued as byte copies.
    qRegisterMetaType<kuno::risk::CThostFtdcOrderField>("kuno::risk::CThostFtdcOrderField");
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->bzRiskRsp() != nullptr)
        connect(dispatcher->bzRiskRsp(), &VBZRiskRsp::onRecvOrder, this, &VOrderView::doRecvOrder);

    m_pView->setItemDelegateForColumn(VOrderModel::Direction, new VDirectionDelegate(this));
    m_pView->setItemDelegateForColumn(VOrderModel::Offset, new VOffsetDelegate(this));
    m_pView->setItemDelegateForColumn(VOrderModel::Status, new VOrderStatusDelegate(this));

    m_pView->horizontalHeader()->setStretchLastSection(true);
    m_pView->verticalHeader()->hide();
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->adjustSize();
    m_pView->setModel(m_pProxy);
    keepColumnsFitting(m_pView, {{VOrderModel::Status, VOrderStatusDelegate::words("1")},
                                 {VOrderModel::Price, moneySample()}});

    QHeaderView* header = m_pView->horizontalHeader();
    // Sorting starts with column 0 ascending as the indicator; doSort later sorts by whatever
    // order the indicator shows when a section is clicked.
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    connect(header, &QHeaderView::sectionClicked, this, &VOrderView::doSort);
}

void VOrderView::setupMenu()
{
    connect(m_pView, &QWidget::customContextMenuRequested, this, &VOrderView::doRightMenu);
    m_pMenu = new QMenu(this);
    m_pUpdateAction = m_pMenu->addAction("刷新报单");
    connect(m_pUpdateAction, &QAction::triggered, this, &VOrderView::doUpdateAction);
}

void VOrderView::queryOnce()
{
    if (m_oQueried.claim())
        doUpdateAction(true);
}

void VOrderView::doCurrentAccountChange(const QString& account)
{
    // An empty account hides every row; otherwise a row stays shown only when the scope covers its
    // account under the given one.
    m_pModel->setHidden([&](const QString& owner) { return account.isEmpty() || !m_oScope.covers(owner, account); });
    // With dynamic filtering off in the proxy, the new flags take effect only through this call.
    m_pProxy->refilter();
    // The last row of the account as the table shows it (sorted or not)
    // becomes current.
    for (int row = m_pProxy->rowCount() - 1; row >= 0; --row) {
        const QModelIndex shown = m_pProxy->index(row, 0);
        // Only a row of exactly this account, not of one beneath it, is selected; with none found,
        // the current index stays as it was.
        if (m_pModel->cells(m_pProxy->mapToSource(shown).row())[VOrderModel::Account] == account) {
            m_pView->setCurrentIndex(shown);
            break;
        }
    }
}

void VOrderView::doRecvOrder(const kuno::risk::CThostFtdcOrderField order)
{
    const VOrderModel::Cells cells = VOrderModel::cellTexts(order);
    const int row = m_pModel->find(cells[VOrderModel::Account], cells[VOrderModel::LocalID]);
    if (row < 0) {
        const QString current = m_oScope.current();
        // A new row is hidden only when a current account is set and the scope does not cover the
        // row's account.
        m_pModel->append(cells, !current.isEmpty() && !m_oScope.covers(cells[VOrderModel::Account], current));
        return;
    }
    // Only the final states replace a known order's row.
    if (order.OrderStatus == '0' || order.OrderStatus == '5')
        m_pModel->rewrite(row, cells);
}

void VOrderView::doRightMenu(const QPoint&)
{
    // The menu opens at the cursor's screen position; the view-relative point is unused.
    m_pMenu->popup(QCursor::pos());
}

void VOrderView::doUpdateAction(bool)
{
    // The model is emptied even when no risk facade exists, and before the request, so records
    // arriving afterwards through doRecvOrder are appended as new rows.
    m_pModel->clear();
    VBZRisk* risk = VDispatcher::instance() != nullptr ? VDispatcher::instance()->bzRisk() : nullptr;
    if (risk == nullptr)
        return;
    kuno::risk::CThostFtdcQryOrderField query{};
    QString error;
    if (risk->reqQryOrder(query, error) != 0)
        MMsgDlg::error(error, false, 0);
}

void VOrderView::doSort(int column)
{
    m_pProxy->sort(column, m_pView->horizontalHeader()->sortIndicatorOrder());
}
