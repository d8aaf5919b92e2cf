/*
 * Lock dialog that watches for idle time and hides the main window behind a password prompt.
 * readSettings loads AutoLock and AutoLockTime (in minutes) from the local database.
 * startIdleTimer then runs a 100 ms tick that counts idle ticks until the lock time is reached.
 * lock() shows this dialog, closes the main window and sets m_bLocked. unlock() reverses that once
 * the typed password matches the one kept by the current login's VBZRisk. While locked, ticks are
 * ignored and reject() does not close the dialog.
 */
#include "VLockWidget.h"

#include "MMsgDlg.h"
#include "VBZRisk.h"
#include "VConfig.h"
#include "VDispatcher.h"
#include "VSettingsReread.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>
#include <limits>

namespace {

constexpr int kTickMs = 100;
// Minutes are turned into milliseconds for comparison with elapsed ticks.
constexpr qint64 kMsPerMinute = 60000;
// Upper bound of the lock time in ms, so that the int result cannot overflow.
constexpr int kLongestLockTime = std::numeric_limits<int>::max();

// A row of the form: the widgets centred between two expanding spacers.
QHBoxLayout* centredRow(QVBoxLayout* column, const char* name, std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout();
    row->setObjectName(QLatin1String(name));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);
    return row;
}

// The facade of the current login, or null before it exists and after release.
VBZRisk* bzRisk() {
    // Goes through instance(), which answers null after release() and on other threads.
    VDispatcher* dispatcher = VDispatcher::instance();
    return dispatcher != nullptr ? dispatcher->bzRisk() : nullptr;
}

} // namespace

// The form: lock picture, user name, password field and unlock button, each
// row centred between spacers.
struct VLockWidget::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* lb_lock = nullptr;
    QLabel* lb_user = nullptr;
    QLineEdit* ld_input_pwd = nullptr;
    QPushButton* btn_unlock = nullptr;

    // Builds the widget tree in code. The object names allow connectSlotsByName to bind
    // on_btn_unlock_clicked to the button.
    void setupUi(QDialog* dialog) {
        dialog->setObjectName(QStringLiteral("VLockWidget"));
        dialog->resize(430, 333);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->addItem(new QSpacerItem(20, 177, QSizePolicy::Minimum, QSizePolicy::Expanding));

        lb_lock = new QLabel(dialog);
        lb_lock->setObjectName(QStringLiteral("lb_lock"));
        horizontalLayout_3 = centredRow(verticalLayout, "horizontalLayout_3", {lb_lock});

        lb_user = new QLabel(dialog);
        lb_user->setObjectName(QStringLiteral("lb_user"));
        horizontalLayout = centredRow(verticalLayout, "horizontalLayout", {lb_user});

        ld_input_pwd = new QLineEdit(dialog);
        ld_input_pwd->setObjectName(QStringLiteral("ld_input_pwd"));
        ld_input_pwd->setEchoMode(QLineEdit::Password);
        btn_unlock = new QPushButton(dialog);
        btn_unlock->setObjectName(QStringLiteral("btn_unlock"));
        horizontalLayout_2 = centredRow(verticalLayout, "horizontalLayout_2", {ld_input_pwd, btn_unlock});

        verticalLayout->addItem(new QSpacerItem(20, 176, QSizePolicy::Minimum, QSizePolicy::Expanding));

        dialog->setWindowTitle(QCoreApplication::translate("VLockWidget", "锁屏"));
        ld_input_pwd->setPlaceholderText(QCoreApplication::translate("VLockWidget", "请输入密码"));
        btn_unlock->setText(QCoreApplication::translate("VLockWidget", "解锁"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

VLockWidget::VLockWidget(QWidget* mainWindow, QWidget* parent)
    : MDialog(parent), m_pForm(std::make_unique<Form>()), m_pIdleTimer(new QTimer(this)),
      m_pMainWindow(mainWindow) {
    m_pForm->setupUi(this);
    m_pForm->btn_unlock->setIcon(QIcon(QStringLiteral(":/img/img/lock/key.png")));
    m_pForm->lb_lock->setPixmap(QPixmap(QStringLiteral(":/img/img/lock/lock.png")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setResizable(false);
    setMaxVisible(false);
    setMinVisible(false);
    connect(m_pIdleTimer, &QTimer::timeout, this, &VLockWidget::onTimer);
    // The settings are read at once through VSettingsReread, and readSettings reports with false
    // when the file could not be read.
    VSettingsReread::readNow(this, [this] { return readSettings(); });
}

VLockWidget::~VLockWidget() = default;

// Converts the setting to ms. For example, "5" gives 300000. Zero, negative and non-numeric values
// give 0, which means never lock. Above 35791 minutes (INT_MAX / 60000) the value is capped at
// INT_MAX.
int VLockWidget::lockTimeFromMinutes(const QVariant& minutes) {
    bool ok = false;
    const qint64 value = minutes.toLongLong(&ok);
    if (!ok) {
        // Digits beyond 64 bits still ask for a very long wait, not for none.
        static const QRegularExpression digits(QStringLiteral("^\\s*\\+?[0-9]+\\s*$"));
        return digits.match(minutes.toString()).hasMatch() ? kLongestLockTime : 0;
    }
    if (value <= 0)
        return 0;
    if (value > kLongestLockTime / kMsPerMinute)
        return kLongestLockTime;
    return static_cast<int>(value * kMsPerMinute);
}

bool VLockWidget::readSettings() {
    // With no config object there is nothing to read, and the defaults stay in place.
    if (g_pConfig.isNull())
        return true;
    bool read = false;
    const QVariantList values = g_pConfig->m_pLocalDb->getValues(
        QStringLiteral("System"), {QStringLiteral("AutoLock"), QStringLiteral("AutoLockTime")}, &read);
    // On a failed read the current settings are kept unchanged.
    if (!read)
        return false;
    m_bAutoLock = values.at(0).toBool();
    m_nAutoLockTime = lockTimeFromMinutes(values.at(1));
    // Read again once a hold on the file ended: the watch asked for meanwhile starts now.
    if (m_bIdleWatch)
        startIdleTimer();
    return true;
}

void VLockWidget::startIdleTimer() {
    // The wish to watch is recorded even when auto-lock is off or has no time. A later
    // readSettings can then start the timer.
    m_bIdleWatch = true;
    if (m_bAutoLock && m_nAutoLockTime > 0)
        m_pIdleTimer->start(kTickMs);
}

void VLockWidget::stopIdleTimer() {
    m_bIdleWatch = false;
    m_pIdleTimer->stop();
}

void VLockWidget::resetIdle() { m_nIdleTicks = 0; }

// Counts elapsed time in ticks. For example, a 5 minute lock time is reached after 3000 ticks of
// 100 ms. The product is taken in 64 bits so that a large count cannot overflow.
void VLockWidget::onTimer() {
    if (m_bLocked)
        return;
    ++m_nIdleTicks;
    if (static_cast<qint64>(m_nIdleTicks) * kTickMs < m_nAutoLockTime)
        return;
    lock();
}

// The timer keeps ticking while locked. onTimer returns early until unlock.
void VLockWidget::lock() {
    VBZRisk* risk = bzRisk();
    m_pForm->lb_user->setText(risk != nullptr ? risk->loginUser().user : QString());
    m_pForm->ld_input_pwd->clear();
    // Shown before the main window goes, so that a window stays up throughout.
    show();
    if (m_pMainWindow != nullptr)
        m_pMainWindow->close();
    m_bLocked = true;
}

void VLockWidget::unlock() {
    // The count starts again, so the next lock needs a full idle period.
    m_nIdleTicks = 0;
    if (m_pMainWindow != nullptr)
        m_pMainWindow->show();
    m_bLocked = false;
    // The typed password is not kept while the program runs unlocked.
    m_pForm->ld_input_pwd->clear();
    close();
}

void VLockWidget::on_btn_unlock_clicked() {
    // Compared with what the login keeps; no copy of it stays here.
    VBZRisk* risk = bzRisk();
    // With no login facade, no password can match, and the dialog stays locked.
    if (risk != nullptr && m_pForm->ld_input_pwd->text() == risk->loginUser().password) {
        unlock();
        return;
    }
    MMsgDlg::information(QCoreApplication::translate("VLockWidget", "输入的密码与登录的用户不匹配"), false, 0);
}

// While locked, Escape and the close request leave the dialog up. Only a matching password ends
// the lock.
void VLockWidget::reject() {
    if (!m_bLocked)
        MDialog::reject();
}
