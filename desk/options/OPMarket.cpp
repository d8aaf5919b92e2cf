/*
 * Builds the market-data login page on the shared text-settings panel: group "Market", 800 by 692,
 * with host, port, broker, user and password fields. The base class's load and save are used
 * unchanged.
 */
#include "OPMarket.h"

OPMarket::OPMarket(QWidget* parent)
    : OPTextSettings(parent, "Market", "OPMarket", QSize(800, 692),
                     {{"label_5", "行情地址", "edHost", "Host"},
                      {"label_4", "端口", "edPort", "Port"},
                      {"line_2"},
                      {"label_3", "经纪公司", "edBroker", "Broker"},
                      {"line"},
                      {"label", "登录用户", "edUser", "User"},
                      {"label_2", "密码", "edPassword", "Password"}})
{
}

OPMarket::~OPMarket() = default;

QString OPMarket::title()
{
    return "行情设置";
}

QString OPMarket::description()
{
    return "设置行情链接信息，不设置或设置错误将不会实时更新数据";
}
