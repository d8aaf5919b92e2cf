#include "OPEmail.h"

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
