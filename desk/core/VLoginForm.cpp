#include "VLoginForm.h"

#include "MLogMgr.h"
#include "OPEmail.h"
#include "OPLog.h"
#include "OPMarket.h"
#include "OPRemind.h"
#include "OPRiskNet.h"
#include "VCommonOption.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

VLoginForm::VLoginForm(QWidget* parent) : MDialog(parent)
{
    setObjectName("loginForm");
    setWindowTitle("Tollen");
    resize(420, 260);
    setMinVisible(false);
    setMaxVisible(false);
    setCloseVisible(false);

    auto* setup = new QToolButton(this);
    setup->setObjectName("btnSetup");
    setup->setIcon(QIcon(":/img/img/win/win_setting"));
    setup->setToolTip("系统设置");
    setup->setAutoRaise(true);
    setup->setFixedSize(titleHeight() - 4, titleHeight() - 4);
    setup->setIconSize(setup->size());
    addTitleWidget(setup);
    connect(setup, &QToolButton::clicked, this, &VLoginForm::doBtnSetupClicked);

    m_pMessage = new QLabel(this);
    m_pMessage->setObjectName("lbMsg");
    m_pMessage->setAlignment(Qt::AlignCenter);

    m_pLoginArea = new QWidget(this);
    m_pLoginArea->setObjectName("loginArea");
    auto* grid = new QGridLayout(m_pLoginArea);
    m_pUser = new QLineEdit(m_pLoginArea);
    m_pUser->setObjectName("leUser");
    m_pUser->setPlaceholderText("请输入用户名");
    m_pPassword = new QLineEdit(m_pLoginArea);
    m_pPassword->setObjectName("lePwd");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setPlaceholderText("请输入密码");
    auto* login = new QPushButton("登录", m_pLoginArea);
    login->setObjectName("btnLogin");
    login->setDefault(true);
    auto* exit = new QPushButton("退出", m_pLoginArea);
    exit->setObjectName("btnExit");
    grid->addWidget(new QLabel("用户代码", m_pLoginArea), 0, 0);
    grid->addWidget(m_pUser, 0, 1);
    grid->addWidget(new QLabel("登录密码", m_pLoginArea), 1, 0);
    grid->addWidget(m_pPassword, 1, 1);
    grid->addWidget(login, 2, 0);
    grid->addWidget(exit, 2, 1);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 100);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_pMessage);
    layout->addWidget(m_pLoginArea);
    layout->addWidget(m_pProgress);
    layout->addStretch();

    m_pLoginArea->hide();
    m_pProgress->hide();
    connect(login, &QPushButton::clicked, this, &VLoginForm::doLoginClicked);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void VLoginForm::setStartupState()
{
    m_pMessage->setText("风控系统启动...");
    show();
    QCoreApplication::processEvents();
}

void VLoginForm::setIdleState()
{
    m_pMessage->clear();
    setCloseVisible(true);
    showState(true, false);
    m_pUser->setFocus();
}

void VLoginForm::setBusyState()
{
    setCloseVisible(false);
    showState(false, true);
}

void VLoginForm::showState(bool inputVisible, bool progressVisible)
{
    m_pLoginArea->setVisible(inputVisible);
    m_pProgress->setVisible(progressVisible);
    show();
    repaint();
    QCoreApplication::processEvents();
}

void VLoginForm::doLoginClicked()
{
    if (m_pUser->text().isEmpty()) {
        m_pMessage->setText("用户名不能为空");
        return;
    }
    setBusyState();
    m_pProgress->setValue(10);
    emit onLogin(m_pUser->text(), m_pPassword->text(), 0);
}

void VLoginForm::doBtnSetupClicked()
{
    // The pages end with the dialog; only the list is ours to drop.
    const QList<IOptionPanel*> panels = {new OPRiskNet(this), new OPMarket(this), new OPEmail(this),
                                         new OPLog(this), new OPRemind(this)};
    VCommonOption::execOptions(this, "System", panels);
}

void VLoginForm::doLoginCompleted(int code, const QString& message)
{
    if (code == 0) {
        accept();
        return;
    }
    setIdleState();
    m_pMessage->setText(QString("登录失败:%1").arg(message));
}

void VLoginForm::doShowProgressMsg(int percent, const QString& message)
{
    m_pProgress->setValue(percent);
    m_pMessage->setText(message);
}

VLoginForm::~VLoginForm()
{
    // Stand-ins say when they go, so that the release order shows in the log.
    MLOG_INFO("VLoginForm released");
}
