/*
 * Shows the waiting-order table and turns the user's menu choices into session requests.
 * doRecvOrder buffers the order records from the response object, and applyReceived applies them
 * to VWaitOrderModel in one batch per event-loop turn. Every handler also calls applyReceived
 * first, so the table is current before the handler reads rows. The account filter comes from
 * m_oScope through showsAccount. Cancelling builds action records from row cells with
 * cancelRecord, sends them through the session, removes the rows locally and posts a delayed order
 * query, while refreshing clears the table and queries again.
 */
#include "VWaitOrderView.h"

#include "ColumnFit.h"
#include "DeleyedHDThread.h"
#include "FieldCopy.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VItemDelegates.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTimer>

using kuno::risk::CThostFtdcInputOrderActionField;
using kuno::risk::CThostFtdcOrderField;
using kuno::risk::CThostFtdcQryOrderField;

namespace {

constexpr int kYes = MMsgDlg::Yes;
constexpr int kNo = MMsgDlg::No;
constexpr int kBoxMs = 5000;

// Looks the session up on each use and returns null when the dispatcher or its session is not
// registered.
VBZRisk* bzRisk()
{
    VDispatcher* dispatcher = VDispatcher::instance();
    return dispatcher != nullptr ? dispatcher->bzRisk() : nullptr;
}

// Copies one cell into a fixed char field. The limit given in the refusal is N-1, the room before
// the terminator, so a char[13] field reports 12. The refusal also names the row's account and
// instrument.
template <std::size_t N>
bool copyCell(char (&field)[N], const QString& text, const char* name, const VWaitOrderModel::Cells& cells,
              QString& refusal)
{
    if (copyToField(field, text, FieldUse::Identifier, name))
        return true;
    refusal = QStringLiteral("撤单失败-->账号:%1，合约:%2,%3“%4”超出%5个字符或含有无法传送的字符，撤单未发送")
                  .arg(cells[VWaitOrderModel::Account], cells[VWaitOrderModel::Instrument], QString::fromUtf8(name),
                       text, QString::number(N - 1));
    return false;
}

} // namespace

VWaitOrderView::VWaitOrderView(QWidget* parent) : VPanel(parent)
{
    setupForm();
    setupTable();
    setupMenu();
}

VWaitOrderView::~VWaitOrderView() = default;

void VWaitOrderView::setupForm()
{
    if (objectName().isEmpty())
        setObjectName("VWaitOrderView");
    resize(488, 287);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName("horizontalLayout");
    // With no spacing or margins, the table fills the whole panel.
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    tb_wait = new QTableView(this);
    tb_wait->setObjectName("tb_wait");
    // The custom policy makes the table emit customContextMenuRequested, which doRightMenu
    // handles.
    tb_wait->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tb_wait);
}

void VWaitOrderView::setupTable()
{
    // Parented to the table, which deletes it.
    m_pModel = new VWaitOrderModel(tb_wait);

    // Records arrive queued from the link library's threads, whichever panel
    // registered their type first.
    qRegisterMetaType<CThostFtdcOrderField>("kuno::risk::CThostFtdcOrderField");
    // Connected only when the dispatcher and the response object exist at construction; otherwise
    // no orders reach this panel.
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->bzRiskRsp() != nullptr)
        connect(dispatcher->bzRiskRsp(), &VBZRiskRsp::onRecvOrder, this, &VWaitOrderView::doRecvOrder);
    // The orders queued in one turn of the event loop are applied together.
    m_pApplyTimer = new QTimer(this);
    m_pApplyTimer->setSingleShot(true);
    // A zero interval with single shot makes the timeout come once control returns to the event
    // loop.
    m_pApplyTimer->setInterval(0);
    connect(m_pApplyTimer, &QTimer::timeout, this, &VWaitOrderView::applyReceived);

    tb_wait->setItemDelegateForColumn(VWaitOrderModel::Direction, new VDirectionDelegate(this));
    tb_wait->setItemDelegateForColumn(VWaitOrderModel::Offset, new VOffsetDelegate(this));
    tb_wait->setItemDelegateForColumn(VWaitOrderModel::Status, new VOrderStatusDelegate(this));

    tb_wait->horizontalHeader()->setStretchLastSection(true);
    tb_wait->verticalHeader()->hide();
    tb_wait->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tb_wait->setSelectionBehavior(QAbstractItemView::SelectRows);
    tb_wait->adjustSize();
    tb_wait->setModel(m_pModel);
    keepColumnsFitting(tb_wait, {{VWaitOrderModel::Status, VOrderStatusDelegate::words("1")},
                                 {VWaitOrderModel::Price, moneySample()}});

    QHeaderView* header = tb_wait->horizontalHeader();
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    // Clicks reach doSort, which sorts by the header's current indicator order.
    connect(header, &QHeaderView::sectionClicked, this, &VWaitOrderView::doSort);
}

void VWaitOrderView::setupMenu()
{
    connect(tb_wait, &QWidget::customContextMenuRequested, this, &VWaitOrderView::doRightMenu);
    m_pMenu = new QMenu(this);
    m_pUpdateAction = new QAction("刷新挂单", m_pMenu);
    m_pDelAllAction = new QAction("撤销所有", m_pMenu);
    m_pDelOneAction = new QAction("撤销当前", m_pMenu);
    connect(m_pUpdateAction, &QAction::triggered, this, &VWaitOrderView::doUpdateAction);
    connect(m_pDelAllAction, &QAction::triggered, this, &VWaitOrderView::doDelAllAction);
    connect(m_pDelOneAction, &QAction::triggered, this, &VWaitOrderView::doDelOneAction);
    m_pMenu->addAction(m_pUpdateAction);
    m_pMenu->addAction(m_pDelAllAction);
    m_pMenu->addAction(m_pDelOneAction);
}

bool VWaitOrderView::showsAccount(const QString& account, const QString& current) const
{
    // An empty selection shows only rows without an account; the rows that
    // arrive while nothing is selected are shown (see doRecvOrder).
    return account == current || (!current.isEmpty() && m_oScope.covers(account, current));
}

void VWaitOrderView::doRecvOrder(const CThostFtdcOrderField order)
{
    // The record is taken by value, a copy per queued signal, and waits in m_oReceived until
    // applyReceived.
    m_oReceived.push_back(order);
    // Starting the timer only when it is idle keeps a burst of orders to one timeout.
    if (!m_pApplyTimer->isActive())
        m_pApplyTimer->start();
}

void VWaitOrderView::applyReceived()
{
    // Stopped here because handlers call applyReceived directly; a timeout still pending would
    // otherwise run again and find nothing.
    m_pApplyTimer->stop();
    if (m_oReceived.empty())
        return;
    std::vector<CThostFtdcOrderField> orders;
    orders.swap(m_oReceived);
    // The filter is read once per batch. With no account selected, every new row is shown.
    const QString current = m_oScope.current();
    m_pModel->apply(orders, [&](const QString& account) {
        return current.isEmpty() || showsAccount(account, current);
    });
}

void VWaitOrderView::doCurrentAccountChange(const QString& sAccount)
{
    // Pending orders are applied first, so setShown filters them with the new account as well.
    applyReceived();
    m_pModel->setShown([&](const QString& account) { return showsAccount(account, sAccount); });
    // The account's last row becomes current.
    for (int row = m_pModel->rowCount() - 1; row >= 0; --row)
        if (m_pModel->cells(row)[VWaitOrderModel::Account] == sAccount) {
            tb_wait->setCurrentIndex(m_pModel->index(row, 0));
            break;
        }
}

void VWaitOrderView::doRightMenu(const QPoint& pos)
{
    // Applied before indexAt, so the clicked row matches the model.
    applyReceived();
    // Kept as a persistent index: the menu and the question run event loops
    // in which arriving orders move or remove rows.
    const QModelIndex at = tb_wait->indexAt(pos);
    m_iMenuRow = at.isValid() ? QPersistentModelIndex(m_pModel->index(at.row(), 0)) : QPersistentModelIndex();
    m_pMenu->exec(QCursor::pos());
}

void VWaitOrderView::doUpdateAction(bool)
{
    // Buffered orders are dropped too, so none from before the refresh come back.
    m_oReceived.clear();
    m_pModel->clear();
    VBZRisk* risk = bzRisk();
    if (risk == nullptr)
        return;
    // The query record is value-initialized. The table stays empty until orders are received
    // again, and a nonzero return shows err in an error box.
    CThostFtdcQryOrderField query{};
    QString err;
    if (risk->reqQryOrder(query, err) != 0)
        MMsgDlg::error(err, false, kBoxMs);
}

bool VWaitOrderView::cancelRecord(const VWaitOrderModel::Cells& cells, CThostFtdcInputOrderActionField& record,
                                  QString& refusal)
{
    // Reset first, so no field from a previous use remains.
    record = CThostFtdcInputOrderActionField{};
    // && stops at the first field that does not fit, so refusal names that field only.
    const bool fits = copyCell(record.BrokerID, cells[VWaitOrderModel::Broker], "公司代码", cells, refusal)
                      && copyCell(record.InvestorID, cells[VWaitOrderModel::Account], "账号", cells, refusal)
                      && copyCell(record.OrderRef, cells[VWaitOrderModel::OrderRef], "报单引用", cells, refusal)
                      && copyCell(record.InstrumentID, cells[VWaitOrderModel::Instrument], "合约", cells, refusal);
    if (!fits) {
        MLOG_ERROR(refusal);
        // Zeroed again, so the record is never left half filled.
        record = CThostFtdcInputOrderActionField{};
        return false;
    }
    // toInt gives 0 for text that is not a number.
    record.FrontID = cells[VWaitOrderModel::FrontID].toInt();
    record.SessionID = cells[VWaitOrderModel::SessionID].toInt();
    return true;
}

void VWaitOrderView::doDelAllAction(bool)
{
    applyReceived();
    // Applied first, so the count, the records and the keys reflect every order received.
    const int shown = m_pModel->rowCount();
    if (shown < 1) {
        MMsgDlg::information("没有挂单", QString(), true, kBoxMs, false);
        return;
    }
    // What is cancelled and removed is fixed before the question: orders
    // arriving while it is open move rows, and their rows stay.
    std::vector<CThostFtdcInputOrderActionField> records;
    QStringList refused;
    // Records are built for the shown rows only. A row whose cells cannot be encoded adds a
    // refusal and is not sent.
    for (int row = 0; row < shown; ++row) {
        CThostFtdcInputOrderActionField record;
        QString refusal;
        if (cancelRecord(m_pModel->cells(row), record, refusal))
            records.push_back(record);
        else
            refused << refusal;
    }
    // allKeys takes every live row at this moment, hidden ones too.
    const QVector<VWaitOrderModel::Key> keys = m_pModel->allKeys();
    // A login without the cancel right is told once, not once per row, and
    // keeps its rows: nothing was sent.
    if (VBZRisk* risk = bzRisk(); risk != nullptr && risk->refusesOrderActions())
        return;
    // The count in the question is the number of shown rows.
    if (!MMsgDlg::question(QStringLiteral("当前共有 %1 个挂单，确定撤销当前所有挂单吗？").arg(shown), kYes, kYes, kNo))
        return;

    if (VBZRisk* risk = bzRisk()) {
        for (CThostFtdcInputOrderActionField& record : records) {
            QString err;
            // -1 is the rights refusal, which the session shows itself.
            const int result = risk->reqOrderAction(record, err);
            if (result != 0 && result != -1)
                refused << err;
        }
    }
    // Orders received while the question was open are applied before the removal; remove skips a
    // key whose row already ended there.
    applyReceived();
    m_pModel->remove(keys);
    // Queues a later order query, since the removal here is only local.
    postDelayedRefresh();
    if (!refused.isEmpty())
        MMsgDlg::error(refused.join('\n'), false, kBoxMs);
}

void VWaitOrderView::doDelOneAction(bool)
{
    applyReceived();
    // Invalid when the menu opened over no row, or when the row has since been removed or the
    // model reset.
    if (!m_iMenuRow.isValid()) {
        MMsgDlg::information("请选要撤销的挂单", QString(), true, kBoxMs, false);
        return;
    }
    // Copied, because the applyReceived and remove calls below can change the model's storage.
    const VWaitOrderModel::Cells cells = m_pModel->cells(m_iMenuRow.row());
    // A row without an account is left alone, and no message is shown.
    if (cells[VWaitOrderModel::Account].isEmpty())
        return;
    CThostFtdcInputOrderActionField record;
    QString refusal;
    if (!cancelRecord(cells, record, refusal)) {
        MMsgDlg::error(refusal, false, kBoxMs);
        return;
    }
    const QString question = QStringLiteral("确定撤单<账号:%1,合约:%2,报单引用:%3>吗？")
                                 .arg(cells[VWaitOrderModel::Account], cells[VWaitOrderModel::Instrument],
                                      cells[VWaitOrderModel::OrderRef]);
    if (!MMsgDlg::question(question, kYes, kYes, kNo))
        return;
    VBZRisk* risk = bzRisk();
    if (risk == nullptr)
        return;
    QString err;
    const int result = risk->reqOrderAction(record, err);
    // Only an accepted request removes the row locally and queues the re-query.
    if (result == 0) {
        applyReceived();
        m_pModel->remove({VWaitOrderModel::keyOf(cells)});
        postDelayedRefresh();
    } else if (result != -1) {
        MMsgDlg::error(err, false, kBoxMs);
    }
}

void VWaitOrderView::doSort(int column)
{
    applyReceived();
    // Applied first, so the sort includes pending orders.
    m_pModel->sortBy(column, tb_wait->horizontalHeader()->sortIndicatorOrder());
}

void VWaitOrderView::postDelayedRefresh()
{
    VDispatcher* dispatcher = VDispatcher::instance();
    DeleyedHDThread* delayed = dispatcher != nullptr ? dispatcher->delayedThread() : nullptr;
    if (delayed == nullptr)
        return;
    // The task holds nothing of the panel or the session: it looks the
    // session up when it runs, and finds nothing once the shut-down began.
    delayed->post(
        "VWaitOrderView::doUpdateAction",
        [] {
            // Captures nothing, so it depends on neither the panel nor a session pointer taken at
            // posting time.
            VDispatcher::visit([](VDispatcher& registry) {
                if (VBZRisk* risk = registry.bzRisk()) {
                    CThostFtdcQryOrderField query{};
                    QString err;
                    risk->reqQryOrder(query, err);
                }
            });
        },
        true, 3);
}
