#include "ColumnFit.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPair>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

void fit(QTableView* table, const QHash<int, QString>& samples)
{
    QHeaderView* header = table->horizontalHeader();
    // The text margins of the item delegates, and the grid line.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 1;
    const QFontMetrics metrics(table->font());
    for (int section = 0; section < header->count(); ++section) {
        int needed = header->sectionSizeHint(section);
        // The texts of the rows in view (ids, names), as the column draws
        // them; the samples cover what a delegate draws otherwise.
        if (!samples.contains(section) && !header->isSectionHidden(section))
            needed = std::max(needed, static_cast<QAbstractItemView*>(table)->sizeHintForColumn(section));
        const auto sample = samples.constFind(section);
        if (sample != samples.constEnd())
            needed = std::max(needed, metrics.horizontalAdvance(*sample) + margins);
        if (header->sectionSize(section) < needed)
            header->resizeSection(section, needed);
    }
}

// Fits the columns again after the table's or its header's font changed (the
// font-size menu); the changes of one style sheet come as one fit. A style
// change that leaves the fonts as they were (the table's first show, a new
// parent) fits nothing, so widths restored from a state file stand.
class FontWatch final : public QObject
{
public:
    FontWatch(QTableView* table, const QHash<int, QString>& samples)
        : QObject(table), m_pTable(table), m_oSamples(samples), m_oFonts(fontsOf(table))
    {
        table->installEventFilter(this);
        table->horizontalHeader()->installEventFilter(this);
        m_oTimer.setSingleShot(true);
        m_oTimer.setInterval(0);
        QObject::connect(&m_oTimer, &QTimer::timeout, this, [this] {
            if (m_pTable == nullptr || fontsOf(m_pTable) == m_oFonts)
                return;
            m_oFonts = fontsOf(m_pTable);
            fit(m_pTable, m_oSamples);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_oTimer.start();
        return QObject::eventFilter(watched, event);
    }

private:
    // The fonts the cells and the titles are drawn in.
    static QPair<QFont, QFont> fontsOf(const QTableView* table)
    {
        return {table->font(), table->horizontalHeader()->font()};
    }

    QPointer<QTableView> m_pTable;
    const QHash<int, QString> m_oSamples;
    QPair<QFont, QFont> m_oFonts;
    QTimer m_oTimer;
};

} // namespace

void keepColumnsFitting(QTableView* table, const QHash<int, QString>& samples)
{
    // In the style's fonts already, which the first show would otherwise
    // bring as a change of font.
    table->ensurePolished();
    fit(table, samples);
    new FontWatch(table, samples);
}
