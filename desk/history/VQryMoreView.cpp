/*
 * A scroll area that paints a report Document (headings, rules, text lines and tables) straight
 * onto its viewport with QPainter, or a block of wrapped plain text when no document is set.
 * setReport takes the document together with column widths from measure, which is static and polls
 * an optional cancel flag, so it need not run on the GUI thread. relayout stores each block's top
 * and first line number in m_vTops and m_vLines; painting, hit testing and selection all
 * binary-search these. Selection covers whole lines between an anchor and a cursor; copying writes
 * them out on a one-thread pool and hands the text to the clipboard through a queued call checked
 * by a generation number. print lays the same blocks onto pages, scaling the report down when its
 * widest table is wider than the page.
 */
#include "VQryMoreView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleHints>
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
// Also the gap below the page number when printing.
constexpr qreal kMargin = 6;
// The resolution the report's pixels are meant for, as on screen.
constexpr qreal kLayoutDpi = 96;

// Frees a report off the GUI thread and gives its pages back: a long report
// leaves its memory in the allocator's arenas otherwise.
void release(std::shared_ptr<const Document> document)
{
    // With another owner still holding the document, dropping this reference frees nothing, so no
    // task is started.
    if (!document || document.use_count() > 1)
        return;
    // Moving the last reference into the task makes the worker the one that destroys the document;
    // malloc_trim(0), a glibc call, then returns free heap to the system.
    QThreadPool::globalInstance()->start([document = std::move(document)]() mutable {
        document.reset();
        ::malloc_trim(0);
    });
}

} // namespace

// How the blocks are sized and drawn for one font.
struct VQryMoreView::Metrics
{
    // Cell text; bold is the table header font and heading the heading font, 1.17 times the pixel
    // size.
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
        // Needs a pixel-sized font, which reportFont ensures; for example 12 px gives
        // qRound(14.04) = 14 px.
        heading.setPixelSize(qRound(font.pixelSize() * 1.17));
        const QFontMetricsF plain(cell);
        const QFontMetricsF strong(bold);
        // Header and body rows share one pitch, the taller of plain and bold, rounded up so rows
        // stay on whole pixels: heights 16.4 and 16.8 give 17, and a row of 27.
        line = std::ceil(qMax(plain.height(), strong.height()));
        ascent = qMax(plain.ascent(), strong.ascent());
        const QFontMetricsF big(heading);
        headingLine = std::ceil(big.height());
        headingAscent = big.ascent();
    }

    qreal row() const { return line + kSpacing; }
    // Space above and below a heading: a 17 px heading line gives ceil(10.2) = 11, so the block is
    // 17 + 22 = 39 high.
    qreal headingGap() const { return std::ceil(headingLine * 0.6); }

    qreal height(const Block& block, const Document& document) const
    {
        switch (block.kind) {
        case Block::Heading:
            return headingLine + 2 * headingGap();
        case Block::Rule:
            // A margin above and below a 1 px line; drawText puts it at +0.5 so the line covers
            // one whole pixel row.
            return 2 * kMargin + 1;
        case Block::Line:
            // Two pixels above the text (drawText draws at y + 2) and two below.
            return line + 4;
        case Block::TableAt:
            // Header plus rows, each one row high, after one spacing at the top: 3 rows with a 27
            // px row give 10 + 4 * 27 = 118.
            return kSpacing + (document.tables[size_t(block.table)].rows() + 1) * row();
        }
        // Reached only for a kind outside the enum.
        return 0;
    }

    static qreal width(const QVector<qreal>& columns)
    {
        // Spacing before the first column and after each: columns 50 and 80 give 10 + 60 + 90 =
        // 160.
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
        // Stops at whichever is shorter, the table's columns or the measured widths; a missing
        // header name reads as an empty string.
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
        // Tables are drawn line by line by the callers through drawTableLine.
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
    // One worker keeps copy jobs in order, and the destructor can wait for it.
    m_oCopyPool.setMaxThreadCount(1);
}

VQryMoreView::~VQryMoreView()
{
    // Cancels a running copy so waitForDone returns early; the job uses this object, so it must
    // finish before the members go.
    if (m_pCopyCancel)
        m_pCopyCancel->store(true);
    m_oCopyPool.waitForDone();
    // A long report is freed off the GUI thread, as when it is replaced.
    release(std::move(m_pDocument));
}

// Layout works in pixels at 96 dpi: a point-sized font is converted, so 9 pt becomes 9 * 96 / 72 =
// 12 px.
QFont VQryMoreView::reportFont() const
{
    QFont font = this->font();
    if (font.pixelSize() <= 0)
        font.setPixelSize(qMax(1, qRound(font.pointSizeF() * kLayoutDpi / 72.0)));
    return font;
}

// Widths per table: each column is as wide as its bold header or its widest plain cell, plus
// rounding room. On cancel the tables measured so far are returned; relayout, paint and print skip
// any table without widths.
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
            // The flag is polled once every 4096 cells (i & 0xFFF) to keep the check cheap.
            if (cancel != nullptr && (i & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed))
                return widths;
            const int c = i % table.columns;
            const QString& cellHtml = table.cells[i];
            // Only a repeat of the same column's previous cell is skipped, which covers runs of
            // equal codes, days and accounts.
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
    // Taken out first so release sees the old document alone once it has been replaced here.
    std::shared_ptr<const Document> old = std::move(m_pDocument);
    m_pDocument = std::move(document);
    m_oWidths = std::move(widths);
    m_sText.clear();
    // Line numbers refer to the old layout, so selection and any drag are dropped.
    m_nAnchor = m_nCursor = -1;
    m_bDragging = false;
    m_oAutoScroll.stop();
    release(std::move(old));
    relayout();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void VQryMoreView::setPlainText(const QString& text)
{
    // Clears the document and selection; the relayout below then sizes the text.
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
    // m_vTops and m_vLines get one entry per block plus a closing one, the content's bottom and
    // the total line count; the lookups below rely on that extra entry.
    m_vTops.clear();
    m_vLines.clear();
    m_dWidth = 0;
    m_dHeight = 0;
    const Metrics metrics(reportFont());
    if (m_pDocument) {
        qreal y = kMargin;
        int line = 0;
        for (const Block& block : m_pDocument->blocks) {
            m_vTops.push_back(y);
            m_vLines.push_back(line);
            y += metrics.height(block, *m_pDocument);
            line += VQryMoreReport::lineCount(block, *m_pDocument);
            // Rules span the whole width and add nothing; tables use their measured widths, other
            // blocks their text's advance.
            if (block.kind == Block::TableAt && size_t(block.table) < m_oWidths.tables.size())
                m_dWidth = qMax(m_dWidth, Metrics::width(m_oWidths.tables[size_t(block.table)]));
            else if (block.kind != Block::Rule)
                m_dWidth = qMax(m_dWidth, QFontMetricsF(block.kind == Block::Heading ? metrics.heading : metrics.cell)
                                              .horizontalAdvance(block.text));
        }
        m_vTops.push_back(y);
        m_vLines.push_back(line);
        m_dWidth += 2 * kMargin;
        m_dHeight = y + kMargin;
    } else if (!m_sText.isEmpty()) {
        // Wraps to the viewport's width less the margins (at least 50), with an unbounded height,
        // so it depends on the width and resizeEvent redoes it.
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
    // Range is content minus view: 1200 px of content in an 800 px view scrolls 0 to 400.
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
    // Only wrapped text depends on the width; a report keeps its layout and just needs new scroll
    // ranges.
    if (!m_sText.isEmpty())
        relayout();
    else
        updateBars();
}

void VQryMoreView::scrollContentsBy(int, int)
{
    // Painting offsets everything by the scroll values itself, so a full repaint replaces
    // scrolling the pixels.
    viewport()->update();
}

void VQryMoreView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // Every size in the layout comes from the font.
    if (event->type() == QEvent::FontChange)
        relayout();
}

void VQryMoreView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPen plainPen(palette().color(QPalette::Text));
    const QPen selectedPen(palette().color(QPalette::HighlightedText));
    painter.setPen(plainPen);
    const Metrics metrics(reportFont());
    const qreal dx = -horizontalScrollBar()->value();
    const qreal dy = -verticalScrollBar()->value();
    // A selected line is drawn on the highlight.
    const auto mark = [&](int line, const QRectF& box) {
        const bool on = selected(line);
        if (on)
            painter.fillRect(box.translated(dx, dy), palette().highlight());
        painter.setPen(on ? selectedPen : plainPen);
    };
    if (!m_pDocument) {
        // Plain text is a single selectable line, 0.
        mark(0, lineBox(metrics, 0, 0));
        painter.setFont(metrics.cell);
        painter.drawText(QRectF(kMargin, kMargin + dy, viewport()->width() - 2 * kMargin, m_dHeight),
                         Qt::TextWordWrap | Qt::TextWrapAnywhere, m_sText);
        return;
    }
    // The exposed rectangle in content coordinates.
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
            mark(m_vLines[b], lineBox(metrics, b, 0));
            metrics.drawText(painter, block, kMargin + dx, top + dy, ruleWidth);
            continue;
        }
        if (size_t(block.table) >= m_oWidths.tables.size())
            continue;
        const Table& table = m_pDocument->tables[size_t(block.table)];
        const qreal first = top + kSpacing;
        const int lines = table.rows() + 1;
        // Only the rows crossing the exposed band: first 55, row 27, band 100 to 200 give rows 1
        // up to ceil(145 / 27) + 1 = 7, clamped to the table.
        const int begin = qBound(0, int((from - first) / metrics.row()), lines);
        const int end = qBound(0, int(std::ceil((to - first) / metrics.row())) + 1, lines);
        for (int line = begin; line < end; ++line) {
            mark(m_vLines[b] + line, lineBox(metrics, b, line));
            metrics.drawTableLine(painter, table, m_oWidths.tables[size_t(block.table)], line, kMargin + dx,
                                  first + line * metrics.row() + dy);
        }
    }
}

// ------------------------------------------------------------ selection

void VQryMoreView::setSelectable(bool selectable)
{
    m_bSelectable = selectable;
    if (!selectable)
        select(-1, -1);
}

int VQryMoreView::lineCount() const
{
    if (m_pDocument)
        return m_vLines.empty() ? 0 : m_vLines.back();
    // Plain text counts as one line when there is any.
    return m_sText.isEmpty() ? 0 : 1;
}

QRectF VQryMoreView::lineBox(const Metrics& metrics, size_t b, int line) const
{
    // Line boxes span the content or the viewport, whichever is wider, so highlights reach the
    // right edge.
    const qreal width = qMax(m_dWidth, qreal(viewport()->width())) - 2 * kMargin;
    if (!m_pDocument)
        return QRectF(kMargin, kMargin, width, m_dHeight - 2 * kMargin);
    if (m_pDocument->blocks[b].kind != Block::TableAt)
        return QRectF(kMargin, m_vTops[b], width, m_vTops[b + 1] - m_vTops[b]);
    // The row's text with half the spacing above and below it.
    return QRectF(kMargin, m_vTops[b] + kSpacing / 2 + line * metrics.row(), width, metrics.row());
}

QRect VQryMoreView::lineRect(int line) const
{
    if (line < 0 || line >= lineCount())
        return QRect();
    size_t b = 0;
    if (m_pDocument)
        b = size_t(std::upper_bound(m_vLines.begin(), m_vLines.end(), line) - m_vLines.begin()) - 1;
    const int first = m_pDocument ? m_vLines[b] : 0;
    return lineBox(Metrics(reportFont()), b, line - first)
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        .toAlignedRect();
}

int VQryMoreView::lineAt(const QPoint& point) const
{
    if (lineCount() == 0)
        return -1;
    if (!m_pDocument)
        return 0;
    const qreal y = point.y() + verticalScrollBar()->value();
    // Points below the content fall in the last block, points above in the first.
    size_t b = size_t(std::upper_bound(m_vTops.begin(), m_vTops.end() - 1, y) - m_vTops.begin());
    b = b > 0 ? b - 1 : 0;
    if (m_pDocument->blocks[b].kind != Block::TableAt)
        return m_vLines[b];
    const Metrics metrics(reportFont());
    const int lines = m_vLines[b + 1] - m_vLines[b];
    // Uses lineBox's half-spacing offset, so the areas that pick a row match the highlights; the
    // result is clamped to the table's lines.
    const qreal first = m_vTops[b] + kSpacing / 2;
    return m_vLines[b] + qBound(0, int(std::floor((y - first) / metrics.row())), lines - 1);
}

bool VQryMoreView::selected(int line) const
{
    // An anchor of -1 means nothing is selected; anchor and cursor can be in either order.
    return m_nAnchor >= 0 && line >= qMin(m_nAnchor, m_nCursor) && line <= qMax(m_nAnchor, m_nCursor);
}

void VQryMoreView::select(int anchor, int cursor)
{
    // Repaints only on a change.
    if (anchor == m_nAnchor && cursor == m_nCursor)
        return;
    m_nAnchor = anchor;
    m_nCursor = cursor;
    viewport()->update();
}

void VQryMoreView::selectAll()
{
    if (m_bSelectable && lineCount() > 0)
        select(0, lineCount() - 1);
}

void VQryMoreView::copy()
{
    if (!m_bSelectable || !hasSelection())
        return;
    if (!m_pDocument) {
        // Plain text is one line, so any selection copies all of it.
        QGuiApplication::clipboard()->setText(m_sText);
        return;
    }
    const int from = qMin(m_nAnchor, m_nCursor);
    const int to = qMax(m_nAnchor, m_nCursor) + 1;
    // A newer copy replaces an older one still running.
    if (m_pCopyCancel)
        m_pCopyCancel->store(true);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_pCopyCancel = cancel;
    const int generation = ++m_nCopyGeneration;
    // A whole report's text takes longer than a frame: it is written out on
    // a worker, and the clipboard takes it on the GUI thread.
    m_oCopyPool.start([this, document = m_pDocument, from, to, cancel, generation] {
        QString text = VQryMoreReport::plainText(*document, from, to, cancel.get());
        if (cancel->load())
            return;
        m_oCopied.put(generation, std::move(text));
        QMetaObject::invokeMethod(this, "copied", Qt::QueuedConnection, Q_ARG(int, generation));
    });
}

void VQryMoreView::copied(int generation)
{
    QString text;
    // A stale result is still taken so it does not stay in the store; only the newest generation
    // reaches the clipboard.
    if (!m_oCopied.take(generation, text) || generation != m_nCopyGeneration)
        return;
    m_pCopyCancel.reset();
    QGuiApplication::clipboard()->setText(text);
}

QMenu* VQryMoreView::createStandardContextMenu()
{
    // Without a menu, contextMenuEvent ignores the event so a parent can handle it.
    if (!m_bSelectable)
        return nullptr;
    // The entries of a text browser's own menu as Qt's Chinese translation
    // words them, with their keys.
    const auto withKey = [](const QString& text, QKeySequence::StandardKey key) {
        // The shortcut is added after a tab only when the platform shows shortcuts in context
        // menus.
        return QGuiApplication::styleHints()->showShortcutsInContextMenus()
                   ? text + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText)
                   : text;
    };
    // The caller owns the menu; contextMenuEvent deletes it on close.
    auto* menu = new QMenu(this);
    QAction* copyAction =
        menu->addAction(withKey(QStringLiteral("复制(&C)"), QKeySequence::Copy), this, &VQryMoreView::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* allAction =
        menu->addAction(withKey(QStringLiteral("全选"), QKeySequence::SelectAll), this, &VQryMoreView::selectAll);
    allAction->setObjectName(QStringLiteral("select-all"));
    allAction->setEnabled(lineCount() > 0);
    return menu;
}

bool VQryMoreView::event(QEvent* event)
{
    // Copy and select all are the view's keys, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && m_bSelectable) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            // Accepting the override sends the key to keyPressEvent instead of a window shortcut
            // bound to the same keys.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void VQryMoreView::keyPressEvent(QKeyEvent* event)
{
    if (m_bSelectable && event->matches(QKeySequence::Copy))
        copy();
    else if (m_bSelectable && event->matches(QKeySequence::SelectAll))
        selectAll();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void VQryMoreView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on a line of a selectable view starts a selection; anything else goes to
    // the base class.
    const int line = m_bSelectable && event->button() == Qt::LeftButton ? lineAt(event->pos()) : -1;
    if (line < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_bDragging = true;
    m_oDragPoint = event->pos();
    // Shift-click extends from the current anchor; otherwise the click starts a new one-line
    // selection.
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier) && hasSelection();
    select(extend ? m_nAnchor : line, line);
}

void VQryMoreView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
        dragTo(event->pos());
    else
        QAbstractScrollArea::mouseMoveEvent(event);
}

void VQryMoreView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    dragTo(event->pos());
    m_bDragging = false;
    m_oAutoScroll.stop();
}

void VQryMoreView::dragTo(const QPoint& point)
{
    m_oDragPoint = point;
    // Above or below the viewport a 50 ms timer keeps scrolling until the pointer comes back or is
    // released.
    if (point.y() < 0 || point.y() >= viewport()->height()) {
        if (!m_oAutoScroll.isActive())
            m_oAutoScroll.start(50, this);
    } else {
        m_oAutoScroll.stop();
    }
    select(m_nAnchor, lineAt(point));
}

void VQryMoreView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_oAutoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Faster the farther the pointer is past the edge.
    QScrollBar* bar = verticalScrollBar();
    // Distance past the edge: 30 px below a 400 px viewport means y = 429 and past = 30, scrolling
    // 30 px a tick; 5 px past still moves one single step, 20.
    const int past = m_oDragPoint.y() < 0 ? m_oDragPoint.y() : m_oDragPoint.y() - viewport()->height() + 1;
    bar->setValue(bar->value() + (past < 0 ? -1 : 1) * qMax(qAbs(past), bar->singleStep()));
    select(m_nAnchor, lineAt(m_oDragPoint));
}

void VQryMoreView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (menu == nullptr) {
        event->ignore();
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool VQryMoreView::print(QPrinter& printer) const
{
    // Page layout runs in report pixels scaled to the device; the landscape switch comes before
    // the painter starts.
    const Metrics metrics(reportFont());
    qreal widest = 0;
    for (const QVector<qreal>& columns : m_oWidths.tables)
        widest = qMax(widest, Metrics::width(columns));
    widest += 2 * kMargin;
    // Device pixels per report pixel; the page's width in report pixels.
    const auto bodyWidth = [&] {
        // Printable width in report pixels: 7.5 inches give 720.
        return printer.pageLayout().paintRect(QPageLayout::Inch).width() * kLayoutDpi;
    };
    if (widest > bodyWidth() && printer.pageLayout().orientation() == QPageLayout::Portrait)
        printer.setPageOrientation(QPageLayout::Landscape);

    QPainter painter(&printer);
    if (!painter.isActive())
        return false;
    // At 600 dpi the scale is 6.25; a widest table of 1000 against 720 gives fit 0.72 and a scale
    // of 4.5.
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
        // A block taller than the page is still placed at the top, so a page is never left empty
        // in a loop.
        if (y + height <= bodyHeight || y <= kMargin)
            return true;
        footer();
        ++pageNumber;
        y = kMargin;
        // A new page is asked for only after a page was printed and when the next page is in
        // range, so there is no blank first page when printing starts past page 1.
        return !printed || !shown() || printer.newPage();
    };

    if (!m_pDocument) {
        painter.setFont(metrics.cell);
        // Plain text goes on the first page, within the body.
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
            // Table lines are placed one at a time, so a table can break across pages.
            for (int line = 0; line <= table.rows() && pageNumber <= toPage; ++line) {
                if (!room(metrics.row()))
                    return false;
                if (shown())
                    metrics.drawTableLine(painter, table, widths, line, kMargin, y);
                y += metrics.row();
            }
        }
    }
    // Numbers the last page unless the range ended before it.
    if (pageNumber <= toPage)
        footer();
    return painter.end() && printer.printerState() != QPrinter::Error;
}
