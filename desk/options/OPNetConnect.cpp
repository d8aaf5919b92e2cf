/*
 * Edits the cfgconnect server list in a read-only table and leaves the database alone until save.
 * The add, modify and delete buttons change the model and append parameterised SQL to m_oPending;
 * entered values arrive through receiveAddValue or receiveModifyValue. saveOption runs that queue
 * in order through VOptionStore::store. The speed button opens OPNetSpeen, whose update signal
 * reloads the rows from the database.
 */
#include "OPNetConnect.h"

#include "MMsgDlg.h"
#include "OPAction.h"
#include "OPNetSpeen.h"
#include "StatusDelegate.h"
#include "VLocalDb.h"
#include "VOptionStore.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each shown row knows what it stands for: a stored row its database id, a
// row added since loading the number of its queued insert. Rows may be alike
// in every cell, so no edit is keyed by what they show.
constexpr int kRowIdRole = Qt::UserRole + 1;
// Insert numbers come from ++m_nLastNewRow, so they start at 1. A loaded row carries only a row
// id, and an added row only a number.
constexpr int kNewRowRole = Qt::UserRole + 2;

} // namespace

OPNetConnect::OPNetConnect(QWidget* parent) : IOptionPanel(parent)
{
    setObjectName("OPNetConnect");
    resize(596, 379);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    // Creates a button parented to the page and adds it to the button row. Its object name is what
    // connectSlotsByName matches to an on_<name>_clicked slot.
    const auto button = [this, horizontalLayout](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        horizontalLayout->addWidget(b);
        return b;
    };
    button("btn_add", "添加");
    button("btn_modify", "修改");
    button("btn_delete", "删除");
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QPushButton* btn_speed = button("btn_speed", "测速");
    tb_netInfo = new QTableView(this);
    tb_netInfo->setObjectName("tb_netInfo");
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addWidget(tb_netInfo);
    setWindowTitle("OPConnect");
    // Must run after every button has its object name, or that button's click slot stays
    // unconnected.
    QMetaObject::connectSlotsByName(this);

    setWindowTitle("选项设置");
    m_pModel = new QStandardItemModel(0, ColumnCount, this);
    m_pModel->setHorizontalHeaderLabels(
        {"连接名称", "连接地址", "连接端口", "网速 kb/s", "延时 ms", "启用状态", "备注"});
    tb_netInfo->setModel(m_pModel);
    tb_netInfo->setItemDelegateForColumn(Status, new StatusDelegate(this));
    tb_netInfo->horizontalHeader()->setStretchLastSection(true);
    tb_netInfo->verticalHeader()->hide();
    // Cells cannot be edited in place, so every change passes through the slots that queue a
    // statement.
    tb_netInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tb_netInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    btn_speed->hide();
}

OPNetConnect::~OPNetConnect() = default;

QString OPNetConnect::title()
{
    return "网络连接设置";
}

QString OPNetConnect::description()
{
    return "设置连接风控服务器的地址，当一个连接失效后后会自动启用其他连接，建议设置多个";
}

bool OPNetConnect::loadOption()
{
    VLocalDb& db = VOptionStore::localDb();
    QList<NetConnectInfo> connections;
    QList<qint64> rowids;
    {
        const auto use = db.session();
        if (!use) {
            VOptionStore::reportOpenFailure();
            return false;
        }
        db.loadConnections(connections, &rowids);
    }
    // Rows are written from index 0 with setItem, so they replace existing rows rather than add to
    // them; doUpdateSpeed clears the model first.
    for (int row = 0; row < connections.size(); ++row) {
        const NetConnectInfo& c = connections[row];
        const QString cells[ColumnCount] = {c.connname,
                                            c.address,
                                            QString::number(c.port),
                                            QString::number(c.netspeed),
                                            QString::number(c.netdelayed),
                                            QString::number(c.status),
                                            c.remark};
        for (int column = 0; column < ColumnCount; ++column)
            m_pModel->setItem(row, column, new QStandardItem(cells[column]));
        m_pModel->item(row, Name)->setData(rowids.value(row), kRowIdRole);
    }
    return true;
}

bool OPNetConnect::saveOption()
{
    // An untouched page stores nothing and shows no message.
    if (!m_bChanged)
        return true;
    const bool stored = VOptionStore::store([this](VLocalDb& db) {
        // Statements run oldest first, in the order the edits were made. The first one that fails
        // makes the lambda return false and skips the rest.
        for (const Statement& statement : qAsConst(m_oPending))
            if (db.execute(statement.sql, statement.values) < 0)
                return false;
        return true;
    });
    if (!stored)
        return false;
    // The queue is cleared only after a successful store, so a failed save keeps every change for
    // the next try.
    m_oPending.clear();
    MMsgDlg::success("保存成功", false, 0);
    return true;
}

QString OPNetConnect::cellText(int row, int column) const
{
    const QStandardItem* item = m_pModel->item(row, column);
    return item != nullptr ? item->text() : QString();
}

int OPNetConnect::pendingInsertOf(int newRow) const
{
    for (int at = 0; at < m_oPending.size(); ++at)
        if (m_oPending[at].newRow == newRow)
            return at;
    return -1;
}

void OPNetConnect::on_btn_add_clicked()
{
    // Mode 0 opens the dialog on "0" placeholder values; exec blocks until the dialog closes.
    OPAction dialog(this, this, 0, "0", "0", "0", "0", "0");
    dialog.exec();
}

void OPNetConnect::receiveAddValue(QString name, QString address, QString port, QString status, QString remark)
{
    const int row = m_pModel->rowCount();
    const QString cells[ColumnCount] = {name, address, port, "0", "0", status, remark};
    for (int column = 0; column < ColumnCount; ++column)
        m_pModel->setItem(row, column, new QStandardItem(cells[column]));
    tb_netInfo->setRowHeight(row, 24);
    // Example: the first row added gets number 1 and the second gets 2. Modifying the second
    // before saving rewrites the values of insert 2, and deleting it removes that insert, so
    // nothing of it reaches the database.
    const int newRow = ++m_nLastNewRow;
    m_pModel->item(row, Name)->setData(newRow, kNewRowRole);
    m_oPending.append({QStringLiteral("insert into cfgconnect (connname, address, port, netspeed, netdelayed, "
                                      "status, remark) values(?,?,?,0,0,?,?)"),
                       {name, address, port, status, remark},
                       newRow});
    m_bChanged = true;
}

void OPNetConnect::on_btn_modify_clicked()
{
    // -1 when no cell is current; a row whose name cell is empty is refused too.
    const int row = tb_netInfo->selectionModel()->currentIndex().row();
    if (row < 0 || cellText(row, Name).isEmpty()) {
        MMsgDlg::error("选择要修改的行", false, 0);
        return;
    }
    // Remembered for receiveModifyValue, which receives only the edited values and not the row.
    m_nModifiedRow = row;
    OPAction dialog(this, this, 1, cellText(row, Name), cellText(row, Address), cellText(row, Port),
                    cellText(row, Status), cellText(row, Remark));
    dialog.exec();
}

void OPNetConnect::receiveModifyValue(QString name, QString address, QString port, QString status, QString remark)
{
    const QStandardItem* key = m_pModel->item(m_nModifiedRow, Name);
    // If the remembered row has no item there, nothing is changed or queued.
    if (key == nullptr)
        return;
    const QVariant rowid = key->data(kRowIdRole);
    const int newRow = key->data(kNewRowRole).toInt();
    const std::pair<int, QString> cells[] = {
        {Name, name}, {Address, address}, {Port, port}, {Status, status}, {Remark, remark}};
    // Speed and delay cells keep their values; a missing cell is created rather than written
    // through a null item.
    for (const auto& cell : cells) {
        if (QStandardItem* item = m_pModel->item(m_nModifiedRow, cell.first))
            item->setText(cell.second);
        else
            m_pModel->setItem(m_nModifiedRow, cell.first, new QStandardItem(cell.second));
    }
    if (rowid.isValid()) {
        m_oPending.append({QStringLiteral("update cfgconnect set connname=?, address=?, port=?, status=?, remark=? "
                                          "where rowid=?"),
                           {name, address, port, status, remark, rowid}});
    } else if (const int at = pendingInsertOf(newRow); at >= 0) {
        // Not stored yet: its insert takes the new values.
        m_oPending[at].values = {name, address, port, status, remark};
    }
    m_bChanged = true;
}

void OPNetConnect::on_btn_delete_clicked()
{
    const int row = tb_netInfo->selectionModel()->currentIndex().row();
    const QString name = row < 0 ? QString() : cellText(row, Name);
    if (name.isEmpty()) {
        MMsgDlg::error("选择要删除的行", false, 0);
        return;
    }
    // Both roles are read before removeRow, which destroys the items holding them.
    const QVariant rowid = m_pModel->item(row, Name)->data(kRowIdRole);
    const int newRow = m_pModel->item(row, Name)->data(kNewRowRole).toInt();
    m_pModel->removeRow(row);
    // A stored row is deleted by row id, after any update queued for it earlier. An unsaved row
    // only loses its queued insert.
    if (rowid.isValid())
        m_oPending.append({QStringLiteral("delete from cfgconnect where rowid=?"), {rowid}});
    else if (const int at = pendingInsertOf(newRow); at >= 0)
        m_oPending.removeAt(at);
    m_bChanged = true;
}

void OPNetConnect::on_btn_speed_clicked()
{
    OPNetSpeen dialog(this);
    // The dialog's update signal, sent after it stores its results, makes this page reload.
    connect(&dialog, &OPNetSpeen::sendUpdateSignal, this, &OPNetConnect::doUpdateSpeed);
    dialog.exec();
}

void OPNetConnect::doUpdateSpeed()
{
    // Clears every row and reloads the stored ones, so figures written by OPNetSpeen appear;
    // reloaded rows carry row ids only.
    m_pModel->removeRows(0, m_pModel->rowCount());
    loadOption();
    m_bChanged = true;
}

void OPNetConnect::doCurrentIndexChanged(int)
{
    doUpdateSpeed();
}
