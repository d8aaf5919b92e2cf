/*
 * Builds the e-mail alert page on the shared text-settings panel over group "Email", with host,
 * port, sender, password and recipient fields. Saving checks the port editor first, and only then
 * passes on to the base save.
 */
#include "OPEmail.h"

#include "MMsgDlg.h"

#include <QLineEdit>

OPEmail::OPEmail(QWidget* parent)
    : OPTextSettings(parent, "Email", "OPEmail", QSize(482, 297),
                     {{"label_5", "邮件地址", "edHost", "Host"},
                      {"label_4", "端口", "edPort", "Port"},
                      {"line"},
                      {"label", "发件邮箱", "edSend", "SendUser"},
                      {"label_2", "密码", "edPassword", "Password"},
                      {"line_2"},
                      {"label_3", "收件邮箱", "edRecv", "RecvUser"}})
{
}

OPEmail::~OPEmail() = default;

QString OPEmail::title()
{
    return "邮件设置";
}

QString OPEmail::description()
{
    return "设置风控消息的收发邮箱、不设置则不发送";
}

bool OPEmail::saveOption()
{
    auto* port = findChild<QLineEdit*>(QStringLiteral("edPort"));
    // An absent or empty port passes. "70000" parses but is above 65535, and "abc" fails toInt;
    // either one warns, focuses the field and stores nothing.
    if (port != nullptr && !port->text().isEmpty()) {
        bool number = false;
        const int value = port->text().toInt(&number);
        if (!number || value < 1 || value > 65535) {
            MMsgDlg::warning(QStringLiteral("邮件端口须为1-65535之间的数字"), false, 0);
            port->setFocus();
            return false;
        }
    }
    return OPTextSettings::saveOption();
}
