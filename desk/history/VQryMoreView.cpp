#include "VQryMoreView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QThreadPool>

#include <climits>
#include <cmath>

#include <malloc.h>

using VQryMoreReport::Block;
using VQryMoreReport::Document;
using VQryMoreReport::Table;

namespace {

// The table's cellspacing="10", and the room around the report.
constexpr qreal kSpacing = 10;
constexpr qreal kMargin = 6;
// The resolution the report's pixels are meant for, as on screen.
constexpr qreal kLayoutDpi = 96;

// Frees a report off the GUI thread and gives its pages back: a long report
// leaves its memory in the allocator's arenas otherwise.
void release(std::shared_ptr<const Document> document)
{
    if (!document || document.use_count() > 1)
        return;
    QThreadPool::globalInstance()->start([document = std::move(document)]() mutable {
        document.reset();
        ::malloc_trim(0);
    });
}

} // namespace

// How the blocks are sized and drawn for one font.
struct VQryMoreView::Metrics
{
    QFont cell;
    QFont bold;
    QFont heading;
    qreal line;
    qreal ascent;
    qreal headingLine;
    qreal headingAscent;

    explicit Metrics(const QFont& font) : cell(font), bold(font), heading(font)
    {
        bold.setBold(true);
        heading.setBold(true);
        heading.setPixelSize(qRound(font.pixelSize() * 1.17));
        const QFontMetricsF plain(cell);
        const QFontMetricsF strong(bold);
        line = std::ceil(qMax(plain.height(), strong.height()));
        ascent = qMax(plain.ascent(), strong.ascent());
        const QFontMetricsF big(heading);
        headingLine = std::ceil(big.height());
        headingAscent = big.ascent();
    }

    qreal row() const { return line + kSpacing; }
    qreal headingGap() const { return std::ceil(headingLine * 0.6); }

    qreal height(const Block& block, const Document& document) const
    {
        switch (block.kind) {
        case Block::Heading:
            return headingLine + 2 * headingGap();
        case Block::Rule:
            return 2 * kMargin + 1;
        case Block::Line:
            return line + 4;
        case Block::TableAt:
            return kSpacing + (document.tables[size_t(block.table)].rows() + 1) * row();
        }
        return 0;
    }

    static qreal width(const QVector<qreal>& columns)
    {
        qreal total = kSpacing;
        for (qreal column : columns)
            total += column + kSpacing;
        return total;
    }

    // One line of a table, its top at y: 0 the header, i the i-th row.
    void drawTableLine(QPainter& painter, const Table& table, const QVector<qreal>& widths, int line, qreal x,
                       qreal y) const
    {
        painter.setFont(line == 0 ? bold : cell);
        qreal left = x + kSpacing;
        for (int c = 0; c < table.columns && c < widths.size(); ++c) {
            const QString text = line == 0 ? table.header.value(c)
                                           : VQryMoreReport::displayText(table.cells[(line - 1) * table.columns + c]);
            painter.drawText(QPointF(left, y + ascent), text);
            left += widths[c] + kSpacing;
        }
    }

    void drawText(QPainter& painter, const Block& block, qreal x, qreal y, qreal width) const
    {
        switch (block.kind) {
        case Block::Heading:
            painter.setFont(heading);
            painter.drawText(QPointF(x, y + headingGap() + headingAscent), block.text);
            break;
        case Block::Rule:
            painter.drawLine(QPointF(x, y + kMargin + 0.5), QPointF(x + width, y + kMargin + 0.5));
            break;
        case Block::Line:
            painter.setFont(cell);
            painter.drawText(QPointF(x, y + 2 + ascent), block.text);
            break;
        case Block::TableAt:
            break;
        }
    }
};

VQryMoreView::VQryMoreView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

VQryMoreView::~VQryMoreView()
{
    // A long report is freed off the GUI thread, as when it is replaced.
    release(std::move(m_pDocument));
}

QFont VQryMoreView::reportFont() const
{
    QFont font = this->font();
    if (font.pixelSize() <= 0)
        font.setPixelSize(qMax(1, qRound(font.pointSizeF() * kLayoutDpi / 72.0)));
    return font;
}

VQryMoreView::Widths VQryMoreView::measure(const Document& document, const QFont& font,
                                           const std::atomic<bool>* cancel)
{
    const Metrics metrics(font);
    const QFontMetricsF plain(metrics.cell);
    const QFontMetricsF bold(metrics.bold);
    Widths widths;
    for (const Table& table : document.tables) {
        QVector<qreal> columns(table.columns, 0);
        for (int c = 0; c < table.columns; ++c)
            columns[c] = bold.horizontalAdvance(table.header.value(c));
        // Cells repeat a lot (codes, days, accounts): measure each text once per column.
        QVector<QString> last(table.columns);
        for (int i = 0; i < table.cells.size(); ++i) {
            if (cancel != nullptr && (i & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed))
                return widths;
            const int c = i % table.columns;
            const QString& cellHtml = table.cells[i];
            if (cellHtml == last[c])
                continue;
            last[c] = cellHtml;
            columns[c] = qMax(columns[c], plain.horizontalAdvance(VQryMoreReport::displayText(cellHtml)));
        }
        // Room for rounding on other devices.
        for (qreal& column : columns)
            column = std::ceil(column) + 2;
        widths.tables.push_back(columns);
    }
    return widths;
}

void VQryMoreView::setReport(std::shared_ptr<const Document> document, Widths widths)
{
    std::shared_ptr<const Document> old = std::move(m_pDocument);
    m_pDocument = std::move(document);
    m_oWidths = std::move(widths);
    m_sText.clear();
    release(std::move(old));
    relayout();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void VQryMoreView::setPlainText(const QString& text)
{
    setReport(nullptr, Widths());
    m_sText = text;
    relayout();
}

void VQryMoreView::clear()
{
    setReport(nullptr, Widths());
}

QString VQryMoreView::toPlainText() const
{
    return m_pDocument ? VQryMoreReport::plainText(*m_pDocument) : m_sText;
}

int VQryMoreView::scrolledTo() const
{
    return verticalScrollBar()->value();
}

void VQryMoreView::relayout()
{
    m_vTops.clear();
    m_dWidth = 0;
    m_dHeight = 0;
    const Metrics metrics(reportFont());
    if (m_pDocument) {
        qreal y = kMargin;
        for (const Block& block : m_pDocument->blocks) {
            m_vTops.push_back(y);
            y += metrics.height(block, *m_pDocument);
            if (block.kind == Block::TableAt && size_t(block.table) < m_oWidths.tables.size())
                m_dWidth = qMax(m_dWidth, Metrics::width(m_oWidths.tables[size_t(block.table)]));
            else if (block.kind != Block::Rule)
                m_dWidth = qMax(m_dWidth, QFontMetricsF(block.kind == Block::Heading ? metrics.heading : metrics.cell)
                                              .horizontalAdvance(block.text));
        }
        m_vTops.push_back(y);
        m_dWidth += 2 * kMargin;
        m_dHeight = y + kMargin;
    } else if (!m_sText.isEmpty()) {
        const QRectF bound = QFontMetricsF(metrics.cell).boundingRect(
            QRectF(0, 0, qMax(50, viewport()->width()) - 2 * kMargin, 1e9), Qt::TextWordWrap | Qt::TextWrapAnywhere,
            m_sText);
        m_dHeight = bound.height() + 2 * kMargin;
    }
    updateBars();
    viewport()->update();
}

void VQryMoreView::updateBars()
{
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, int(std::ceil(m_dWidth)) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, qMax(0, int(std::ceil(m_dHeight)) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

void VQryMoreView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!m_sText.isEmpty())
        relayout();
    else
        updateBars();
}

void VQryMoreView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void VQryMoreView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

void VQryMoreView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const Metrics metrics(reportFont());
    const qreal dx = -horizontalScrollBar()->value();
    const qreal dy = -verticalScrollBar()->value();
    if (!m_pDocument) {
        painter.setFont(metrics.cell);
        painter.drawText(QRectF(kMargin, kMargin + dy, viewport()->width() - 2 * kMargin, m_dHeight),
                         Qt::TextWordWrap | Qt::TextWrapAnywhere, m_sText);
        return;
    }
    const qreal from = event->rect().top() - dy;
    const qreal to = event->rect().bottom() + 1 - dy;
    const qreal ruleWidth = qMax(m_dWidth, qreal(viewport()->width())) - 2 * kMargin;
    const auto& blocks = m_pDocument->blocks;
    // The first block in view: the tops are sorted.
    size_t b = size_t(std::upper_bound(m_vTops.begin(), m_vTops.end() - 1, from) - m_vTops.begin());
    b = b > 0 ? b - 1 : 0;
    for (; b < blocks.size() && m_vTops[b] < to; ++b) {
        const Block& block = blocks[b];
        const qreal top = m_vTops[b];
        if (block.kind != Block::TableAt) {
            metrics.drawText(painter, block, kMargin + dx, top + dy, ruleWidth);
            continue;
        }
        if (size_t(block.table) >= m_oWidths.tables.size())
            continue;
        const Table& table = m_pDocument->tables[size_t(block.table)];
        const qreal first = top + kSpacing;
        const int lines = table.rows() + 1;
        const int begin = qBound(0, int((from - first) / metrics.row()), lines);
        const int end = qBound(0, int(std::ceil((to - first) / metrics.row())) + 1, lines);
        for (int line = begin; line < end; ++line)
            metrics.drawTableLine(painter, table, m_oWidths.tables[size_t(block.table)], line, kMargin + dx,
                                  first + line * metrics.row() + dy);
    }
}

bool VQryMoreView::print(QPrinter& printer) const
{
    const Metrics metrics(reportFont());
    qreal widest = 0;
    for (const QVector<qreal>& columns : m_oWidths.tables)
        widest = qMax(widest, Metrics::width(columns));
    widest += 2 * kMargin;
    // Device pixels per report pixel; the page's width in report pixels.
    const auto bodyWidth = [&] {
        return printer.pageLayout().paintRect(QPageLayout::Inch).width() * kLayoutDpi;
    };
    if (widest > bodyWidth() && printer.pageLayout().orientation() == QPageLayout::Portrait)
        printer.setPageOrientation(QPageLayout::Landscape);

    QPainter painter(&printer);
    if (!painter.isActive())
        return false;
    qreal scale = printer.logicalDpiX() / kLayoutDpi;
    const qreal fit = widest > bodyWidth() ? bodyWidth() / widest : 1.0;
    scale *= fit;
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    const qreal pageWidth = page.width() / scale;
    const qreal pageHeight = page.height() / scale;
    // The page number's line at the foot of each page.
    const qreal bodyHeight = pageHeight - metrics.line - kMargin;
    painter.scale(scale, scale);
    painter.setPen(Qt::black);

    // The pages the printer asks for (all when it names none).
    const int fromPage = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int toPage = printer.toPage() > 0 ? printer.toPage() : INT_MAX;
    int pageNumber = 1;
    bool printed = false; // a page has gone to the printer
    const auto shown = [&] { return pageNumber >= fromPage && pageNumber <= toPage; };
    const auto footer = [&] {
        if (!shown())
            return;
        painter.setFont(metrics.cell);
        const QString number = QString::number(pageNumber);
        painter.drawText(QPointF(pageWidth - kMargin - QFontMetricsF(metrics.cell).horizontalAdvance(number),
                                 pageHeight - kMargin), number);
        printed = true;
    };
    qreal y = kMargin;
    const auto room = [&](qreal height) {
        if (y + height <= bodyHeight || y <= kMargin)
            return true;
        footer();
        ++pageNumber;
        y = kMargin;
        return !printed || !shown() || printer.newPage();
    };

    if (!m_pDocument) {
        painter.setFont(metrics.cell);
        painter.drawText(QRectF(kMargin, y, pageWidth - 2 * kMargin, bodyHeight - y),
                         Qt::TextWordWrap | Qt::TextWrapAnywhere, m_sText);
    } else {
        for (const Block& block : m_pDocument->blocks) {
            if (pageNumber > toPage)
                break;
            if (block.kind != Block::TableAt) {
                const qreal height = metrics.height(block, *m_pDocument);
                if (!room(height))
                    return false;
                if (shown())
                    metrics.drawText(painter, block, kMargin, y, pageWidth - 2 * kMargin);
                y += height;
                continue;
            }
            if (size_t(block.table) >= m_oWidths.tables.size())
                continue;
            const Table& table = m_pDocument->tables[size_t(block.table)];
            const QVector<qreal>& widths = m_oWidths.tables[size_t(block.table)];
            y += kSpacing;
            for (int line = 0; line <= table.rows() && pageNumber <= toPage; ++line) {
                if (!room(metrics.row()))
                    return false;
                if (shown())
                    metrics.drawTableLine(painter, table, widths, line, kMargin, y);
                y += metrics.row();
            }
        }
    }
    if (pageNumber <= toPage)
        footer();
    return painter.end() && printer.printerState() != QPrinter::Error;
}
