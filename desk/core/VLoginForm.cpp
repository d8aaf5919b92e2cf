/*
 * Builds the login dialog from its background image and moves it through three states: Startup
 * shows only a message, Input shows the user and password fields with the two option boxes, and
 * Busy shows the progress bar. A login click checks both fields, switches to Busy and emits
 * onLogin with login type 1 when m_pType is checked, else 0. doLoginCompleted then either saves
 * the login and accepts, or shows the failure and returns to Input. m_bAwaitingLogin ties the two
 * together, so a result the dialog did not ask for is ignored. Saved logins come from
 * g_pUserConfig and refill the password and type as the user name changes.
 */
#include "VLoginForm.h"

#include "DeskBuild.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "OPEmail.h"
#include "OPLog.h"
#include "OPMarket.h"
#include "OPRemind.h"
#include "OPRiskNet.h"
#include "VCommonOption.h"
#include "VEdit.h"
#include "VPanel.h"
#include "VUserConfig.h"

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
// A relative path, resolved against the current folder, which main sets to the program's folder.
const char* const kBackground = "../config/login_bg.png";
// The size of the background the program ships, should it be missing.
const QSize kDefaultSize(560, 320);

// Every label is made here, so no text is ever parsed as rich text. A null name leaves the object
// name unset.
QLabel* plainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    if (name != nullptr)
        label->setObjectName(QString::fromLatin1(name));
    // Messages may carry a server's text: never rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* iconLabel(QWidget* parent, const char* name, const char* pixmap, const QString& tip)
{
    QLabel* label = plainLabel(parent, name);
    label->setPixmap(QPixmap(QString::fromLatin1(pixmap)));
    label->setToolTip(tip);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}
} // namespace

VLoginForm::VLoginForm(QWidget* parent) : MDialog(parent)
{
    const QPixmap background(QString::fromLatin1(kBackground));
    // A missing image is only logged, and the window falls back to kDefaultSize. With the image
    // present, its alpha mask, when it has one, cuts the window's shape.
    if (background.isNull()) {
        MLOG_ERROR(QStringLiteral("读取登录背景图片失败:%1").arg(QString::fromLatin1(kBackground)));
        resize(kDefaultSize);
    } else {
        resize(background.size());
        const QBitmap shape = background.mask();
        if (!shape.isNull())
            setMask(shape);
    }
    // w and h are read after the resize, so every position below scales with the image. At 560 by
    // 320, for example, the login area sits at x 160, y 128.
    const int w = width();
    const int h = height();

    setObjectName(QStringLiteral("loginForm"));
    setWindowTitle(QStringLiteral("Tollen"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setResizable(false);
    setMinVisible(false);
    setMaxVisible(false);
    winIconButton()->setVisible(false);

    m_pSetup = new QToolButton(this);
    m_pSetup->setObjectName(QStringLiteral("btnSetup"));
    m_pSetup->setIcon(QIcon(QStringLiteral(":/img/img/win/win_setting")));
    m_pSetup->setToolTip(QStringLiteral("系统设置"));
    m_pSetup->setAutoRaise(true);
    // The button is 4 px smaller than the title bar's height, and its icon fills it.
    m_pSetup->setFixedSize(titleHeight() - 4, titleHeight() - 4);
    m_pSetup->setIconSize(m_pSetup->size());
    addTitleWidget(m_pSetup);
    connect(m_pSetup, &QToolButton::clicked, this, &VLoginForm::doBtnSetupClicked);

    m_pMsg = plainLabel(this, "lbMsg");
    m_pLoginArea = new VPanel(this);
    m_pLoginArea->setObjectName(QStringLiteral("loginArea"));
    m_pLoginArea->setGeometry((w - 240) / 2, 2 * h / 5, 240, 114);
    m_pLoginArea->hide();

    m_pGrid = new QGridLayout(m_pLoginArea);
    m_pGrid->setObjectName(QStringLiteral("loginHLayout"));
    m_pGrid->setHorizontalSpacing(6);
    m_pGrid->setVerticalSpacing(12);
    m_pGrid->setContentsMargins(32, 8, 32, 8);

    m_pPwdIcon = iconLabel(m_pLoginArea, "lbPwd", ":/img/img/login/login_pwd", QStringLiteral("登录密码"));
    m_pPwd = new VEdit(m_pLoginArea);
    m_pPwd->setObjectName(QStringLiteral("lePwd"));
    m_pPwd->setEchoMode(QLineEdit::Password);
    m_pPwd->setPlaceholderText(QStringLiteral("请输入密码"));
    m_pUserIcon = iconLabel(m_pLoginArea, "lbUser", ":/img/img/login/login_user", QStringLiteral("用户代码"));
    m_pUser = new QComboBox(m_pLoginArea);
    m_pUser->setObjectName(QStringLiteral("leUser"));
    m_pUser->setEditable(true);
    // The list holds the saved logins only; typing adds nothing to it.
    m_pUser->setInsertPolicy(QComboBox::NoInsert);
    m_pUser->lineEdit()->setPlaceholderText(QStringLiteral("请输入用户名"));

    m_pVersion = plainLabel(this, nullptr);
    m_pLogo = plainLabel(this, "lb_win_icon");
    m_pTitle = plainLabel(this, "lb_win_title");

    m_pType = new QCheckBox(QStringLiteral("期货账号"), this);
    m_pType->setObjectName(QStringLiteral("ckType"));
    m_pType->setToolTip(QStringLiteral("以期货账号登录"));
    m_pMind = new QCheckBox(QStringLiteral("记住密码"), this);
    m_pMind->setObjectName(QStringLiteral("ckMind"));
    m_pMind->setToolTip(QStringLiteral("记住当前账号及密码"));
    // The boxes stand 40 px left of the login area's edge, level with its first two rows. At 560
    // by 320 that puts them at x 120, y 138 and y 174.
    const int boxX = (w - 240) / 2 - 40;
    m_pType->move(boxX, 2 * h / 5 + 10);
    m_pMind->move(boxX, 2 * h / 5 + 46);
    // Both boxes start checked, take no focus so Tab goes straight from user to password, and stay
    // hidden until showState(Input).
    for (QCheckBox* box : {m_pType, m_pMind}) {
        box->setChecked(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->hide();
    }

    m_pLogin = new QPushButton(QIcon(QStringLiteral(":/img/img/login/login")), QStringLiteral("登录"), m_pLoginArea);
    m_pLogin->setObjectName(QStringLiteral("btnLogin"));
    m_pLogin->setAutoFillBackground(true);
    // Return in the fields logs in.
    m_pLogin->setDefault(true);
    m_pExit = new QPushButton(QIcon(QStringLiteral(":/img/img/login/logout")), QStringLiteral("退出"), m_pLoginArea);
    m_pExit->setObjectName(QStringLiteral("btnExit"));
    // Not auto-default, so Return never triggers exit.
    m_pExit->setAutoDefault(false);

    m_pGrid->addWidget(m_pUserIcon, 0, 0);
    m_pGrid->addWidget(m_pUser, 0, 1, 1, 2);
    m_pGrid->addWidget(m_pPwdIcon, 1, 0);
    m_pGrid->addWidget(m_pPwd, 1, 1, 1, 2);
    m_pGrid->addWidget(m_pLogin, 2, 1);
    m_pGrid->addWidget(m_pExit, 2, 2);

    // The message line sits at four fifths of the height, y 256 for a height of 320.
    m_pMsg->setGeometry(1, 4 * h / 5, w - 2, 20);
    m_pMsg->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 100);
    // The bar spans two thirds of the width, centred, 39 px above the message: at width 560 it is
    // 373 wide at x 93, y 217.
    m_pProgress->setGeometry((w - 2 * w / 3) / 2, m_pMsg->y() - 39, 2 * w / 3, 15);
    m_pProgress->hide();

    setTabOrder(m_pUser, m_pPwd);

    // The saved login follows the user's name, from the first saved one on.
    connect(m_pUser->lineEdit(), &QLineEdit::textChanged, this, &VLoginForm::doTextChanged);
    // Saved logins: main has made the program's folder the current one.
    QStringList users;
    // Without a user config, both the list and the completer start empty.
    if (!g_pUserConfig.isNull()) {
        g_pUserConfig->loadData(QDir::currentPath());
        users = g_pUserConfig->users();
    }
    m_pUser->addItems(users);
    // The completer is parented to the combo box, so it goes when the combo does.
    m_pUser->setCompleter(new QCompleter(users, m_pUser));

    m_pVersion->setText(QStringLiteral("当前版本:%1").arg(QString::fromLatin1(kDeskBuild)));
    // Its width is what is left of the window right of x 438, less 4 px, and never negative: 118
    // px at width 560.
    m_pVersion->setGeometry(438, 282, qMax(w - 438 - 4, 0), 20);
    m_pLogo->setGeometry(50, 28, 100, 50);
    m_pTitle->setText(VUserConfig().winTitle());
    // The title always keeps at least 100 px, even in a window narrower than the layout assumes.
    m_pTitle->setGeometry(160, 28, qMax(w - 160 - 20, 100), 50);

    connect(m_pLogin, &QPushButton::clicked, this, &VLoginForm::doBtnLoginClicked);
    connect(m_pExit, &QPushButton::clicked, this, &VLoginForm::doBtnExitClicked);

    // The frame's title buttons took their style while this was still being
    // built as a plain dialog; styled again, the style sheet's rules for the
    // login dialog's see-through title bar reach them too.
    for (QToolButton* button : findChildren<QToolButton*>(QString(), Qt::FindChildrenRecursively))
        if (button->parentWidget()->objectName() == QLatin1String("sysTitle")) {
            // Unpolish then polish makes the style recompute the button's rules from the sheet.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
}

VLoginForm::~VLoginForm()
{
    // The release order shows in the log.
    MLOG_INFO("VLoginForm released");
}

// Paints nothing itself and does not call the base class's painting.
void VLoginForm::paintEvent(QPaintEvent*) {}

void VLoginForm::setStartupState()
{
    // During startup both the close and setup buttons are hidden, so the window can be neither
    // closed nor configured. processEvents shows the text at once.
    m_nState = Startup;
    m_pMsg->setText(QStringLiteral("风控系统启动..."));
    setCloseVisible(false);
    m_pSetup->setVisible(false);
    show();
    QCoreApplication::processEvents();
}

void VLoginForm::setIdleState()
{
    showState(Input);
}

void VLoginForm::setBusyState()
{
    showState(Busy);
}

void VLoginForm::showState(State state)
{
    // Input clears the message and hides the progress bar. Busy keeps the message and shows the
    // bar. Every other widget follows the one input flag.
    m_nState = state;
    const bool input = state == Input;
    if (input) {
        m_pProgress->hide();
        m_pMsg->clear();
    }
    m_pLoginArea->setVisible(input);
    m_pType->setVisible(input);
    m_pMind->setVisible(input);
    m_pProgress->setVisible(!input);
    m_pSetup->setVisible(input);
    setCloseVisible(input);
    // Title widgets take their place only while shown.
    m_oFrame.layoutTitleBar();
    show();
    if (input)
        m_pUser->setFocus();
    // The window is painted and pending events run at once, so the change shows even when the
    // caller keeps the GUI thread busy right after.
    repaint();
    QCoreApplication::processEvents();
}

void VLoginForm::doShowProgressMsg(int percent, const QString& message)
{
    m_pMsg->setText(message);
    // A percent of 0 or less leaves the bar where it is and changes only the text.
    if (percent > 0)
        m_pProgress->setValue(percent);
    QCoreApplication::processEvents();
}

void VLoginForm::doBtnLoginClicked()
{
    const QString user = m_pUser->currentText();
    const QString password = m_pPwd->text();
    // An empty field shows an error and leaves the dialog in Input without sending anything.
    if (user.isEmpty()) {
        MMsgDlg::error(QStringLiteral("用户名不能为空"), false, 0);
        return;
    }
    if (password.isEmpty()) {
        MMsgDlg::error(QStringLiteral("密码不能为空"), false, 0);
        return;
    }
    setBusyState();
    m_pProgress->setValue(10);
    // The flag is set before onLogin goes out, so doLoginCompleted takes the next result as this
    // login's.
    m_bAwaitingLogin = true;
    emit onLogin(user, password, m_pType->isChecked() ? 1 : 0);
}

void VLoginForm::doLoginCompleted(int code, const QString& message)
{
    // Results are ignored unless the dialog asked for one, because successful logins made by the
    // program itself, such as re-logins, are reported too.
    if (!m_bAwaitingLogin) {
        MLOG_INFO(QStringLiteral("登录对话框未发起登录,忽略登录结果 code=%1").arg(code));
        return;
    }
    m_bAwaitingLogin = false;
    if (code == 0) {
        // The remember box is handed to save along with the password; what is kept is left to
        // save.
        if (!g_pUserConfig.isNull())
            g_pUserConfig->save(m_pUser->currentText(), m_pPwd->text(), m_pType->isChecked() ? 1 : 0,
                                m_pMind->isChecked());
        accept();
        return;
    }
    MMsgDlg::information(QStringLiteral("登录失败:%1").arg(message), false, 0);
    // Back to Input, with the typed user and password left in place for another try.
    setIdleState();
}

void VLoginForm::doTextChanged(QString text)
{
    // Clearing the name keeps the current password and type untouched.
    if (text.isEmpty())
        return;
    const HistoryUser saved = g_pUserConfig.isNull() ? HistoryUser() : g_pUserConfig->historyUser(text);
    m_pPwd->setText(saved.password);
    // The box ends up checked for a saved type 1 or for a name with no saved login (empty user); a
    // saved type 0 unchecks it.
    m_pType->setChecked(saved.loginType == 1 || saved.user.isEmpty());
}

void VLoginForm::doBtnSetupClicked()
{
    // The pages end with the dialog; only the list is ours to drop.
    const QList<IOptionPanel*> panels = {new OPRiskNet(this), new OPMarket(this), new OPEmail(this),
                                         new OPLog(this), new OPRemind(this)};
    // The five pages are handed over under the title "System"; the local list goes when this
    // method returns.
    VCommonOption::execOptions(this, QStringLiteral("System"), panels);
}

void VLoginForm::doBtnMinClicked()
{
    showMinimized();
}

void VLoginForm::doBtnExitClicked()
{
    // Closes with a rejected result, as opposed to accept after a successful login.
    reject();
}
