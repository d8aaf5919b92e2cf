#pragma once

#include "VPanel.h"

#include <QSet>
#include <QString>

#include <memory>

class VMainForm;
struct LoginUser;

// The popup under the main window's title-bar icon: who is logged in and
// whether the link is up, the lock and switch-user buttons, and six switches
// that show or hide six panels of the main window. A switch's state is the
// panel's hidden flag in settings group "UserMenu" ("1" hidden, "0" shown).
class VUserMenu final : public VPanel
{
    Q_OBJECT

public:
    explicit VUserMenu(VMainForm* mainForm, QWidget* parent = nullptr);
    ~VUserMenu() override;

    // One switch at the end of the list: its box changes show or hide the
    // target (a widget, through setHidden).
    void addMenuItem(QObject* target, const QString& caption, bool hidden, const QString& key);

public slots:
    void doUpdateUserInfo(const LoginUser& user);

private slots:
    void doClickLock();
    void doClickLogout();

private:
    // Makes the six switches from the settings, or sets them again once a
    // hold on the file has ended; false when the file could not be read.
    bool readSwitches();

    struct Form;
    std::unique_ptr<Form> m_pForm;
    VMainForm* m_pMainForm = nullptr;
    // Switches the user has changed since the start.
    QSet<QString> m_oChosen;
};
