/*
 * Builds the user popup in code and keeps it in step with the session and the settings. The
 * constructor lays out the widgets through Form, wires the lock and logout buttons, and has
 * readSwitches run through VSettingsReread. The first call of readSwitches creates the six
 * switches with addMenuItem; any later call only re-checks the switches the user has not touched,
 * which are tracked in m_oChosen. Each switch drives its panel's setHidden through choiceChang,
 * and login-user changes from the session refresh the name and online labels.
 */
#include "VUserMenu.h"

#include "LoginUser.h"
#include "VAccountView.h"
#include "VBZRisk.h"
#include "VBanOpenView.h"
#include "VConfig.h"
#include "VDispatcher.h"
#include "VInvPstView.h"
#include "VLocalDb.h"
#include "VLockWidget.h"
#include "VLoginForm.h"
#include "VMainForm.h"
#include "VMenuItem.h"
#include "VMsgView.h"
#include "VSettingsReread.h"
#include "VSettlementView.h"
#include "VTdAcctView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Settings group under which readSwitches looks up the six keys.
const char* const kGroup = "UserMenu";
} // namespace

// Creates every widget with the menu as parent, so Qt's parent ownership deletes them; these
// pointers only give the menu access to its children.
struct VUserMenu::Form
{
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lb_user = nullptr;
    QLabel* lb_state = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QToolButton* btn_lock = nullptr;
    QToolButton* btn_logout = nullptr;
    QFrame* line = nullptr;
    QListWidget* list_menu = nullptr;

    void setupUi(QWidget* menu)
    {
        if (menu->objectName().isEmpty())
            menu->setObjectName(QStringLiteral("VUserMenu"));
        menu->resize(267, 356);
        menu->setStyleSheet(QString());
        verticalLayout = new QVBoxLayout(menu);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        lb_user = new QLabel(menu);
        lb_user->setObjectName(QStringLiteral("lb_user"));
        horizontalLayout->addWidget(lb_user);
        lb_state = new QLabel(menu);
        lb_state->setObjectName(QStringLiteral("lb_state"));
        horizontalLayout->addWidget(lb_state);
        // The spacer after the two labels keeps them at the left edge of the first row.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        // Here the spacer comes first, which pushes the lock and logout buttons to the right edge.
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btn_lock = new QToolButton(menu);
        btn_lock->setObjectName(QStringLiteral("btn_lock"));
        horizontalLayout_2->addWidget(btn_lock);
        btn_logout = new QToolButton(menu);
        btn_logout->setObjectName(QStringLiteral("btn_logout"));
        horizontalLayout_2->addWidget(btn_logout);
        verticalLayout->addLayout(horizontalLayout_2);

        line = new QFrame(menu);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(line);

        list_menu = new QListWidget(menu);
        list_menu->setObjectName(QStringLiteral("list_menu"));
        verticalLayout->addWidget(list_menu);

        menu->setWindowTitle(QStringLiteral("Form"));
    }
};

VUserMenu::VUserMenu(VMainForm* mainForm, QWidget* parent)
    : VPanel(parent), m_pForm(std::make_unique<Form>()), m_pMainForm(mainForm)
{
    // setupUi must run before the connections below, because they read the button pointers it
    // fills.
    m_pForm->setupUi(this);
    connect(m_pForm->btn_lock, SIGNAL(clicked()), this, SLOT(doClickLock()));
    connect(m_pForm->btn_logout, SIGNAL(clicked()), this, SLOT(doClickLogout()));
    QMetaObject::connectSlotsByName(this);

    // As a Qt::Popup the menu closes by itself when the user clicks outside it.
    setWindowFlags(Qt::Popup);
    m_pForm->btn_lock->setToolTip(QStringLiteral("锁定屏幕"));
    m_pForm->btn_logout->setToolTip(QStringLiteral("切换用户"));

    VSettingsReread::readNow(this, [this] { return readSwitches(); });

    // Connected only when the dispatcher and its session exist at construction; otherwise the
    // labels are never updated through this signal.
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->bzRisk() != nullptr)
        connect(dispatcher->bzRisk(), &VBZRisk::onChangeLoginUser, this, &VUserMenu::doUpdateUserInfo);
}

VUserMenu::~VUserMenu() = default;

bool VUserMenu::readSwitches()
{
    // One use of the settings file for all six; a missing row reads as
    // shown.
    const QStringList keys = {"ShowAccount", "ShowSett", "ShowMsg", "ShowInvPst", "ShowBanOpen", "ShowTdAcct"};
    QVariantList values;
    bool read = true;
    // Without a config object, values stays empty and read stays true, so every switch reads as
    // shown and the call reports success.
    if (!g_pConfig.isNull())
        values = g_pConfig->m_pLocalDb->getValues(kGroup, keys, &read);
    // Maps a key to its position in keys and reads that value: "ShowMsg" takes values[2], and an
    // index past the end yields an invalid QVariant, whose toBool is false.
    const auto hidden = [&](const QString& key) { return values.value(keys.indexOf(key)).toBool(); };

    // findChildren searches recursively, so it finds the switch widgets wherever the list has
    // placed them; a non-empty result means an earlier call already built the switches.
    const QList<VMenuItem*> made = m_pForm->list_menu->findChildren<VMenuItem*>();
    if (!made.isEmpty()) {
        // Read again after a hold on the file: a switch the user set meanwhile stays as set.
        if (read)
            for (VMenuItem* item : made)
                if (!m_oChosen.contains(item->key()))
                    item->setChecked(hidden(item->key()));
        return read;
    }
    // The switches are added in this order, which is the list's display order and differs from the
    // order of keys.
    addMenuItem(m_pMainForm->accountView(), QStringLiteral("显示子账号"), hidden("ShowAccount"), "ShowAccount");
    addMenuItem(m_pMainForm->settlementView(), QStringLiteral("显示昨日结存"), hidden("ShowSett"), "ShowSett");
    addMenuItem(m_pMainForm->tdAcctView(), QStringLiteral("显示资金信息"), hidden("ShowTdAcct"), "ShowTdAcct");
    addMenuItem(m_pMainForm->msgView(), QStringLiteral("显示风控消息"), hidden("ShowMsg"), "ShowMsg");
    addMenuItem(m_pMainForm->invPstView(), QStringLiteral("显示持仓消息"), hidden("ShowInvPst"), "ShowInvPst");
    addMenuItem(m_pMainForm->banOpenView(), QStringLiteral("显示禁止开仓账号"), hidden("ShowBanOpen"), "ShowBanOpen");
    return read;
}

void VUserMenu::addMenuItem(QObject* target, const QString& caption, bool hidden, const QString& key)
{
    // The switch is shown in its own list row through setItemWidget; its key ties it to the
    // settings row and to m_oChosen.
    auto* item = new VMenuItem(m_pForm->list_menu);
    item->setText(caption);
    item->setKey(key);
    auto* row = new QListWidgetItem(m_pForm->list_menu);
    m_pForm->list_menu->addItem(row);
    m_pForm->list_menu->setItemWidget(row, item);
    // A string-based connection, so the target needs only a setHidden(bool) slot, as every QWidget
    // has.
    connect(item, SIGNAL(choiceChang(bool)), target, SLOT(setHidden(bool)));
    // A hidden panel keeps its room: without it the dock's largest size
    // falls to its title bar, which squeezes its whole column, and showing
    // the panel again does not give the neighbours their sizes back.
    if (auto* panel = qobject_cast<QWidget*>(target)) {
        QSizePolicy policy = panel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(policy);
    }
    item->setChecked(hidden);
    // A box that starts unchecked signals nothing: the panel is hidden here,
    // so that it comes back as the user left it.
    if (hidden)
        if (auto* panel = qobject_cast<QWidget*>(target))
            panel->setHidden(true);
    // Connected only after the initial setChecked, so the state loaded from settings is not
    // recorded in m_oChosen as a user choice.
    connect(item, &VMenuItem::choiceChang, this, [this, key] { m_oChosen.insert(key); });
}

void VUserMenu::doUpdateUserInfo(const LoginUser& user)
{
    // Every change of login user first empties the account view, and only then do the labels show
    // the new user.
    m_pMainForm->accountView()->clearAccounts();
    m_pForm->lb_user->setText(user.user);
    if (user.online) {
        m_pForm->lb_state->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0);"));
        m_pForm->lb_state->setText(QStringLiteral("在线"));
    } else {
        m_pForm->lb_state->setStyleSheet(QStringLiteral("background-color: rgb(185, 185, 185);"));
        m_pForm->lb_state->setText(QStringLiteral("离线"));
    }
}

void VUserMenu::doClickLock()
{
    // The popup gives way to the window the button opens.
    hide();
    VDispatcher* dispatcher = VDispatcher::instance();
    // Registered only after the first login.
    if (dispatcher != nullptr && dispatcher->lockWidget() != nullptr)
        dispatcher->lockWidget()->lock();
}

void VUserMenu::doClickLogout()
{
    hide();
    VDispatcher* dispatcher = VDispatcher::instance();
    VLoginForm* login = dispatcher != nullptr ? dispatcher->loginForm() : nullptr;
    if (login == nullptr)
        return;
    login->setIdleState();
    login->setCloseVisible(true);
    // A window of its own: it must not come up behind the main window.
    login->raise();
    login->activateWindow();
    // A nonzero result from the login dialog keeps the main window and clears its accounts for the
    // next user; zero closes the main window.
    if (login->exec() != 0)
        m_pMainForm->accountView()->clearAccounts();
    else
        m_pMainForm->close();
}
