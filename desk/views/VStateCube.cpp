#include "VStateCube.h"

#include "MLogMgr.h"

#include <QHBoxLayout>
#include <QLabel>

VStateCube::VStateCube(QWidget* parent) : QWidget(parent)
{
    setObjectName("VStateCube");
    m_pRisk = new QLabel(this);
    m_pMarket = new QLabel(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("风控:", this));
    layout->addWidget(m_pRisk);
    layout->addWidget(new QLabel("行情:", this));
    layout->addWidget(m_pMarket);
}

void VStateCube::showInfo(int kind, const QString& text)
{
    (kind == 0 ? m_pRisk : m_pMarket)->setText(text);
}

VStateCube::~VStateCube()
{
    // Stand-ins say when they go, so that the release order shows in the log.
    MLOG_INFO("VStateCube released");
}
