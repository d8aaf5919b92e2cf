/*
 * Gives the options dialog's pages their shared behaviour. The virtual methods return empty text
 * or false until a page overrides them. loadSettings reads one group into the widgets through the
 * page's fill function, and when the read fails it keeps what the page then shows. storeSettings
 * later compares against that record and writes only what differs, in a single VOptionStore::store
 * call. So a page must call loadSettings before storeSettings for that filtering to apply. The
 * layout helpers leave row 0 of a centred page free for the notice that loadSettings may add.
 */
#include "IOptionPanel.h"

#include "VLocalDb.h"
#include "VOptionStore.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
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

void IOptionPanel::loadSettings(const QString& group, const QStringList& keys,
                                const std::function<void(const QVariantList&)>& fill)
{
    VLocalDb& db = VOptionStore::localDb();
    bool read = false;
    fill(db.getValues(group, keys, &read));
    m_bUnread = !read;
    // Taken after fill has run, so it records what the widgets show. After a successful read it is
    // emptied, and storeSettings then keeps every value.
    m_oDefaults = m_bUnread ? shownSettings() : Settings();
    // The notice is made only on the first failed read; later loads reuse it.
    if (m_pUnread == nullptr && m_bUnread) {
        m_pUnread = new QLabel(this);
        m_pUnread->setObjectName(QStringLiteral("lbUnread"));
        m_pUnread->setWordWrap(true);
        m_pUnread->setAlignment(Qt::AlignCenter);
        // On top, so that it is seen without scrolling however tall the page.
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(m_pUnread, 0, 0, 1, qMax(1, grid->columnCount()));
        else if (auto* box = qobject_cast<QBoxLayout*>(layout()))
            box->insertWidget(0, m_pUnread);
    }
    // With no notice yet, every read so far succeeded and there is nothing to hide.
    if (m_pUnread == nullptr)
        return;
    // Which text is shown depends on whether the database reports the file as busy.
    m_pUnread->setText(db.knownBusy() ? QStringLiteral("设置文件被其他程序占用,本页设置未能读取;确定时只保存本页改动的项")
                                      : QStringLiteral("设置文件无法读取,本页设置未能读取;确定时只保存本页改动的项"));
    // A later successful read hides the notice again.
    m_pUnread->setVisible(m_bUnread);
}

IOptionPanel::Settings IOptionPanel::shownSettings() const
{
    return {};
}

bool IOptionPanel::storeSettings(const QString& group, const Settings& values)
{
    Settings changed;
    // A pair is dropped only when both its key and its value match a shown default. For example,
    // defaults {("port","25")} and values {("port","25"),("host","x")} leave only host to store.
    for (const auto& value : values)
        if (!m_oDefaults.contains(value))
            changed.append(value);
    // When nothing changed, it returns true without opening the store.
    if (changed.isEmpty())
        return true;
    return VOptionStore::store([&](VLocalDb& db) {
        // Stops at the first value that fails to store, and the store call then returns false.
        for (const auto& value : changed)
            if (!db.storeValue(group, value.first, value.second))
                return false;
        return true;
    });
}

QGridLayout* IOptionPanel::centredBlock(int top, int bottom, int sideWidth)
{
    // The outer grid is installed as the page's own layout, so loadSettings finds a grid and spans
    // its notice across all three columns.
    auto* outer = new QGridLayout(this);
    // Row 0 stays empty, and so takes no room, for the notice of loadSettings.
    outer->addItem(new QSpacerItem(20, top, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 1);
    // The content block sits at row 2, column 1, between two expanding side spacers.
    outer->addItem(new QSpacerItem(sideWidth, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0);
    auto* block = new QGridLayout;
    outer->addLayout(block, 2, 1);
    outer->addItem(new QSpacerItem(sideWidth, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    outer->addItem(new QSpacerItem(20, bottom, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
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
