#pragma once

#include "VQryMoreReport.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

// The report area of a history panel. It draws the report's blocks itself,
// only the rows in view, so that a report of any length shows at once and
// keeps the GUI thread free; rich-text layout of a long table costs more
// than linear time. Cells never wrap: the columns are as wide as their
// widest text, measured once, off the GUI thread.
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

    // Prints what is shown on the printer's pages, turning them to landscape
    // when the widest table does not fit the width, and scaling it down when
    // it does not fit even so. False when the printer cannot be painted on.
    bool print(QPrinter& printer) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    struct Metrics;
    void relayout();
    void updateBars();

    std::shared_ptr<const VQryMoreReport::Document> m_pDocument;
    Widths m_oWidths;
    QString m_sText;
    std::vector<qreal> m_vTops; // each block's top, then the document's end
    qreal m_dWidth = 0;
    qreal m_dHeight = 0;
};
