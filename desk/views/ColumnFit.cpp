#include "ColumnFit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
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

// Fits the columns again after the table's or its header's font changed; the
// changes of one style sheet come as one fit.
class FontWatch final : public QObject
{
public:
    FontWatch(QTableView* table, const QHash<int, QString>& samples)
        : QObject(table), m_pTable(table), m_oSamples(samples)
    {
        table->installEventFilter(this);
        table->horizontalHeader()->installEventFilter(this);
        m_oTimer.setSingleShot(true);
        m_oTimer.setInterval(0);
        QObject::connect(&m_oTimer, &QTimer::timeout, this, [this] {
            if (m_pTable != nullptr)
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
    QPointer<QTableView> m_pTable;
    const QHash<int, QString> m_oSamples;
    QTimer m_oTimer;
};

} // namespace

void keepColumnsFitting(QTableView* table, const QHash<int, QString>& samples)
{
    fit(table, samples);
    new FontWatch(table, samples);
}
