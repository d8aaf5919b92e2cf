#include "VMainForm.h"

#include "MLogMgr.h"

#include <QLabel>
#include <QVBoxLayout>

VMainForm::VMainForm(QWidget* parent) : MWidget(parent)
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

VMainForm::~VMainForm()
{
    // Stand-ins say when they go, so that the release order shows in the log.
    MLOG_INFO("VMainForm released");
}
