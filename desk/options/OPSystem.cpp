/*
 * Page for the idle lock: a check box and a minutes edit, stored in group "System" under
 * "AutoLock" and "AutoLockTime". loadOption fills both and enables the edit only while the box is
 * checked. doStateChanged marks the page changed whenever the box's state changes. saveOption
 * writes both keys only after such a change, so a minutes edit made without toggling the box is
 * not stored.
 */
#include "OPSystem.h"

#include "VEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRegExpValidator>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString kGroup = QStringLiteral("System");
const QString kAutoLock = QStringLiteral("AutoLock");
const QString kAutoLockTime = QStringLiteral("AutoLockTime");

} // namespace

OPSystem::OPSystem(QWidget* parent) : IOptionPanel(parent)
{
    setObjectName("OPSystem");
    resize(481, 165);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    chbAutoLock = new QCheckBox("N分钟无操作自动锁定系统", this);
    chbAutoLock->setObjectName("chbAutoLock");
    edAutoLock = new VEdit(this);
    edAutoLock->setObjectName("edAutoLock");
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(chbAutoLock);
    horizontalLayout->addWidget(edAutoLock);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addItem(new QSpacerItem(20, 54, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addItem(new QSpacerItem(20, 53, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QMetaObject::connectSlotsByName(this);

    edAutoLock->setCaption("分钟");
    // The idle lock bounds what it counts, so any run of digits is accepted.
    edAutoLock->setValidator(new QRegExpValidator(QRegExp("[0-9]{1,1024}"), this));
    // Connected after construction, so loadOption's setChecked counts as a change only when it
    // flips the box. Loading "on" sets m_bChanged; loading "off" does not.
    connect(chbAutoLock, &QCheckBox::stateChanged, this, &OPSystem::doStateChanged);
}

OPSystem::~OPSystem() = default;

QString OPSystem::title()
{
    return "系统设置";
}

QString OPSystem::description()
{
    return "设置无操作下系统自动锁屏时间、如果不设置或者设置时间为0，不会自动锁屏";
}

bool OPSystem::loadOption()
{
    loadSettings(kGroup, {kAutoLock, kAutoLockTime}, [this](const QVariantList& values) {
        // "1" reads as true and "0" as false; a missing value is false.
        const bool on = values.value(0).toBool();
        chbAutoLock->setChecked(on);
        edAutoLock->setText(values.value(1).toString());
        edAutoLock->setEnabled(on);
    });
    return true;
}

IOptionPanel::Settings OPSystem::shownSettings() const
{
    // Writes "1" or "0", which toBool reads back as the same state. The minutes are stored even
    // while the edit is disabled.
    return {{kAutoLock, chbAutoLock->isChecked() ? "1" : "0"}, {kAutoLockTime, edAutoLock->text()}};
}

bool OPSystem::saveOption()
{
    if (!m_bChanged)
        return true;
    return storeSettings(kGroup, shownSettings());
}

void OPSystem::doStateChanged(int)
{
    edAutoLock->setEnabled(chbAutoLock->isChecked());
    m_bChanged = true;
}
