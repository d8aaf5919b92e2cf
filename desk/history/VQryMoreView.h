#pragma once

#include "VHandover.h"
#include "VQryMoreReport.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class QMenu;
class QPainter;
class QPrinter;

// The report area of a history panel. It draws the report's blocks itself,
// only the rows in view, so that a report of any length shows at once and
// keeps the GUI thread free; rich-text layout of a long table costs more
// than linear time. Cells never wrap: the columns are as wide as their
// widest text, measured once, off the GUI thread.
//
// As a text browser lets the user, the user selects with the mouse (a drag,
// a shift-click) or selects all, and copies; the unit is a line of the
// report's text form (a heading, a table's header or row), and a copy is
// those lines as the text form writes them, made off the GUI thread.
class VQryMoreView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // The width of each table's columns, in pixels of the measured font.
    struct Widths
    {
        std::vector<QVector<qreal>> tables;
    };

    explicit VQryMoreView(QWidget* parent = nullptr);
    ~VQryMoreView() override;

    // The font the report is drawn and measured in: the view's, in pixels.
    QFont reportFont() const;
    // Measures the document's columns; callable on any thread, stops early
    // (with what it has) when cancel turns true.
    static Widths measure(const VQryMoreReport::Document& document, const QFont& font,
                          const std::atomic<bool>* cancel = nullptr);

    // Shows the report from its top.
    void setReport(std::shared_ptr<const VQryMoreReport::Document> document, Widths widths);
    // Shows a text that is no report, as it stands.
    void setPlainText(const QString& text);
    void clear();

    QString toPlainText() const;
    const VQryMoreReport::Document* document() const { return m_pDocument.get(); }
    // Where the view is scrolled to; 0 at the top.
    int scrolledTo() const;

    // Whether the user can select and copy, as in a text browser (the
    // default); the settlement's area lets nothing be selected.
    void setSelectable(bool selectable);
    bool hasSelection() const { return m_nAnchor >= 0; }
    // Where a line of the text form is drawn, in the viewport; empty when
    // there is no such line.
    QRect lineRect(int line) const;
    // The text browser's menu: copy and select all; null when nothing can be
    // selected. A child of the view, which the caller may delete.
    QMenu* createStandardContextMenu();

    // Prints what is shown on the printer's pages, turning them to landscape
    // when the widest table does not fit the width, and scaling it down when
    // it does not fit even so. False when the printer cannot be painted on.
    bool print(QPrinter& printer) const;

public slots:
    // Puts the selected lines on the clipboard once they are written out.
    void copy();
    void selectAll();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    struct Metrics;
    void relayout();
    void updateBars();
    int lineCount() const;
    // The line at a point of the viewport, the nearest when none is there.
    int lineAt(const QPoint& point) const;
    // A line's box in the report's coordinates: block b's line-th.
    QRectF lineBox(const Metrics& metrics, size_t b, int line) const;
    bool selected(int line) const;
    void select(int anchor, int cursor);
    // While the drag is past the top or bottom edge the view scrolls.
    void dragTo(const QPoint& point);
    // The worker's text is ready: it goes to the clipboard unless a newer
    // copy was asked for since.
    Q_INVOKABLE void copied(int generation);

    std::shared_ptr<const VQryMoreReport::Document> m_pDocument;
    Widths m_oWidths;
    QString m_sText;
    std::vector<qreal> m_vTops; // each block's top, then the document's end
    std::vector<int> m_vLines;  // each block's first line, then the line count
    qreal m_dWidth = 0;
    qreal m_dHeight = 0;

    bool m_bSelectable = true;
    // The selected lines run from the anchor to the cursor; none below 0.
    int m_nAnchor = -1;
    int m_nCursor = -1;
    bool m_bDragging = false;
    QPoint m_oDragPoint;
    QBasicTimer m_oAutoScroll;
    // One copy is written out at a time; a newer one cancels the older.
    QThreadPool m_oCopyPool;
    std::shared_ptr<std::atomic<bool>> m_pCopyCancel;
    int m_nCopyGeneration = 0;
    VHandover<QString> m_oCopied;
};
