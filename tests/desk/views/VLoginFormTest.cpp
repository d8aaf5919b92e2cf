/*
 * Tests the login dialog against a temporary program folder whose saved logins are written in
 * SetUp, driving it only through child widgets found by object name. The fixture makes the
 * folder's "bin" current so the user config reads and writes under "../config", and restores the
 * old directory in TearDown. Tests type into the user box and password field, click the login
 * button, then feed answers through doLoginCompleted. They check the state, the visible widgets,
 * the message boxes, the onLogin signal and what the config stored.
 */
#include "WidgetTestEnv.h"

#include "../BoxAnswers.h"

#include "ImageTones.h"
#include "MFunctions.h"
#include "VLoginForm.h"
#include "VUserConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The program folder "bin" made current, its saved logins in "../config":
// alice remembered as a futures account, bob a risk user saved without his
// password.
class LoginDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir deletes its folder when the fixture ends, so each test starts with only
        // the two logins saved below.
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath("bin");
        QDir(m_root.path()).mkpath("config");
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_root.filePath("bin"));
        // The config is loaded from the new current path, so every save lands in the temporary
        // tree.
        g_pUserConfig->loadData(QDir::currentPath());
        g_pUserConfig->save("alice", "alice-pw", 1, true);
        // Bob is saved last, and the first test expects him listed first.
        g_pUserConfig->save("bob", "bob-pw", 0, false);
        // The form is built after the saves so its user list contains them.
        m_form = std::make_unique<VLoginForm>();
        m_form->setIdleState();
    }
    void TearDown() override
    {
        // The form is destroyed while the temporary folder is still current, and only then is the
        // old directory restored.
        m_form.reset();
        QDir::setCurrent(m_oldCwd);
    }

    template <typename T>
    T* child(const char* name) const
    {
        // ASSERT_* only works in functions returning void, so a missing child is reported by
        // EXPECT with its name, and null is still returned.
        T* found = m_form->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QComboBox* user() const { return child<QComboBox>("leUser"); }
    QLineEdit* password() const { return child<QLineEdit>("lePwd"); }
    QCheckBox* type() const { return child<QCheckBox>("ckType"); }
    QCheckBox* remember() const { return child<QCheckBox>("ckMind"); }
    QString message() const { return child<QLabel>("lbMsg")->text(); }

    // What shows: login area, check boxes, progress bar, set-up button.
    QString visible() const
    {
        // Builds one '1' or '0' per widget in the listed order. For example, "11101" means
        // everything shows except the progress bar. The bar has no name, so the first QProgressBar
        // child is taken.
        QString shown;
        for (QWidget* w : {child<QWidget>("loginArea"), static_cast<QWidget*>(type()),
                           static_cast<QWidget*>(remember()), static_cast<QWidget*>(child<QProgressBar>(nullptr)),
                           static_cast<QWidget*>(child<QToolButton>("btnSetup"))})
            shown += w->isVisible() ? '1' : '0';
        return shown;
    }

    void login(const QString& name, const QString& pw)
    {
        user()->setEditText(name);
        password()->setText(pw);
        child<QPushButton>("btnLogin")->click();
    }

    QTemporaryDir m_root;
    QString m_oldCwd;
    std::unique_ptr<VLoginForm> m_form;
};

} // namespace

TEST_F(LoginDialog, SavedLoginsFillPasswordAndType)
{
    QStringList listed;
    for (int i = 0; i < user()->count(); ++i)
        listed << user()->itemText(i);
    EXPECT_EQ(listed, (QStringList{"bob", "alice"}));

    struct Case
    {
        const char* typed;
        const char* password;
        bool futures;
    };
    // An empty name leaves what the one before filled in.
    const Case cases[] = {{"alice", "alice-pw", true}, {"bob", "", false}, {"", "", false}, {"zed", "", true},
                          {"alice", "alice-pw", true}};
    for (const Case& c : cases) {
        user()->setEditText(c.typed);
        EXPECT_EQ(password()->text(), c.password) << c.typed;
        EXPECT_EQ(type()->isChecked(), c.futures) << c.typed;
    }
    // The remember box stays checked even after bob, whose password was not saved.
    EXPECT_TRUE(remember()->isChecked());
}

TEST_F(LoginDialog, StatesShowTheirWidgets)
{
    // A separate form is used because the fixture's form is already idle.
    VLoginForm fresh;
    fresh.setStartupState();
    EXPECT_EQ(fresh.state(), VLoginForm::Startup);
    EXPECT_EQ(fresh.findChild<QLabel*>("lbMsg")->text(), "风控系统启动...");
    EXPECT_FALSE(fresh.findChild<QWidget*>("loginArea")->isVisible());
    EXPECT_FALSE(fresh.findChild<QToolButton*>("btnSetup")->isVisible());

    EXPECT_EQ(m_form->state(), VLoginForm::Input);
    EXPECT_EQ(visible(), "11101");
    QSignalSpy logins(m_form.get(), &VLoginForm::onLogin);
    // An unsaved name checks the type box: cleared after the name.
    user()->setEditText("carol");
    password()->setText("carol-pw");
    // Typing the unsaved name checked the type box, so it is unchecked here. That is why onLogin
    // carries 0 as its third argument.
    type()->setChecked(false);
    child<QPushButton>("btnLogin")->click();
    EXPECT_EQ(m_form->state(), VLoginForm::Busy);
    // While busy, only the progress bar shows. The click sets the bar to 10.
    EXPECT_EQ(visible(), "00010");
    EXPECT_EQ(child<QProgressBar>(nullptr)->value(), 10);
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins.at(0), (QVariantList{"carol", "carol-pw", 0}));
    m_form->doShowProgressMsg(40, "订阅子账户");
    EXPECT_EQ(message(), "订阅子账户");
    EXPECT_EQ(child<QProgressBar>(nullptr)->value(), 40);
}

TEST_F(LoginDialog, EmptyFieldsAreRefusedBeforeAnythingIsSent)
{
    QSignalSpy logins(m_form.get(), &VLoginForm::onLogin);
    struct Case
    {
        const char* user;
        const char* password;
        const char* box;
    };
    const Case cases[] = {{"", "pw", "用户名不能为空"}, {"alice", "", "密码不能为空"}, {"", "", "用户名不能为空"}};
    for (const Case& c : cases) {
        // Each case must raise exactly one box. The user name is checked first, so two empty
        // fields give the user-name text.
        EXPECT_EQ(answeredBoxes([&] { login(c.user, c.password); }), QStringList{c.box}) << c.user << c.password;
        EXPECT_EQ(m_form->state(), VLoginForm::Input);
    }
    EXPECT_TRUE(logins.isEmpty());
}

TEST_F(LoginDialog, ASuccessSavesTheLoginAndAccepts)
{
    // With remember unchecked the saved password is empty. The login type is 1 because the unsaved
    // name checked the type box.
    remember()->setChecked(false);
    login("carol", "carol-pw");
    m_form->doLoginCompleted(0, QString());
    EXPECT_EQ(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(g_pUserConfig->users().first(), "carol");
    EXPECT_TRUE(g_pUserConfig->historyUser("carol").password.isEmpty());
    EXPECT_EQ(g_pUserConfig->historyUser("carol").loginType, 1);
}

TEST_F(LoginDialog, AFailureShowsTheServersTextAndKeepsTheInput)
{
    login("alice", "wrong");
    const QString text = "<b>用户名或密码错误</b>";
    // The box text is the prefix followed by the server's text unchanged, markup included.
    EXPECT_EQ(answeredBoxes([&] { m_form->doLoginCompleted(3, text); }), QStringList{"登录失败:" + text});
    EXPECT_EQ(m_form->state(), VLoginForm::Input);
    EXPECT_NE(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(user()->currentText(), "alice");
    EXPECT_EQ(password()->text(), "wrong");
}

TEST_F(LoginDialog, ALoginItDidNotAskForIsNotItsToSaveOrAccept)
{
    // The facade logging in again by itself after a reconnect, the dialog
    // idle or hidden: nothing is saved, the dialog does not end.
    user()->setEditText("dave");
    password()->setText("dave-pw");
    // No login was clicked, so this success is ignored: nothing is saved and the dialog is not
    // accepted.
    m_form->doLoginCompleted(0, QString());
    EXPECT_NE(m_form->result(), QDialog::Accepted);
    EXPECT_FALSE(g_pUserConfig->users().contains("dave"));
    // An unasked failure raises no box and leaves the input state as it was.
    EXPECT_TRUE(answeredBoxes([&] { m_form->doLoginCompleted(5, "断开"); }).isEmpty());
    EXPECT_EQ(m_form->state(), VLoginForm::Input);

    // Once answered, the next answer is again not the dialog's.
    login("dave", "dave-pw");
    m_form->doLoginCompleted(0, QString());
    EXPECT_EQ(m_form->result(), QDialog::Accepted);
    m_form->setResult(0);
    // Erin is saved straight into the config. Finding her still first shows the second success did
    // not save dave again.
    g_pUserConfig->save("erin", "", 0, false);
    m_form->doLoginCompleted(0, QString());
    EXPECT_NE(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(g_pUserConfig->users().first(), "erin");
}

// Under the program's style sheet the white title images stand on a dark
// ground: the set-up and close buttons each hold dark and light pixels.
TEST_F(LoginDialog, TitleButtonsShowOnTheSeeThroughTitleBar)
{
    QFile sheet(":/img/style/kuno_tollen_desk.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    // The style sheet is applied to the whole application and cleared at the end, so later tests
    // run without it.
    qApp->setStyleSheet(fromGbk(sheet.readAll()));
    VLoginForm form;
    form.setIdleState();
    for (const char* name : {"btnSetup", "sysQuit"}) {
        auto* button = form.findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        const QImage shot = button->grab().toImage();
        const ImageTones tones = tonesIn(shot, shot.rect());
        EXPECT_GT(tones.light, 0) << name;
        // More than a quarter of each button's pixels must be dark, and at least one must be
        // light.
        EXPECT_GT(tones.dark, shot.width() * shot.height() / 4) << name;
    }
    qApp->setStyleSheet(QString());
}
