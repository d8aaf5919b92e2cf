#include "VMainForm.h"

#include "MLogMgr.h"
#include "VAccountView.h"
#include "VDispatcher.h"
#include "VDockWidget.h"
#include "VMainContent.h"
#include "VStateCube.h"

#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

VMainForm::VMainForm(QWidget* parent) : MWidget(parent)
{
    setObjectName("VMainForm");
    resize(1024, 680);
    m_pContent = new VMainContent;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pContent);

    m_pMessage = new QLabel(m_pContent);
    m_pMessage->setTextFormat(Qt::PlainText);
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pContent->setCentralWidget(m_pMessage);

    auto* dock = new VDockWidget(QStringLiteral("期货账号"), m_pContent);
    dock->setObjectName(QStringLiteral("dockAccount_obj"));
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    dock->setContentsMargins(0, 0, 0, 0);
    m_pAccountView = new VAccountView(m_pContent);
    dock->setWidget(m_pAccountView);
    m_pContent->addDockWidget(Qt::LeftDockWidgetArea, dock);

    VDispatcher* dispatcher = VDispatcher::instance();
    m_pStateCube = dispatcher != nullptr ? dispatcher->stateCube() : nullptr;
    if (!m_pStateCube.isNull()) {
        setStatusBarVisible(true);
        statusBar()->addWidget(m_pStateCube);
    }
}

void VMainForm::loadSysData() {}

void VMainForm::addAccount(const QString&) {}

void VMainForm::removeAccount(const QString&) {}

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
    // Main deletes the display itself.
    if (!m_pStateCube.isNull()) {
        statusBar()->removeWidget(m_pStateCube);
        m_pStateCube->setParent(nullptr);
    }
    // Stand-ins say when they go, so that the release order shows in the log.
    MLOG_INFO("VMainForm released");
}
