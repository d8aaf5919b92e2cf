// Shows each widget of the window kit under the application style sheet and
// saves one screenshot per widget into the folder given on the command line.
// Run under a real X server, e.g. `xvfb-run -a tollen_gallery shots/`.

#include "GalleryShots.h"
#include "LoadingDialog.h"
#include "MDialog.h"
#include "MFunctions.h"
#include "MMsgDlg.h"
#include "MWidget.h"
#include "TollenResources.h"
#include "VDockWidget.h"
#include "VEdit.h"
#include "VInfoBar.h"
#include "VLockWidget.h"
#include "VMainContent.h"
#include "VPanel.h"
#include "VView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using gallery::shoot;

// Loads the desk style sheet from the compiled resources and installs it on the whole application;
// returns false when the resource cannot be opened, which main turns into exit code 1.
bool applyStyleSheet() {
    QFile file(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(fromGbk(file.readAll()));
    return true;
}

// Shoots the frameless MDialog plain, then with a drop action and an extra title widget, then
// maximised, and last the loading dialog.
void dialogs() {
    MDialog plain;
    plain.setWindowTitle(QStringLiteral("风控对话框 — 标题栏"));
    plain.setResizable(true);
    auto* layout = new QVBoxLayout(&plain);
    layout->addWidget(new QLabel(QStringLiteral("这是一个无边框对话框：可以拖动标题栏移动，在边框处调整大小。")));
    plain.resize(460, 200);
    plain.move(40, 40);
    shoot(&plain, "mdialog");

    plain.addDropAction(new QAction(QStringLiteral("设置"), &plain));
    auto* extra = new QToolButton;
    extra->setText(QStringLiteral("帮"));
    plain.addTitleWidget(extra);
    plain.show();
    plain.resize(461, 200);  // placed at the next layout once they are on screen
    shoot(&plain, "mdialog_drop_and_title_widget");

    plain.show();
    plain.showMaximized();
    shoot(&plain, "mdialog_maximized");

    LoadingDialog loading;
    loading.setText(QStringLiteral("关键数据加载中。。。"));
    loading.move(60, 60);
    shoot(&loading, "loading_dialog");
}

// Each case shoots one MMsgDlg built from its text, optional detail, kind and button codes; the
// last two give pictures of server markup shown as plain text and of text long enough to scroll.
void messageBoxes() {
    struct Case {
        const char* name;
        QString text;
        QString detail;
        int kind;
        int okCode, cancelCode;
        bool showDetail;
    };
    // Forty copies of one line, enough to need scrolling.
    const QString longText = QStringLiteral("风控服务器返回的消息：账号 8001 的持仓已被风控用户强平。\n").repeated(40);
    const Case cases[] = {
        {"msg_information", QStringLiteral("登录成功，正在加载数据。"), {}, MMsgDlg::Info, 0, 1, false},
        {"msg_success", QStringLiteral("导出完成，共12条数据"), {}, MMsgDlg::Success, 0, 1, false},
        {"msg_warning", QStringLiteral("保存布局失败:无法写入文件"), {}, MMsgDlg::Warning, 0, 1, false},
        {"msg_error", QStringLiteral("强平<平昨仓数量有误>"), {}, MMsgDlg::Error, 0, 1, false},
        {"msg_question", QStringLiteral("确定强平账号：8001 的所有持仓吗？"), {}, MMsgDlg::Question, 2, 3, false},
        {"msg_detail", QStringLiteral("账号 8001 的持仓明细"),
         QStringLiteral("<b>合约</b> rb2105 &nbsp; 多头 3 手<br/><b>合约</b> cu2106 &nbsp; 空头 1 手"), MMsgDlg::Info, 0, 1,
         true},
        {"msg_server_text_is_plain", QStringLiteral("<b>服务器</b> 文本 <img src=\"x\">不会被当成富文本"), {},
         MMsgDlg::Warning, 0, 1, false},
        {"msg_long_text_scrolls", longText, {}, MMsgDlg::Info, 0, 1, false},
    };
    for (const Case& c : cases) {
        MMsgDlg box;
        box.setMessage(c.text, c.detail, QStringLiteral("提示"), c.okCode, c.cancelCode, c.okCode, false, 0,
                       c.showDetail, c.kind);
        if (box.pos().y() != 0)
            box.move(80, 80);
        shoot(&box, QString::fromLatin1(c.name));
    }
}

// Builds the main frame the way the desk lays it out: an MWidget with drop menu, status bar and
// two extra title buttons, around a VMainContent holding an account dock and a message dock. It
// then takes a second shot with the message dock floating.
void mainWindow() {
    MWidget window;
    window.setWindowTitle(QStringLiteral("Tollen 风控系统 - admin"));
    window.setDropVisible(true);
    window.setStatusBarVisible(true);
    window.statusBar()->showMessage(QStringLiteral("风控服务器已连接  行情已连接"));
    for (const char* t : {"锁", "户"}) {
        auto* b = new QToolButton;
        b->setText(QString::fromUtf8(t));
        window.addTitleWidget(b);
    }

    auto* content = new VMainContent;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    auto* accounts = new VDockWidget(QStringLiteral("账户列表"), content);  // as the main window makes them
    auto* accountPanel = new VPanel;
    auto* tree = new QTableView(accountPanel);
    auto* model = new QStandardItemModel(0, 3, tree);
    model->setHorizontalHeaderLabels({QStringLiteral("账号"), QStringLiteral("名称"), QStringLiteral("类型")});
    // Two sample rows so the table's header and cells show in the shot.
    model->appendRow({new QStandardItem("8001"), new QStandardItem(QStringLiteral("张三")), new QStandardItem(QStringLiteral("主账户"))});
    model->appendRow({new QStandardItem("8002"), new QStandardItem(QStringLiteral("李四")), new QStandardItem(QStringLiteral("子账户"))});
    tree->setModel(model);
    tree->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(accountPanel))->addWidget(tree);
    accounts->setWidget(accountPanel);
    content->addDockWidget(Qt::LeftDockWidgetArea, accounts);

    auto* messages = new VDockWidget(QStringLiteral("风险消息"), content);
    auto* messagePanel = new VPanel;
    (new QVBoxLayout(messagePanel))->addWidget(new QLabel(QStringLiteral("风控用户强平：账号 8001，合约 rb2105")));
    messages->setWidget(messagePanel);
    content->addDockWidget(Qt::RightDockWidgetArea, messages);

    window.resize(900, 520);
    window.move(20, 20);
    shoot(&window, "mwidget_main_window");

    // A floating dock is a window of its own, so it is sized, placed and shot alone.
    messages->setFloating(true);
    messages->resize(320, 160);
    messages->move(300, 300);
    shoot(messages, "dock_floating");
}

// Shoots, in one form dialog, VEdit fields with and without a caption, including text long enough
// to reach the caption, and VInfoBar with icon and title and with text only; then shoots a VView
// with all three window buttons.
void fields() {
    MDialog form;
    form.setWindowTitle(QStringLiteral("选项"));
    auto* layout = new QFormLayout(&form);
    auto* minutes = new VEdit;
    minutes->setCaption(QStringLiteral("分钟"));
    minutes->setText(QStringLiteral("15"));
    layout->addRow(QStringLiteral("自动锁屏:"), minutes);
    auto* plain = new VEdit;
    plain->setText(QStringLiteral("没有标题的输入框"));
    layout->addRow(QStringLiteral("普通输入:"), plain);
    auto* longText = new VEdit;
    longText->setCaption(QStringLiteral("分钟"));
    longText->setText(QStringLiteral("很长的文字不会跑到标题下面去很长的文字"));
    layout->addRow(QStringLiteral("长文字:"), longText);

    auto* full = new VInfoBar;
    full->setInfoIcon(QStringLiteral(":/img/img/info/info.png"));
    full->setInfoTitle(QStringLiteral("邮件设置"));
    full->setInfoText(QStringLiteral("设置接收风险消息的邮件服务器和收件人。"));
    layout->addRow(full);
    auto* textOnly = new VInfoBar;
    textOnly->setInfoText(QStringLiteral("只有一行说明文字的信息栏。"));
    layout->addRow(textOnly);
    form.resize(480, 330);
    form.move(40, 40);
    shoot(&form, "vedit_and_vinfobar");

    VView view;
    view.setWindowTitle(QStringLiteral("视图标题"));
    view.setCloseVisible(true);
    view.setMaxVisible(true);
    view.setMinVisible(true);
    view.resize(320, 120);
    shoot(&view, "vview");
}

// The lock screen as the idle lock shows it, in place of the main window.
void lockScreen() {
    QWidget mainWindow;
    mainWindow.show();
    // The lock widget gets a shown parent window, as the idle lock has the main window.
    VLockWidget lock(&mainWindow);
    lock.lock();
    // The user label is found by object name and given a sample user.
    lock.findChild<QLabel*>(QStringLiteral("lb_user"))->setText(QStringLiteral("风控主管"));
    lock.move(40, 40);
    shoot(&lock, "lock_screen");
}

}  // namespace

// Runs every section in order and exits 1 if any shot failed or the style sheet could not be
// loaded.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // A nonzero code from the folder argument check ends the program before anything is shot.
    if (const int code = gallery::takeFolderArgument(argc, argv))
        return code;
    // The style sheet names "../config/logo.png", relative to the programs' folder.
    QDir::setCurrent(QStringLiteral(TOLLEN_TREE_BIN));
    // The resources must be registered before applyStyleSheet opens its ":/" path.
    initTollenResources();
    if (!applyStyleSheet()) {
        std::fprintf(stderr, "style sheet missing from the resources\n");
        return 1;
    }
    dialogs();
    messageBoxes();
    mainWindow();
    fields();
    lockScreen();
    return gallery::failures() == 0 ? 0 : 1;
}
