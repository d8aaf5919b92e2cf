// The table cells that the panels draw themselves: a label too wide for its
// column stays inside the cell, and every label sits in the middle of the
// row's height like the plain cells beside it.

#include "VAccountNameDelegate.h"
#include "VDoubleDelegate.h"
#include "VInvPstView.h"
#include "VItemDelegates.h"
#include "WidgetTestEnv.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <functional>
#include <memory>

namespace {

struct Ink
{
    bool outside = false;
    int top = -1;
    int bottom = -1;
};

// Paints the cell as a table view does into a white image larger than it and
// finds where ink fell. The cell clips what is drawn, so a label cut off at
// the clip shows as ink in the cell's last columns, which the text margin of
// an elided label leaves blank.
Ink paintCell(QItemDelegate& delegate, const QVariant& value, const QRect& cell,
              QStyleOptionViewItem::ViewItemFeatures features = {})
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), value);
    QImage image(cell.right() + 40, cell.bottom() + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = cell;
        option.state = QStyle::State_Enabled;
        option.showDecorationSelected = true;
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(12);
        option.font = font;
        option.fontMetrics = QFontMetrics(font);
        option.textElideMode = Qt::ElideRight;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.features = features;
        delegate.paint(&painter, option, model.index(0, 0));
    }
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == QColor(Qt::white).rgb())
                continue;
            if (!cell.adjusted(0, 0, -2, 0).contains(x, y))
                ink.outside = true;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
        }
    return ink;
}

TEST(CellDelegatesTest, LabelsStayInsideNarrowCellsAndSitMidRow)
{
    const struct
    {
        const char* name;
        std::function<QItemDelegate*()> make;
        QVariant cell;
    } cases[] = {
        {"position direction", [] { return new VPosiDirectionDelegate; }, "2"},
        {"hedge flag", [] { return new VHedgeFlagDelegate; }, "3"},
        {"position date", [] { return new VInstDateDelegate; }, "2"},
        {"order direction", [] { return new VDirectionDelegate; }, "1"},
        {"order offset", [] { return new VOffsetDelegate; }, "6"},
        {"order status", [] { return new VOrderStatusDelegate; }, "1"},
        {"ban type", [] { return new VBanOpenTypeDelegate; }, "1"},
        {"ban day", [] { return new VBanOpenTimeDelegate; }, "1765411200000"},
        {"money", [] { return new VDoubleDelegate(nullptr, 2); }, 5182179.5},
        {"account name", [] { return new VAccountNameDelegate; }, "80010001"},
    };
    const QRect cell(20, 10, 40, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QItemDelegate> delegate(c.make());
        const Ink ink = paintCell(*delegate, c.cell, cell);
        ASSERT_GE(ink.top, 0) << "nothing drawn";
        EXPECT_FALSE(ink.outside) << "the label was cut or ran out of its cell";
        const double middle = (ink.top + ink.bottom) / 2.0;
        EXPECT_NEAR(middle, cell.center().y(), 3.0) << "ink from row " << ink.top << " to " << ink.bottom;
    }
}

// A table view with word wrap on (its default) asks its delegates to wrap;
// the words of a code stay on one line of a 30 px row all the same.
TEST(CellDelegatesTest, CodeWordsStayOnOneLineWhereTheViewWouldWrap)
{
    const struct
    {
        const char* name;
        std::function<QItemDelegate*()> make;
        QVariant cell;
    } cases[] = {
        {"order status", [] { return new VOrderStatusDelegate; }, "1"},
        {"order status, not queued", [] { return new VOrderStatusDelegate; }, "4"},
        {"ban type", [] { return new VBanOpenTypeDelegate; }, "1"},
    };
    const QRect cell(20, 10, 50, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QItemDelegate> delegate(c.make());
        const Ink ink = paintCell(*delegate, c.cell, cell, QStyleOptionViewItem::WrapText);
        ASSERT_GE(ink.top, 0) << "nothing drawn";
        EXPECT_LE(ink.bottom - ink.top, 14) << "one line of 12 px text: ink from row " << ink.top << " to "
                                            << ink.bottom;
    }
}

} // namespace
