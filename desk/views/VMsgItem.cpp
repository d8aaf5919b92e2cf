/*
 * Builds one message row, a plain-text label beside a read button, and blinks the label's
 * background after setText by letting the timer restyle it on each tick. Pressing the button stops
 * the blink, clears the style, disables itself and schedules the row's own deletion.
 */
#include "VMsgItem.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {
const int kBlinkMilliseconds = 100;
const int kBlinkTicks = 3;
} // namespace

VMsgItem::VMsgItem(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);
    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLabel = new QLabel(this);
    // Server texts are never markup.
    m_pLabel->setTextFormat(Qt::PlainText);
    m_pReadButton = new QToolButton(this);
    m_pLayout->addWidget(m_pLabel);
    m_pLayout->addWidget(m_pReadButton);
    m_pTimer = new QTimer(this);
    connect(m_pReadButton, SIGNAL(clicked()), this, SLOT(onClickBtn()));
    connect(m_pTimer, SIGNAL(timeout()), this, SLOT(onTimer()));
}

VMsgItem::~VMsgItem() = default;

void VMsgItem::setText(const QString& text)
{
    m_pLabel->setText(text);
    m_pTimer->start(kBlinkMilliseconds);
}

QString VMsgItem::text() const
{
    return m_pLabel->text();
}

// From a count of zero the ticks give light, dark, light, and the third tick stops the timer,
// leaving the light background.
void VMsgItem::onTimer()
{
    ++m_nTicks;
    const char* style = m_nTicks % 2 == 0 ? kDarkStyle : kLightStyle;
    m_pLabel->setStyleSheet(QString::fromLatin1(style));
    qDebug() << style;
    if (m_nTicks == kBlinkTicks)
        m_pTimer->stop();
}

void VMsgItem::onClickBtn()
{
    m_pTimer->stop();
    m_pReadButton->setEnabled(false);
    m_pLabel->setStyleSheet(QString());
    deleteLater();
}
