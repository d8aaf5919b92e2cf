/*
 * Shows each risk message as a new VMsgItem row at the bottom of a scrolling panel and keeps the
 * view scrolled to the newest row. Records from the risk response object are stamped on arrival.
 * When they come from another thread, they are queued to the panel's thread before addMessage
 * formats them, appends the row and checks them for a reminder keyword. Failure notices from the
 * mail list take the same row path without the keyword check. loadSysData sets the reminder's
 * policy from the local settings database.
 */
#include "VMsgView.h"

#include "FieldCopy.h"
#include "VBZRiskRsp.h"
#include "VConfig.h"
#include "VDispatcher.h"
#include "VLocalDb.h"
#include "VMsgItem.h"
#include "VSendEmailList.h"
#include "VSettingsReread.h"

#include <QDateTime>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace {
const char* const kRemindKeywords[] = {"风控用户强平", "风控服务器"};
} // namespace

// Delegates with no sound or speech output, leaving that choice to RiskRemind.
VMsgView::VMsgView(QWidget* parent) : VMsgView(nullptr, nullptr, parent) {}

VMsgView::VMsgView(std::unique_ptr<RemindSound> sound, std::unique_ptr<RemindSpeech> speech, QWidget* parent)
    : VPanel(parent), m_oRemind(std::move(sound), std::move(speech))
{
    setupForm();
    m_pMsgLayout = new QVBoxLayout(m_pMsgPanel);
    m_pMsgLayout->setContentsMargins(0, 0, 0, 0);
    connect(m_pScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VMsgView::doRangeChanged);

    qRegisterMetaType<kuno::risk::RiskInfo>("kuno::risk::RiskInfo");
    // A direct connection runs the lambda on the emitting thread. When that is the panel's own
    // thread the message is added at once; otherwise the lambda's copies of the record and stamp
    // are queued to the panel's thread, where widgets may be built.
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->bzRiskRsp() != nullptr)
        connect(dispatcher->bzRiskRsp(), &VBZRiskRsp::onRecvRiskData, this,
                [this](const kuno::risk::RiskInfo& risk) {
                    // On the callback's thread: the time it arrived, not the
                    // time a busy GUI thread gets to it.
                    const QDateTime received = QDateTime::currentDateTime();
                    if (QThread::currentThread() == thread())
                        addMessage(risk, received);
                    else
                        QMetaObject::invokeMethod(
                            this, [this, risk, received] { addMessage(risk, received); }, Qt::QueuedConnection);
                },
                Qt::DirectConnection);
    // Mail that keeps failing is told here once, where the messages it carries are shown.
    if (VSendEmailList* mail = VSendEmailList::instance())
        connect(mail, &VSendEmailList::keepsFailing, this, [this](const QString& text) {
            appendRow(QDateTime::currentDateTime(), text);
        });
}

VMsgView::~VMsgView() = default;

void VMsgView::setupForm()
{
    if (objectName().isEmpty())
        setObjectName("VMsgView");
    resize(758, 532);
    setWindowTitle("风控消息");
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setObjectName("scrollArea");
    m_pScrollArea->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName("scrollAreaWidgetContents");
    contents->setGeometry(0, 0, 756, 530);
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName("verticalLayout_2");
    auto* widget = new QWidget(contents);
    widget->setObjectName("widget");
    auto* widgetLayout = new QVBoxLayout(widget);
    widgetLayout->setObjectName("verticalLayout_3");
    widgetLayout->setSpacing(0);
    widgetLayout->setContentsMargins(0, 0, 0, 0);
    m_pMsgPanel = new QWidget(widget);
    m_pMsgPanel->setObjectName("msgPanel");
    widgetLayout->addWidget(m_pMsgPanel);
    // Keeps the rows at the top.
    widgetLayout->addItem(new QSpacerItem(20, 225, QSizePolicy::Minimum, QSizePolicy::Expanding));
    contentsLayout->addWidget(widget);
    m_pScrollArea->setWidget(contents);
    layout->addWidget(m_pScrollArea);
    QMetaObject::connectSlotsByName(this);
}

void VMsgView::loadSysData()
{
    VSettingsReread::readNow(this, [this] {
        // Policy falls back to 0 when there is no config or the query returns no values; the
        // lambda hands readNow the read flag that getValues set.
        int policy = 0;
        bool read = true;
        if (!g_pConfig.isNull()) {
            const QVariantList values = g_pConfig->m_pLocalDb->getValues("RiskRemind", {"Type"}, &read);
            if (!values.isEmpty())
                policy = values.first().toInt();
        }
        m_oRemind.setPolicy(policy);
        return read;
    });
}

QList<VMsgItem*> VMsgView::items() const
{
    QList<VMsgItem*> rows;
    // Only entries whose widget is a VMsgItem count; any other entry gives a null cast and is
    // skipped.
    for (int at = 0; at < m_pMsgLayout->count(); ++at)
        if (auto* item = qobject_cast<VMsgItem*>(m_pMsgLayout->itemAt(at)->widget()))
            rows << item;
    return rows;
}

void VMsgView::recvData(const kuno::risk::RiskInfo& risk)
{
    addMessage(risk, QDateTime::currentDateTime());
}

void VMsgView::addMessage(const kuno::risk::RiskInfo& risk, const QDateTime& received)
{
    // Both texts in one arg call: a '%' in a server text stays as it is.
    const QString text = QStringLiteral("%1(%2)").arg(gbkText(risk.Item), gbkText(risk.Details));
    appendRow(received, text);
    // The loop stops at the first keyword found, so a text holding both keywords reminds once.
    for (const char* keyword : kRemindKeywords)
        if (text.contains(QString::fromUtf8(keyword))) {
            m_oRemind.remind(text);
            break;
        }
}

void VMsgView::appendRow(const QDateTime& when, const QString& text)
{
    // Parented to the message panel and added last to its layout, so rows run oldest first from
    // the top.
    auto* item = new VMsgItem(m_pMsgPanel);
    item->setText(QStringLiteral("%1->%2").arg(when.toString("yyyyMMdd hh:mm:ss"), text));
    m_pMsgLayout->addWidget(item);
}

void VMsgView::doRangeChanged(int, int maximum)
{
    // Each added row grows the scroll range; moving to the new maximum keeps the latest row in
    // view.
    m_pScrollArea->verticalScrollBar()->setValue(maximum);
}
