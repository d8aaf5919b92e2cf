/*
 * Turns the one-character codes a cell holds into Chinese words at paint time, leaving the model's
 * data unchanged. Each code table is a function-local static; VCodeDelegate keeps a reference to
 * one table and an alignment, and its drawDisplay looks the cell text up and draws the words. Each
 * subclass only picks its table and alignment, and its static words() gives the same lookup to
 * callers that have no delegate. VBanOpenTimeDelegate stands apart: it formats a millisecond count
 * as a date.
 */
#include "VItemDelegates.h"

#include <QDateTime>

namespace {
// Built on the first call and kept until the program ends, so the reference a VCodeDelegate stores
// to it stays valid for the delegate's whole life.
const QHash<QString, QString>& directions()
{
    static const QHash<QString, QString> table = {{"0", "买"}, {"1", "卖"}};
    return table;
}

const QHash<QString, QString>& offsets()
{
    static const QHash<QString, QString> table = {{"0", "开仓"}, {"1", "平仓"}, {"2", "强平"},    {"3", "平今"},
                                                  {"4", "平昨"}, {"5", "强减"}, {"6", "本地强平"}};
    return table;
}

const QHash<QString, QString>& statuses()
{
    // Keys are matched whole and case-sensitively: "a" gives "未知", while "A" or "a " falls back to
    // "未定义".
    static const QHash<QString, QString> table = {
        {"0", "全部成交"},         {"1", "部分成交还在队列中"}, {"2", "部分成交不在队列中"},
        {"3", "未成交还在队列中"}, {"4", "未成交不在队列中"},   {"5", "撤单"},
        {"a", "未知"},             {"b", "尚未触发"},           {"c", "已触发"}};
    return table;
}

const QHash<QString, QString>& banTypes()
{
    static const QHash<QString, QString> table = {{"0", "服务器禁止"}, {"1", "客户端禁止"}};
    return table;
}

const QHash<QString, QString>& positionDirections()
{
    static const QHash<QString, QString> table = {{"1", "净"}, {"2", "多头"}, {"3", "空头"}};
    return table;
}

const QHash<QString, QString>& hedgeFlags()
{
    static const QHash<QString, QString> table = {{"1", "投机"}, {"2", "套利"}, {"3", "套保"}};
    return table;
}

const QHash<QString, QString>& positionDates()
{
    static const QHash<QString, QString> table = {{"1", "今日持仓"}, {"2", "历史持仓"}};
    return table;
}

// Vertically centred, as the plain cells beside them are.
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

// The table is held by reference, not copied, so whatever is passed must outlive the delegate; the
// static tables above do.
VCodeDelegate::VCodeDelegate(const QHash<QString, QString>& table, Qt::Alignment alignment, QObject* parent)
    : QItemDelegate(parent), m_oTable(table), m_nAlignment(alignment)
{
}

// An empty code, or one such as "7" in the offsets table, is not a key and yields "未定义".
QString VCodeDelegate::lookUp(const QHash<QString, QString>& table, const QString& code)
{
    return table.value(code, QStringLiteral("未定义"));
}

void VCodeDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                const QString& text) const
{
    // The base class elides what does not fit, so that a long status never
    // runs into the next column; on one line, as a 30 px row has room for
    // one ("部分成交还在队列中" would wrap in two).
    QStyleOptionViewItem shown(option);
    shown.displayAlignment = m_nAlignment;
    shown.features &= ~QStyleOptionViewItem::WrapText;
    QItemDelegate::drawDisplay(painter, shown, rect, lookUp(m_oTable, text));
}

VDirectionDelegate::VDirectionDelegate(QObject* parent) : VCodeDelegate(directions(), kLeft, parent) {}
QString VDirectionDelegate::words(const QString& code) { return lookUp(directions(), code); }

VOffsetDelegate::VOffsetDelegate(QObject* parent) : VCodeDelegate(offsets(), kLeft, parent) {}
QString VOffsetDelegate::words(const QString& code) { return lookUp(offsets(), code); }

VOrderStatusDelegate::VOrderStatusDelegate(QObject* parent) : VCodeDelegate(statuses(), kLeft, parent) {}
QString VOrderStatusDelegate::words(const QString& code) { return lookUp(statuses(), code); }

VBanOpenTypeDelegate::VBanOpenTypeDelegate(QObject* parent) : VCodeDelegate(banTypes(), kCentred, parent) {}
QString VBanOpenTypeDelegate::words(const QString& code) { return lookUp(banTypes(), code); }

VPosiDirectionDelegate::VPosiDirectionDelegate(QObject* parent) : VCodeDelegate(positionDirections(), kLeft, parent) {}
QString VPosiDirectionDelegate::words(const QString& code) { return lookUp(positionDirections(), code); }

VHedgeFlagDelegate::VHedgeFlagDelegate(QObject* parent) : VCodeDelegate(hedgeFlags(), kLeft, parent) {}
QString VHedgeFlagDelegate::words(const QString& code) { return lookUp(hedgeFlags(), code); }

VInstDateDelegate::VInstDateDelegate(QObject* parent) : VCodeDelegate(positionDates(), kLeft, parent) {}
QString VInstDateDelegate::words(const QString& code) { return lookUp(positionDates(), code); }

VBanOpenTimeDelegate::VBanOpenTimeDelegate(QObject* parent) : QItemDelegate(parent) {}

// toLongLong yields 0 for empty or non-numeric text, so such a cell shows the epoch's date; the
// date is taken in local time.
QString VBanOpenTimeDelegate::words(const QString& milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds.toLongLong()).toString("yyyy-MM-dd");
}

void VBanOpenTimeDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                       const QString& text) const
{
    QStyleOptionViewItem shown(option);
    shown.displayAlignment = kCentred;
    QItemDelegate::drawDisplay(painter, shown, rect, words(text));
}
