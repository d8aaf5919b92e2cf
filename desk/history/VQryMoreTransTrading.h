#pragma once

#include "VPanel.h"
#include "VQryMoreReport.h"

class QCompleter;
class VQryMoreFrame;

namespace kuno::risk {
struct ReqBZDataInfo;
}

// The transfer history panel: one account's fund transfers in and out of a
// date-time range (business number 9529) as a report.
class VQryMoreTransTrading final : public VPanel
{
    Q_OBJECT

public:
    explicit VQryMoreTransTrading(QWidget* parent = nullptr);
    ~VQryMoreTransTrading() override;

    void addAccount(const QString& account);
    void removeAccount(const QString& account);
    void setCompleter(QCompleter* completer);

    // The report of a parsed answer: one row per transfer.
    static QString report(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now);
    static VQryMoreReport::Document build(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now);

private slots:
    void on_btn_ok_clicked();
    void on_btn_print_clicked();
    void on_btn_pdf_clicked();
    void doRescJsonData(const kuno::risk::ReqBZDataInfo& reply);

private:
    void init();

    VQryMoreFrame* m_pForm;
};
