/*
 * Option page for the reminder policy, kept in group "RiskRemind" under key "Type". Each of the
 * six radio buttons stands for one value, and its index in m_oChoices is the value stored.
 * loadOption checks the button whose index equals the stored integer. shownSettings returns the
 * index of the first checked button as a string, and saveOption passes that to storeSettings.
 */
#include "OPRemind.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kGroup = QStringLiteral("RiskRemind");
const QString kKey = QStringLiteral("Type");

} // namespace

OPRemind::OPRemind(QWidget* parent) : IOptionPanel(parent)
{
    setObjectName("OPRemind");
    resize(482, 297);
    auto* column = new QVBoxLayout;
    centredBlock(40, 40, 160)->addLayout(column, 0, 0);
    const char* const names[] = {"radio_btn_float_textvoice", "radio_btn_float_voice", "radio_btn_float",
                                 "radio_btn_textvoice", "radio_btn_voice", "radio_btn_close"};
    const char* const texts[] = {"悬浮球 + 语音播报", "悬浮球 + 语音提醒", "仅悬浮球",
                                 "仅语音播报", "仅语音提醒", "关闭提醒"};
    // Children of one parent: the buttons exclude each other.
    for (size_t i = 0; i < m_oChoices.size(); ++i) {
        m_oChoices[i] = new QRadioButton(QString::fromUtf8(texts[i]), this);
        m_oChoices[i]->setObjectName(names[i]);
        column->addWidget(m_oChoices[i]);
    }
    // Until loadOption runs, the page shows policy 0, the same value that shownSettings falls back
    // to.
    m_oChoices[0]->setChecked(true);
    QMetaObject::connectSlotsByName(this);
}

OPRemind::~OPRemind() = default;

QString OPRemind::title()
{
    return "风控提醒";
}

QString OPRemind::description()
{
    return "设置风控消息的的提醒方式，语音播报为TTS语音朗读风控信息，语音提醒为播放指定的mp3语音文件，悬浮球提醒为界面前端闪烁圆形的球";
}

bool OPRemind::loadOption()
{
    loadSettings(kGroup, {kKey}, [this](const QVariantList& values) {
        // A missing or non-numeric value converts to 0, so it selects the first button rather than
        // leaving the choice unchanged.
        const int policy = values.value(0).toInt();
        // A value outside 0 to 5 leaves the checked button as it was.
        for (size_t i = 0; i < m_oChoices.size(); ++i)
            m_oChoices[i]->setChecked(int(i) == policy);
    });
    return true;
}

IOptionPanel::Settings OPRemind::shownSettings() const
{
    // If no button is checked, the page reports "0".
    int policy = 0;
    for (size_t i = 0; i < m_oChoices.size(); ++i) {
        if (m_oChoices[i]->isChecked()) {
            policy = int(i);
            break;
        }
    }
    return {{kKey, QString::number(policy)}};
}

bool OPRemind::saveOption()
{
    return storeSettings(kGroup, shownSettings());
}
