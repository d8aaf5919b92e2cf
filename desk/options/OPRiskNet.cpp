/*
 * Page for the default risk-server address. It shows the current address read-only and lists the
 * known addresses from the user configuration, which holds them as one '|'-separated string. The
 * button writes the chosen address at once through g_pUserConfig->setIpport. loadOption and
 * saveOption only report success, so OK, Cancel and reloading never touch this page's fields.
 */
#include "OPRiskNet.h"

#include "MMsgDlg.h"
#include "VUserConfig.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

OPRiskNet::OPRiskNet(QWidget* parent) : IOptionPanel(parent)
{
    setObjectName("OPRiskNet");
    resize(596, 379);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(6);
    auto* label = new QLabel("当前连接", this);
    label->setObjectName("label");
    ld_default_net = new QLineEdit(this);
    ld_default_net->setObjectName("ld_default_net");
    ld_default_net->setReadOnly(true);
    horizontalLayout->addWidget(label);
    horizontalLayout->addWidget(ld_default_net);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setSpacing(6);
    auto* label_2 = new QLabel("可用链接", this);
    label_2->setObjectName("label_2");
    cb_nets = new QComboBox(this);
    cb_nets->setObjectName("cb_nets");
    cb_nets->setEditable(false);
    auto* btn_set_default = new QPushButton("设为默认", this);
    btn_set_default->setObjectName("btn_set_default");
    horizontalLayout_2->addWidget(label_2);
    horizontalLayout_2->addWidget(cb_nets);
    horizontalLayout_2->addWidget(btn_set_default);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addWidget(horizontalLine("line"));
    verticalLayout->addLayout(horizontalLayout_2);
    // Links btn_set_default to on_btn_set_default_clicked through the object name set above;
    // renaming either side silently breaks the button.
    QMetaObject::connectSlotsByName(this);

    ld_default_net->setText(g_pUserConfig->ipport());
    // SkipEmptyParts turns "a||b|" into the two items a and b. An empty list leaves the combo
    // empty, so its current text is empty and the button does nothing.
    cb_nets->addItems(g_pUserConfig->ipports().split('|', Qt::SkipEmptyParts));
}

OPRiskNet::~OPRiskNet() = default;

QString OPRiskNet::title()
{
    return "连接设置";
}

QString OPRiskNet::description()
{
    return "设置默认连接风控服务器的地址，当选择框中没有时，请自行到配置文件下添加";
}

// The fields are filled only in the constructor, so a reload does not refresh them.
bool OPRiskNet::loadOption()
{
    return true;
}

bool OPRiskNet::saveOption()
{
    return true;
}

void OPRiskNet::on_btn_set_default_clicked()
{
    const QString address = cb_nets->currentText();
    // An empty choice, or the address already shown, causes no write.
    if (address.isEmpty() || address == ld_default_net->text())
        return;
    // The field shows what the file holds: a save that failed leaves it.
    QString failure;
    if (!g_pUserConfig->setIpport(address, &failure)) {
        MMsgDlg::error(QStringLiteral("保存默认连接失败:%1").arg(failure), false, 0);
        return;
    }
    ld_default_net->setText(address);
}
