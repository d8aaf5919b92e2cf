/*
 * Builds and places the main window's docks from one table of object names and titles, indexed by
 * the Dock enum. createDock wraps a panel in a dock that may sit in any of the four areas. arrange
 * then puts every dock on the left, splits four of them into a grid and stacks the rest as tabs on
 * those four.
 */
#include "VDockArrangement.h"

#include "VDockWidget.h"

#include <QMainWindow>

namespace {
struct DockName
{
    const char* objectName;
    const char* title;
};

// Rows must follow the Dock enum's order, since objectName and title index the table directly.
const DockName kDocks[VDockArrangement::DockCount] = {
    {"dockAccount_obj", "期货账号"},
    {"dockSettlement_obj", "昨日结存"},
    {"dockMsg_obj", "实时风控"},
    {"dockInvPst_obj", "持仓汇总"},
    {"dockOrder_obj", "报单记录"},
    {"dockWaitOrder_obj", "当前挂单"},
    {"dockBanOpen_obj", "禁止开仓"},
    {"dockTdAcct_obj", "账号汇总"},
    {"dockQryMsg_obj", "风控记录"},
    {"dockQrySettement_obj", "结算清单"},
    {"dockQryTransTrading_obj", "转账记录"},
    {"dockQryMoreTrading_obj", "成交记录"},
};
} // namespace

QString VDockArrangement::objectName(Dock dock)
{
    return QString::fromUtf8(kDocks[dock].objectName);
}

QString VDockArrangement::title(Dock dock)
{
    return QString::fromUtf8(kDocks[dock].title);
}

VDockWidget* VDockArrangement::createDock(Dock dock, QWidget* panel, QMainWindow* content)
{
    auto* widget = new VDockWidget(title(dock), content);
    widget->setObjectName(objectName(dock));
    widget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::TopDockWidgetArea
                            | Qt::BottomDockWidgetArea);
    widget->setContentsMargins(0, 0, 0, 0);
    widget->setWidget(panel);
    return widget;
}

void VDockArrangement::arrange(QMainWindow* content, const QVector<QDockWidget*>& docks)
{
    // Every dock is added to the window first, because splitting and tabifying work only on docks
    // already in it.
    for (Dock dock : {Account, Settlement, Msg, BanOpen, InvPst, Order, WaitOrder, TdAcct, QryMsg, QrySettement,
                      QryTransTrading, QryMoreTrading})
        content->addDockWidget(Qt::LeftDockWidgetArea, docks[dock]);

    // QryMsg goes below Account while Account still spans the full width. The later splits of
    // Account's area therefore leave the history group across the whole bottom.
    content->splitDockWidget(docks[Account], docks[QryMsg], Qt::Vertical);
    content->splitDockWidget(docks[Account], docks[Settlement], Qt::Horizontal);
    content->splitDockWidget(docks[Settlement], docks[BanOpen], Qt::Vertical);
    // Splitting Settlement a second time puts InvPst directly below it, above BanOpen.
    content->splitDockWidget(docks[Settlement], docks[InvPst], Qt::Vertical);

    // Each pair stacks the second dock as a tab onto the first, giving groups on Settlement,
    // InvPst, BanOpen and QryMsg.
    const Dock tabs[][2] = {{Settlement, TdAcct},    {InvPst, Order},           {InvPst, WaitOrder},
                            {BanOpen, Msg},          {QryMsg, QryTransTrading}, {QryMsg, QryMoreTrading},
                            {QryMsg, QrySettement}};
    for (const auto& pair : tabs)
        content->tabifyDockWidget(docks[pair[0]], docks[pair[1]]);
}
