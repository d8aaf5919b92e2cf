#include "VMainForm.h"

#include <QLabel>
#include <QVBoxLayout>

VMainForm::VMainForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("VMainForm");
    resize(1024, 680);
    m_pMessage = new QLabel(this);
    m_pMessage->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pMessage);
}

void VMainForm::loadSysData() {}

void VMainForm::doShowErrMsg(const QString& message)
{
    m_pMessage->setText(message);
}

void VMainForm::doShowInfoMsg(const QString& message)
{
    m_pMessage->setText(message);
}
