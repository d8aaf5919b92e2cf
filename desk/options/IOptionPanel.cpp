#include "IOptionPanel.h"

#include "VLocalDb.h"
#include "VOptionStore.h"

#include <QGridLayout>
#include <QSpacerItem>

IOptionPanel::IOptionPanel(QWidget* parent) : QFrame(parent) {}

IOptionPanel::~IOptionPanel() = default;

QString IOptionPanel::title()
{
    return QString();
}

QString IOptionPanel::description()
{
    return QString();
}

bool IOptionPanel::loadOption()
{
    return false;
}

bool IOptionPanel::saveOption()
{
    return false;
}

bool IOptionPanel::storeSettings(const QString& group, const Settings& values)
{
    return VOptionStore::store([&](VLocalDb& db) {
        for (const auto& value : values)
            if (!db.storeValue(group, value.first, value.second))
                return false;
        return true;
    });
}

QGridLayout* IOptionPanel::centredBlock(int top, int bottom, int sideWidth)
{
    auto* outer = new QGridLayout(this);
    outer->addItem(new QSpacerItem(20, top, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    outer->addItem(new QSpacerItem(sideWidth, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    auto* block = new QGridLayout;
    outer->addLayout(block, 1, 1);
    outer->addItem(new QSpacerItem(sideWidth, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    outer->addItem(new QSpacerItem(20, bottom, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    return block;
}

QFrame* IOptionPanel::horizontalLine(const QString& name)
{
    auto* line = new QFrame(this);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
