/*
 * Builds a small dialog in code for adding a connection, or for editing one when mode is 1. It
 * lays out a column of labels beside a column of inputs, with OK and Cancel buttons below.
 * connectSlotsByName ties the buttons to the on_… slots. On OK, the dialog checks the required
 * fields and hands all five values to the OPNetConnect page, through receiveModifyValue in mode 1
 * and receiveAddValue otherwise. Only after that does it accept.
 */
#include "OPAction.h"

#include "MMsgDlg.h"
#include "OPNetConnect.h"
#include "VEdit.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSpacerItem>
#include <QVBoxLayout>

// The page must outlive the dialog, because on_btn_sure_clicked calls it. The field arguments are
// used only in mode 1.
OPAction::OPAction(QWidget* parent, OPNetConnect* page, int mode, const QString& name, const QString& address,
                   const QString& port, const QString& status, const QString& remark)
    : MDialog(parent), m_nMode(mode), m_pPage(page)
{
    setObjectName("OPAction");
    resize(213, 246);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    auto* verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName("verticalLayout_2");
    auto* verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setObjectName("verticalLayout_3");

    struct LabelRow { const char* name; const char* text; bool small; };
    // Label i pairs with input i in the other column, so this order must match the order the
    // inputs are added. The address and port labels use a 10-point font.
    const LabelRow labels[] = {{"lb_name", "连接名称", false}, {"lb_addr", "连接地址", true},
                                {"lb_port", "连接端口", true}, {"lb_stat", "启用状态", false},
                                {"lb_remark", "备注", false}};
    for (const LabelRow& row : labels) {
        auto* label = new QLabel(QString::fromUtf8(row.text), this);
        label->setObjectName(row.name);
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (row.small) {
            QFont font = label->font();
            font.setPointSize(10);
            label->setFont(font);
        }
        verticalLayout_2->addWidget(label);
    }
    // Each edit has a fixed 130x20 size, which keeps the input column at one width.
    const auto edit = [this](const char* objectName) {
        auto* e = new VEdit(this);
        e->setObjectName(objectName);
        e->setFixedSize(130, 20);
        return e;
    };
    ed_connname = edit("ed_connname");
    ed_address = edit("ed_address");
    ed_port = edit("ed_port");
    cb_status = new QComboBox(this);
    cb_status->setObjectName("cb_status");
    // Index 0 means disabled and index 1 means enabled. on_btn_sure_clicked sends the index as the
    // status string, so the item order is part of the data.
    cb_status->addItems({"停用连接", "启用连接"});
    ed_remark = edit("ed_remark");
    // The inputs are added in the same order as the labels.
    for (QWidget* input : {static_cast<QWidget*>(ed_connname), static_cast<QWidget*>(ed_address),
                           static_cast<QWidget*>(ed_port), static_cast<QWidget*>(cb_status),
                           static_cast<QWidget*>(ed_remark)})
        verticalLayout_3->addWidget(input);
    horizontalLayout_2->addLayout(verticalLayout_2);
    horizontalLayout_2->addLayout(verticalLayout_3);

    auto* label_4 = new QLabel(this);
    label_4->setObjectName("label_4");
    auto* line = new QFrame(this);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->addItem(new QSpacerItem(58, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* btn_sure = new QPushButton("确定 ", this);
    btn_sure->setObjectName("btn_sure");
    btn_sure->setFixedHeight(26);
    auto* btn_cancel = new QPushButton("取消", this);
    btn_cancel->setObjectName("btn_cancel");
    btn_cancel->setFixedHeight(26);
    horizontalLayout->addWidget(btn_sure);
    horizontalLayout->addWidget(btn_cancel);

    verticalLayout->addLayout(horizontalLayout_2);
    verticalLayout->addWidget(label_4);
    verticalLayout->addWidget(line);
    verticalLayout->addLayout(horizontalLayout);
    // Binds on_btn_sure_clicked and on_btn_cancel_clicked through the object names btn_sure and
    // btn_cancel. It must run after those names are set, and renaming a button breaks the link.
    QMetaObject::connectSlotsByName(this);

    setWindowTitle("添加");
    setResizable(false);
    setMinVisible(false);
    setMaxVisible(false);
    // The address accepts 1 to 64 letters, digits or dots. The port accepts 1 to 9 digits.
    ed_address->setValidator(new QRegExpValidator(QRegExp("[a-zA-Z0-9.]{1,64}"), this));
    ed_port->setValidator(new QRegExpValidator(QRegExp("[0-9]{1,9}"), this));
    // In add mode the title stays as set above and the fields start empty.
    if (m_nMode == 1) {
        setWindowTitle("修改");
        ed_connname->setText(name);
        ed_address->setText(address);
        ed_port->setText(port);
        // Shown as the list draws it: only "0" is a disabled row.
        cb_status->setCurrentIndex(status == QLatin1String("0") ? 0 : 1);
        ed_remark->setText(remark);
    }
}

OPAction::~OPAction() = default;

void OPAction::on_btn_cancel_clicked()
{
    reject();
}

void OPAction::on_btn_sure_clicked()
{
    const QString name = ed_connname->text();
    const QString address = ed_address->text();
    const QString port = ed_port->text();
    const QString remark = ed_remark->text();
    // The status is sent as "0" or "1", the same mapping the constructor uses to read it back.
    const QString status = QString::number(cb_status->currentIndex());
    // The first empty field, in the order name, address, port, picks the warning. For example, a
    // name "a" with an empty address gives the address message. The remark may be empty.
    const char* missing = name.isEmpty()      ? "连接名不能为空"
                          : address.isEmpty() ? "连接地址不能为空"
                          : port.isEmpty()    ? "连接端口不能为空"
                                              : nullptr;
    if (missing != nullptr) {
        MMsgDlg::warning(QString::fromUtf8(missing), false, 0);
        // Returning before accept keeps the dialog open so the user can fill the field.
        return;
    }
    if (m_nMode == 1)
        m_pPage->receiveModifyValue(name, address, port, status, remark);
    else
        m_pPage->receiveAddValue(name, address, port, status, remark);
    // Accepts only after the page has received the values.
    accept();
}
