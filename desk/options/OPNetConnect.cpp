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

// A change keyed by name, address and port touches one row only: the first
// of identical rows.
const QString kFirstRowWithKey = QStringLiteral(
    "rowid = (select rowid from cfgconnect where connname=? and address=? and port=? order by rowid limit 1)");

} // namespace

OPNetConnect::OPNetConnect(QWidget* parent) : IOptionPanel(parent)
{
    setObjectName("OPNetConnect");
    resize(596, 379);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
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
    QMetaObject::connectSlotsByName(this);

    setWindowTitle("选项设置");
    m_pModel = new QStandardItemModel(0, ColumnCount, this);
    m_pModel->setHorizontalHeaderLabels(
        {"连接名称", "连接地址", "连接端口", "网速 kb/s", "延时 ms", "启用状态", "备注"});
    tb_netInfo->setModel(m_pModel);
    tb_netInfo->setItemDelegateForColumn(Status, new StatusDelegate(this));
    tb_netInfo->horizontalHeader()->setStretchLastSection(true);
    tb_netInfo->verticalHeader()->hide();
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
    {
        const auto use = db.session();
        if (!use) {
            VOptionStore::reportOpenFailure();
            return false;
        }
        db.loadConnections(connections);
    }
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
    }
    return true;
}

bool OPNetConnect::saveOption()
{
    if (!m_bChanged)
        return true;
    const bool stored = VOptionStore::store([this](VLocalDb& db) {
        for (const Statement& statement : qAsConst(m_oPending))
            if (db.execute(statement.sql, statement.values) < 0)
                return false;
        return true;
    });
    if (!stored)
        return false;
    m_oPending.clear();
    MMsgDlg::success("保存成功", false, 0);
    return true;
}

QString OPNetConnect::cellText(int row, int column) const
{
    const QStandardItem* item = m_pModel->item(row, column);
    return item != nullptr ? item->text() : QString();
}

void OPNetConnect::on_btn_add_clicked()
{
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
    m_oPending.append({QStringLiteral("insert into cfgconnect (connname, address, port, netspeed, netdelayed, "
                                      "status, remark) values(?,?,?,0,0,?,?)"),
                       {name, address, port, status, remark}});
    m_bChanged = true;
}

void OPNetConnect::on_btn_modify_clicked()
{
    const int row = tb_netInfo->selectionModel()->currentIndex().row();
    if (row < 0 || cellText(row, Name).isEmpty()) {
        MMsgDlg::error("选择要修改的行", false, 0);
        return;
    }
    m_nModifiedRow = row;
    m_sOldName = cellText(row, Name);
    m_sOldAddress = cellText(row, Address);
    m_sOldPort = cellText(row, Port);
    OPAction dialog(this, this, 1, m_sOldName, m_sOldAddress, m_sOldPort, cellText(row, Status),
                    cellText(row, Remark));
    dialog.exec();
}

void OPNetConnect::receiveModifyValue(QString name, QString address, QString port, QString status, QString remark)
{
    const std::pair<int, QString> cells[] = {
        {Name, name}, {Address, address}, {Port, port}, {Status, status}, {Remark, remark}};
    for (const auto& cell : cells)
        m_pModel->setItem(m_nModifiedRow, cell.first, new QStandardItem(cell.second));
    m_oPending.append({QStringLiteral("update cfgconnect set connname=?, address=?, port=?, status=?, remark=? where ")
                           + kFirstRowWithKey,
                       {name, address, port, status, remark, m_sOldName, m_sOldAddress, m_sOldPort}});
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
    const QString address = cellText(row, Address);
    const QString port = cellText(row, Port);
    m_pModel->removeRow(row);
    m_oPending.append({QStringLiteral("delete from cfgconnect where ") + kFirstRowWithKey, {name, address, port}});
    m_bChanged = true;
}

void OPNetConnect::on_btn_speed_clicked()
{
    OPNetSpeen dialog(this);
    connect(&dialog, &OPNetSpeen::sendUpdateSignal, this, &OPNetConnect::doUpdateSpeed);
    dialog.exec();
}

void OPNetConnect::doUpdateSpeed()
{
    m_pModel->removeRows(0, m_pModel->rowCount());
    loadOption();
    m_bChanged = true;
}

void OPNetConnect::doCurrentIndexChanged(int)
{
    doUpdateSpeed();
}
