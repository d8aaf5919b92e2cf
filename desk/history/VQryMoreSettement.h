#pragma once

#include "VPanel.h"
#include "VQryMoreReport.h"

class QCompleter;
class VQryMoreFrame;

namespace kuno::risk {
struct ReqBZDataInfo;
}

// The settlement history panel: one account's settlement statement of one
// trading day (business number 9527) as a report of seven sections.
class VQryMoreSettement final : public VPanel
{
    Q_OBJECT

public:
    explicit VQryMoreSettement(QWidget* parent = nullptr);
    ~VQryMoreSettement() override;

    void addAccount(const QString& account);
    void removeAccount(const QString& account);
    void setCompleter(QCompleter* completer);

    // The report of a parsed answer (an object of five arrays), made at now.
    static QString report(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now);
    // The same report as data, for the screen and the pages.
    static VQryMoreReport::Document build(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now);

private slots:
    void on_btn_ok_clicked();
    void on_btn_print_clicked();
    void on_btn_pdf_clicked();
    void on_btn_text_clicked();
    void doRescJsonData(const kuno::risk::ReqBZDataInfo& reply);

private:
    void init();
    // The sections, each appended: a heading, a table and the count of its rows.
    static void settlementHtml(VQryMoreReport::Document& document, const QVariantList& rows);
    static void transTradingHtml(VQryMoreReport::Document& document, const QVariantList& rows);
    static void tradRecordHtml(VQryMoreReport::Document& document, const QVariantList& rows);
    static void openTradHtml(VQryMoreReport::Document& document, const QVariantList& rows);
    static void closeTradHtml(VQryMoreReport::Document& document, const QVariantList& rows);
    static void invPstDetailHtml(VQryMoreReport::Document& document, const QVariantList& rows);
    static void invPstHtml(VQryMoreReport::Document& document, const QVariantList& rows);

    VQryMoreFrame* m_pForm;
};
