// Screenshots of the connection display in a status bar with both link
// states, the key-data loading dialog it drives and the account tree with its
// "alias(id)" rows, under the application style sheet. Run under a real X
// server, e.g. `xvfb-run -a tollen_views_gallery shots/`.

#include "GalleryShots.h"
#include "LoadingDialog.h"
#include "MFunctions.h"
#include "RiskAccount.h"
#include "TollenResources.h"
#include "VAccountView.h"
#include "VStateCube.h"

#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>


namespace {

void statusBar()
{
    // The stretch above pushes the status bar to the bottom of the 480 by 60 window.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* bar = new QStatusBar(&window);
    layout->addWidget(bar);
    // The cube lives on the stack, so at the end it is taken out of the bar and unparented rather
    // than left as a child of window.
    VStateCube cube;
    bar->addWidget(&cube);
    cube.showInfo(0, QStringLiteral("登录成功"));
    cube.showInfo(1, QStringLiteral("行情登录成功"));
    window.resize(480, 60);
    gallery::shoot(&window, "status_bar");
    cube.showInfo(1, QStringLiteral("正在加载合约信息..."));
    cube.showInfo(1, QStringLiteral("正在加载合约信息..."));
    gallery::shoot(cube.loadingDialog(), "loading_dialog");
    bar->removeWidget(&cube);
    cube.setParent(nullptr);
}

void accountTree()
{
    VAccountView view;
    // Each row holds an id, the parent id, the pipe-joined chain from the root down to the account
    // itself, and a name. Some rows come before their parents, 800104 has an empty name, and two
    // rows are roots with an empty parent.
    const char* const rows[][4] = {
        {"800101", "800011", "800001|800010|800011|800101", "陈静"},
        {"800011", "800010", "800001|800010|800011", "浦东二级代理"},
        {"800001", "", "800001", "华东总部"},
        {"800010", "800001", "800001|800010", "上海一级代理"},
        {"800104", "800001", "800001|800104", ""},
        {"900001", "", "900001", "华南总部"},
    };
    for (const auto& row : rows) {
        RiskAccount account;
        account.key = account.AcctID = QString::fromUtf8(row[0]);
        account.ParentAcctID = QString::fromUtf8(row[1]);
        account.BIDS = QString::fromUtf8(row[2]);
        account.AcctName = QString::fromUtf8(row[3]);
        view.doRecvAccountData(account);
    }
    // The tree is found by its object name and fully expanded, so every level appears in the shot.
    view.findChild<QTreeView*>(QStringLiteral("treeView"))->expandAll();
    view.resize(280, 260);
    gallery::shoot(&view, "account_tree");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (const int code = gallery::takeFolderArgument(argc, argv))
        return code;
    initTollenResources();
    QFile style(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
    // If the resource cannot be opened, the shots are taken without a style sheet; its bytes are
    // decoded with fromGbk.
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(fromGbk(style.readAll()));
    statusBar();
    accountTree();
    // Exits with code 1 when any shot failed.
    return gallery::failures() == 0 ? 0 : 1;
}
