/*
 * Implements one user-menu row: a hand-built Form lays out an icon, a caption and a check box, and
 * the box drives both a signal and the "UserMenu" entry in the local database. A user change that
 * another program's write hold blocks waits in m_sKept; storeKept retries it on writesBusyEnded.
 */
#include "VMenuItem.h"

#include "VConfig.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

struct VMenuItem::Form
{
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lb_menu_ico = nullptr;
    QLabel* lb_caption = nullptr;
    QCheckBox* cb_choice = nullptr;

    void setupUi(QWidget* item)
    {
        if (item->objectName().isEmpty())
            item->setObjectName(QStringLiteral("VMenuItem"));
        item->resize(557, 171);
        horizontalLayout = new QHBoxLayout(item);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 9, 0);
        lb_menu_ico = new QLabel(item);
        lb_menu_ico->setObjectName(QStringLiteral("lb_menu_ico"));
        horizontalLayout->addWidget(lb_menu_ico);
        lb_caption = new QLabel(item);
        lb_caption->setObjectName(QStringLiteral("lb_caption"));
        horizontalLayout->addWidget(lb_caption);
        horizontalLayout->addItem(new QSpacerItem(513, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        cb_choice = new QCheckBox(item);
        cb_choice->setObjectName(QStringLiteral("cb_choice"));
        horizontalLayout->addWidget(cb_choice);
        item->setWindowTitle(QStringLiteral("Form"));
        // Ties on_cb_choice_stateChanged to the check box through the object name "cb_choice";
        // renaming either breaks the link without a compile error.
        QMetaObject::connectSlotsByName(item);
    }
};

VMenuItem::VMenuItem(QWidget* parent) : QWidget(parent), m_pForm(std::make_unique<Form>())
{
    m_pForm->setupUi(this);
}

VMenuItem::~VMenuItem() = default;

void VMenuItem::setText(const QString& text)
{
    m_pForm->lb_caption->setText(text);
}

QString VMenuItem::text() const
{
    return m_pForm->lb_caption->text();
}

void VMenuItem::setKey(const QString& key)
{
    m_sKey = key;
}

void VMenuItem::setChecked(bool hidden)
{
    // setChecked on the box emits stateChanged synchronously, so the slot runs while this flag is
    // still true and queues nothing for retry.
    m_bSetting = true;
    m_pForm->cb_choice->setChecked(!hidden);
    m_bSetting = false;
}

void VMenuItem::on_cb_choice_stateChanged(int state)
{
    const bool checked = m_pForm->cb_choice->isChecked();
    // A partially checked state emits nothing; the database write below still runs.
    if (state == Qt::Unchecked || state == Qt::Checked)
        emit choiceChang(!checked);
    if (g_pConfig.isNull())
        return;
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    const QString hidden = checked ? QStringLiteral("0") : QStringLiteral("1");
    bool stored = false;
    if (auto session = db.session())
        stored = db.setValue(QStringLiteral("UserMenu"), m_sKey, hidden);
    // Only the user's own choice is kept: what setChecked is given came from
    // the file (or stands for it while the file cannot be read).
    if (stored || !db.writesBusy()) {
        // A value that was stored, or that failed while no hold was in place, drops any older kept
        // choice rather than retrying it later.
        m_sKept.clear();
        return;
    }
    if (m_bSetting)
        return;
    // Connected only once, when nothing is kept yet; a later choice just replaces m_sKept, so the
    // last one is what storeKept writes.
    if (m_sKept.isNull())
        connect(&db, &VSQLConfig::writesBusyEnded, this, &VMenuItem::storeKept, Qt::UniqueConnection);
    m_sKept = hidden;
}

bool VMenuItem::storeKept()
{
    if (m_sKept.isNull())
        return true;
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    bool stored = false;
    if (auto session = db.session())
        stored = db.setValue(QStringLiteral("UserMenu"), m_sKey, m_sKept);
    if (!stored && db.writesBusy())
        return false;   // held again: the next end stores it
    m_sKept.clear();
    // Once nothing is kept the retry connection goes, so later hold ends no longer call in.
    disconnect(&db, &VSQLConfig::writesBusyEnded, this, &VMenuItem::storeKept);
    return true;
}
