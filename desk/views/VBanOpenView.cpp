/*
 * Fills a read-only table from the ban records sent by the dispatcher's response object. Rows are
 * keyed by account, ban type and rule id, so a repeated record rewrites its row and a removal
 * record deletes it. The right-click menu remembers the account and ban type of the clicked row.
 * Lifting a ban asks the user and then emits a request; refreshing empties the table and emits a
 * query whose answers refill it. Column widths are read from a state file with a backup once the
 * table is built, and written again through the panel's header-state hook.
 */
#include "VBanOpenView.h"

#include "ColumnFit.h"
#include "FieldCopy.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VItemDelegates.h"
#include "ViewState.h"

#include <QCursor>
#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The state file and its backup, used both by the read at build time and by writeHeaderState.
const char* const kStatePath = "../config/VBanOpenView";
const char* const kStateBackup = "../config/VBanOpenView.bac";
// The opCode of a record that takes its row away; any other opCode adds or rewrites a row.
const int kRemovedOpCode = 2;
// The ban type the client cannot lift. It is also the menu's ban type before any row has been
// clicked, since the constructor sets 0.
const int kServerBan = 0;

// Indexed by VBanOpenView::Column, so the order must match the enum.
const char* const kHeaders[VBanOpenView::ColumnCount] = {"禁止开仓账号", "禁止开仓账号公司代码", "禁止开仓类型",
                                                         "交易日", "风控规则ID"};
} // namespace

VBanOpenView::VBanOpenView(QWidget* parent) : VPanel(parent)
{
    // The form comes first, because the table and the menu both need m_pView.
    setupForm();
    setupTable();
    setupMenu();
    m_sMenuAccount.clear();
    m_nMenuBanType = 0;
}

VBanOpenView::~VBanOpenView()
{
    // Unless the main window's close saved it; only logs a failure.
    saveHeaderState();
}

QString VBanOpenView::writeHeaderState()
{
    return saveViewSatate(kStatePath, kStateBackup);
}

QString VBanOpenView::saveViewSatate(const QString& path, const QString& backupPath)
{
    return ::saveViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

void VBanOpenView::readViewSatate(const QString& path, const QString& backupPath)
{
    ::readViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

void VBanOpenView::setupForm()
{
    if (objectName().isEmpty())
        setObjectName("VBanOpenView");
    resize(400, 300);
    setWindowTitle("禁止开仓信息");
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setContentsMargins(0, 0, 0, 0);
    m_pView = new QTableView(this);
    m_pView->setObjectName("tb_view");
    layout->addWidget(m_pView);
    // Links slots named on_<object>_<signal> to children by their object names, so the view's name
    // matters to any such slot.
    QMetaObject::connectSlotsByName(this);
}

void VBanOpenView::setupTable()
{
    // Parented to the view, so the model is deleted with it.
    m_pModel = new QStandardItemModel(0, ColumnCount, m_pView);
    for (int column = 0; column < ColumnCount; ++column)
        m_pModel->setHorizontalHeaderItem(column, new QStandardItem(QString::fromUtf8(kHeaders[column])));

    QHeaderView* header = m_pView->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_pView->verticalHeader()->hide();
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->adjustSize();
    m_pView->setModel(m_pModel);

    m_pView->setItemDelegateForColumn(Type, new VBanOpenTypeDelegate(this));
    m_pView->setItemDelegateForColumn(Time, new VBanOpenTimeDelegate(this));
    keepColumnsFitting(m_pView, {{Type, VBanOpenTypeDelegate::words("1")}, {Time, QStringLiteral("2026-12-31")}});

    // Registered before the connections, so the record can also be carried by a queued connection.
    qRegisterMetaType<kuno::risk::BanOpenInfo>("kuno::risk::BanOpenInfo");
    // Without a dispatcher, or without either object, the panel receives no records and its
    // requests reach nothing.
    if (VDispatcher* dispatcher = VDispatcher::instance()) {
        if (VBZRiskRsp* rsp = dispatcher->bzRiskRsp())
            connect(rsp, &VBZRiskRsp::onRecvBanOpenData, this, &VBanOpenView::doRecvBanOpenData);
        if (VBZRisk* risk = dispatcher->bzRisk()) {
            connect(this, &VBanOpenView::onRemoveBanOpen, risk, &VBZRisk::doBZRemoveBanOpen);
            connect(this, &VBanOpenView::onQryBanOpen, risk, &VBZRisk::doBZQryBanOpen);
        }
    }

    m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pView, &QWidget::customContextMenuRequested, this, &VBanOpenView::doRightMenu);

    // Read last, once setModel has given the header the sections to restore.
    readViewSatate(kStatePath, kStateBackup);
}

void VBanOpenView::setupMenu()
{
    // Parented to the view. It pops up at the cursor, not at the clicked position.
    m_pMenu = new QMenu(m_pView);
    m_pRemoveAction = m_pMenu->addAction("解除");
    m_pUpdateAction = m_pMenu->addAction("刷新");
    connect(m_pRemoveAction, &QAction::triggered, this, &VBanOpenView::doBZRemoveBanOpen);
    connect(m_pUpdateAction, &QAction::triggered, this, &VBanOpenView::doBZUpdateBanOpen);
}

void VBanOpenView::doCurrentAccountChange(const QString&) {}

// Scans linearly, comparing the account text and the type and rule cells read back as numbers;
// returns -1 when no row matches. Broker and time play no part, so a record that differs only
// there rewrites the same row.
int VBanOpenView::findRow(const QString& account, int type, int rule) const
{
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        if (m_pModel->item(row, Account)->text() == account && m_pModel->item(row, Type)->text().toInt() == type
            && m_pModel->item(row, Rule)->text().toInt() == rule)
            return row;
    return -1;
}

// Writes all five cells with fresh items. A row equal to rowCount() makes QStandardItemModel grow
// by one, which is how a new ban gets appended.
void VBanOpenView::setRow(int row, const kuno::risk::BanOpenInfo& ban, const QString& account)
{
    const QString texts[ColumnCount] = {account, gbkText(ban.BrokerID), QString::number(ban.BanOpenType),
                                        QString::number(ban.Time), QString::number(ban.detail)};
    for (int column = 0; column < ColumnCount; ++column)
        m_pModel->setItem(row, column, new QStandardItem(texts[column]));
}

void VBanOpenView::doRecvBanOpenData(const kuno::risk::BanOpenInfo& ban)
{
    const QString account = gbkText(ban.AcctID);
    // Records without an account id are dropped.
    if (account.isEmpty())
        return;
    const int row = findRow(account, ban.BanOpenType, ban.detail);
    // A removal for a row that is not shown is ignored.
    if (ban.opCode == kRemovedOpCode) {
        if (row >= 0)
            m_pModel->removeRow(row);
        return;
    }
    setRow(row >= 0 ? row : m_pModel->rowCount(), ban, account);
}

void VBanOpenView::doRightMenu(const QPoint& pos)
{
    const QModelIndex index = m_pView->indexAt(pos);
    // Outside any row the menu still opens, so the list can be refreshed, but lifting is disabled.
    // The remembered account and type stay those of the last row clicked.
    if (!index.isValid()) {
        m_pRemoveAction->setEnabled(false);
        m_pMenu->popup(QCursor::pos());
        return;
    }
    m_sMenuAccount = m_pModel->item(index.row(), Account)->text();
    m_nMenuBanType = m_pModel->item(index.row(), Type)->text().toInt();
    // No menu opens for a row whose account cell is empty.
    if (m_sMenuAccount.isEmpty())
        return;
    m_pRemoveAction->setEnabled(true);
    m_pMenu->popup(QCursor::pos());
}

void VBanOpenView::doBZRemoveBanOpen(bool)
{
    // Server-side bans only produce a notice; no removal is ever sent for them.
    if (m_nMenuBanType == kServerBan) {
        MMsgDlg::information(QStringLiteral("该限制只能通过网页柜台取消！"), false, 0);
        return;
    }
    const QString question = QStringLiteral("确定解除账号：%1,的禁止开仓限制吗？").arg(m_sMenuAccount);
    // Yes is the default button; any answer other than Yes ends here.
    if (!MMsgDlg::question(question, MMsgDlg::Yes, MMsgDlg::Yes, MMsgDlg::No))
        return;
    qDebug() << "发起解除禁止开仓限制" << question;
    // The row stays until the server's removal record for it arrives.
    emit onRemoveBanOpen(m_sMenuAccount);
}

void VBanOpenView::doBZUpdateBanOpen(bool)
{
    MLOG_DEBUG(QStringLiteral("刷新禁止开仓限制"));
    // The table is emptied before the query; the answers come back through doRecvBanOpenData and
    // rebuild it.
    m_pModel->removeRows(0, m_pModel->rowCount());
    emit onQryBanOpen();
}
