/*
 * Shows three log checkboxes in one centred row and ties them by position to the keys debug, info
 * and error of group "Log". Loading sets each box from its key in that order. Saving writes each
 * box as "1" or "0" through the base class's store.
 */
#include "OPLog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {

const QString kGroup = QStringLiteral("Log");
const QStringList kKeys = {QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("error")};

} // namespace

OPLog::OPLog(QWidget* parent) : IOptionPanel(parent)
{
    setObjectName("OPLog");
    resize(482, 297);
    auto* row = new QHBoxLayout;
    centredBlock(120, 119)->addLayout(row, 0, 0);
    // Indexed in step with m_oSwitches and kKeys, so all four must keep the same order and length.
    const char* const names[] = {"ck_debug", "ck_info", "ck_error"};
    const char* const texts[] = {"Debug", "Info", "Error"};
    for (size_t i = 0; i < m_oSwitches.size(); ++i) {
        m_oSwitches[i] = new QCheckBox(texts[i], this);
        m_oSwitches[i]->setObjectName(names[i]);
        row->addWidget(m_oSwitches[i]);
    }
    QMetaObject::connectSlotsByName(this);
}

OPLog::~OPLog() = default;

QString OPLog::title()
{
    return "日志设置";
}

QString OPLog::description()
{
    return "设置系统日志输出类型";
}

bool OPLog::loadOption()
{
    // On unless empty, "0" or "false" in any case; a missing row is off.
    loadSettings(kGroup, kKeys, [this](const QVariantList& values) {
        for (size_t i = 0; i < m_oSwitches.size(); ++i)
            m_oSwitches[i]->setChecked(values.value(int(i)).toBool());
    });
    return true;
}

IOptionPanel::Settings OPLog::shownSettings() const
{
    Settings values;
    for (size_t i = 0; i < m_oSwitches.size(); ++i)
        values.append({kKeys[int(i)], m_oSwitches[i]->isChecked() ? "1" : "0"});
    return values;
}

bool OPLog::saveOption()
{
    return storeSettings(kGroup, shownSettings());
}
