/*
 * Shows at most one settlement row in a standard item model, filled from records delivered by the
 * response object to doRecvSettlementData. Each record either creates, overwrites or removes that
 * row, depending on whether the row exists and whether the record names an investor. A change of
 * current account empties the table. The header layout is read from a state file with a backup at
 * construction and written back on request and at destruction.
 */
#include "VSettlementView.h"

#include "FieldCopy.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "ViewState.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Both paths are relative to the working directory.
const char* const kStatePath = "../config/VSettlementView";
const char* const kStateBackup = "../config/VSettlementView.bac";

const char* const kHeaders[VSettlementView::ColumnCount] = {
    "交易日", "结算编号", "经纪公司代码", "投资者代码", "序号",   "昨日结存", "当日结存",
    "可用资金", "可取资金", "平仓盈亏", "持仓盈亏", "手续费", "客户权益", "保证金占用",
};

QString money(double value)
{
    // Two fixed decimals: 1234.5 shows as 1234.50.
    return QString::number(value, 'f', 2);
}
} // namespace

VSettlementView::VSettlementView(QWidget* parent) : VPanel(parent)
{
    if (objectName().isEmpty())
        setObjectName("VSettlementView");
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setContentsMargins(0, 0, 0, 0);
    m_pView = new QTableView(this);
    m_pView->setObjectName("tb_view");
    layout->addWidget(m_pView);
    setWindowTitle("昨日结存");
    QMetaObject::connectSlotsByName(this);

    // Fourteen columns, one per Column value before ColumnCount, labelled from kHeaders in the
    // same order.
    m_pModel = new QStandardItemModel(0, ColumnCount, m_pView);
    for (int column = 0; column < ColumnCount; ++column)
        m_pModel->setHorizontalHeaderItem(column, new QStandardItem(QString::fromUtf8(kHeaders[column])));

    m_pView->horizontalHeader()->setStretchLastSection(true);
    m_pView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_pView->verticalHeader()->hide();
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->setSortingEnabled(false);
    m_pView->adjustSize();
    m_pView->setModel(m_pModel);

    // Records arrive from the link library's threads, queued as byte copies.
    qRegisterMetaType<kuno::risk::Settlement_Data>("kuno::risk::Settlement_Data");
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->bzRiskRsp() != nullptr)
        connect(dispatcher->bzRiskRsp(), &VBZRiskRsp::onRecvSettlementData, this,
                &VSettlementView::doRecvSettlementData);

    // Read after setModel, when the header has the model's columns to apply the saved state to.
    readViewSatate(kStatePath, kStateBackup);
}

VSettlementView::~VSettlementView()
{
    // Unless the main window's close saved it; only logs a failure.
    saveHeaderState();
}

QString VSettlementView::writeHeaderState()
{
    return saveViewSatate(kStatePath, kStateBackup);
}

QString VSettlementView::saveViewSatate(const QString& path, const QString& backupPath)
{
    return ::saveViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

void VSettlementView::readViewSatate(const QString& path, const QString& backupPath)
{
    ::readViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

QStringList VSettlementView::cellTexts(const kuno::risk::Settlement_Data& data)
{
    // Texts follow the Column order, so index n fills column n.
    return {fieldText(data.TradingDay),    QString::number(data.SettlementID), fieldText(data.BrokerID),
            fieldText(data.InvestorID),    QString::number(data.SequenceNo),   money(data.PreBalance),
            money(data.Balance),           money(data.Available),              money(data.WithdrawQuota),
            money(data.CloseProfit),       money(data.PositionProfit),         money(data.Commission),
            money(data.Equity),            money(data.CurrMargin)};
}

void VSettlementView::doCurrentAccountChange(const QString&)
{
    // The row goes at once; the next record naming an investor rebuilds it.
    m_pModel->removeRows(0, m_pModel->rowCount());
}

void VSettlementView::doCurrentAccountUpdate(const QString&) {}

void VSettlementView::doRecvSettlementData(const kuno::risk::Settlement_Data& data)
{
    // The last record shown, whichever account it names; an empty account
    // is the way to empty the row.
    const bool noAccount = fieldText(data.InvestorID).isEmpty();
    // With no row, a record naming an investor builds row 0 with setItem, which grows the model; a
    // record naming none changes nothing.
    if (m_pModel->rowCount() == 0) {
        if (noAccount)
            return;
        const QStringList texts = cellTexts(data);
        for (int column = 0; column < ColumnCount; ++column)
            m_pModel->setItem(0, column, new QStandardItem(texts[column]));
        return;
    }
    if (noAccount) {
        m_pModel->removeRows(0, m_pModel->rowCount());
        return;
    }
    // Otherwise the existing items take the new texts in place, so the row is updated rather than
    // removed and rebuilt.
    const QStringList texts = cellTexts(data);
    for (int column = 0; column < ColumnCount; ++column)
        m_pModel->setData(m_pModel->index(0, column), texts[column], Qt::EditRole);
}
