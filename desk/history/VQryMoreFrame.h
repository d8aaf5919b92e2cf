#pragma once

#include "VHandover.h"
#include "VQryMoreReport.h"
#include "VQryMoreView.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QCompleter;
class QDateTimeEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPrinter;
class QPushButton;
class QVBoxLayout;
class VBZRisk;
class VPanel;

namespace kuno::risk {
struct ReqBZDataInfo;
}

// What the four history panels share: their form, the query (date check,
// request text, account, send), the steps every answer goes through, printing
// and the PDF file, and the settlement panel's text file. Each panel owns one
// as a child and forwards its slots to it; the panel's spec says where they
// differ.
//
// Only the answer to the panel's latest query that went out is shown, under
// that query's account and dates; answers to earlier queries are dropped.
class VQryMoreFrame final : public QObject
{
    Q_OBJECT

public:
    enum class Range {
        DateTimes,  // date-times, begin not later than end, "yyyy-MM-dd hh:mm:ss"
        Dates,      // dates, begin not later than end, "yyyy-MM-dd"
        TradingDay, // no check; begin and end both the begin date as "yyyyMMdd"
    };
    using Send = bool (*)(VBZRisk& risk, const QString& account, int& reqNo, const QString& json, QString& err);
    using Build = VQryMoreReport::Document (*)(const QVariant& answer, const VQryMoreHeader& header,
                                               const QDateTime& now);

    struct Spec
    {
        const char* formTitle;
        const char* groupTitle;
        const char* beginLabel;
        bool dateOnly;      // QDateEdit rather than QDateTimeEdit
        bool calendarPopup;
        bool spacing7;      // the layout's spacing 7, else Qt's default
        Range range;
        Send send;
        Build build;
        // The settlement panel: the text button, one trading day starting
        // today, a read-only report area, the empty answer's text, A2 pages
        // and file names after the account and day.
        bool settlement;
        const char* pdfPrefix; // "riskMsg(...)" and the like; unused by the settlement
    };

    // The last query that went out: the answer that counts carries its id.
    struct SentQuery
    {
        bool sent = false;
        int reqNo = 0;
        VQryMoreHeader header;
    };

    // Builds the form into the panel (its children, its layout).
    VQryMoreFrame(VPanel* panel, const Spec& spec);
    ~VQryMoreFrame() override;

    // The clock of the initial dates, the reports and the PDF names.
    static QDateTime now();
    static void setClock(std::function<QDateTime()> clock);

    void addAccount(const QString& account);
    void removeAccount(const QString& account);
    void setCompleter(QCompleter* completer);

    void query();
    void reply(const kuno::risk::ReqBZDataInfo& answer);
    // An error answer to a request: shown when it answers the latest query.
    void failed(int reqNo, const QString& message);
    void print();
    void pdf();
    void textFile();

    // The report as a PDF file of that name; false when it was not written,
    // with *told saying why for a box, and what the file holds now.
    bool writePdf(const QString& fileName, QString* told = nullptr);
    // Prints the report area's document as QTextDocument::print would, page
    // for page; false when the printer cannot be painted on.
    bool printReport(QPrinter& printer);

    const SentQuery& sentQuery() const { return m_oSent; }
    // An answer is being turned into its report off the GUI thread.
    bool building() const { return m_bBuilding; }

    // Answers longer than this are refused whole: far above a month of any
    // account's history.
    static constexpr int kMaxAnswerBytes = 64 * 1024 * 1024;
    // How much of an answer that does not parse its error line shows.
    static constexpr int kParseErrorPrefix = 80;

    // What an answer turns into, made on any thread: the report, or the text
    // shown instead (error says whether that text is also logged).
    struct Outcome
    {
        std::shared_ptr<const VQryMoreReport::Document> document;
        VQryMoreView::Widths widths;
        QString text;
        bool error = false;
    };
    static Outcome makeReport(const std::string& jsonData, bool settlement, Build build, const VQryMoreHeader& header,
                              const QDateTime& now, const QFont& font, const std::atomic<bool>* cancel = nullptr);

    // The form.
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QComboBox* cb_account = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QDateTimeEdit* dt_begin = nullptr;
    QDateTimeEdit* dt_end = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_print = nullptr;
    QPushButton* btn_pdf = nullptr;
    QPushButton* btn_text = nullptr;
    VQryMoreView* tb_content = nullptr;

private:
    void setupUi();
    void init();
    // The date check: the request's two texts, or the refusal.
    bool checkDateRange(QString& begin, QString& end, QString& err) const;
    // A text that is no report, shown as it stands.
    void showPlain(const QString& text);
    QString pdfName() const;
    // The worker's report is ready: shown unless a newer answer came since.
    Q_INVOKABLE void finish(int generation);
    void stopBuilding();

    VPanel* m_pPanel;
    const Spec& m_oSpec;
    // The account of the latest query attempt.
    QString m_sAccount;
    SentQuery m_oSent;
    // The heading of the report on screen, for the settlement's file names.
    bool m_bShown = false;
    VQryMoreHeader m_oShown;
    // The end time follows the clock until the user sets it.
    bool m_bEndEdited = false;
    bool m_bSettingEnd = false;
    // One report is built at a time; a newer answer cancels the older build.
    QThreadPool m_oPool;
    std::shared_ptr<std::atomic<bool>> m_pCancel;
    int m_nGeneration = 0;
    bool m_bBuilding = false;
    VHandover<Outcome> m_oDone;
};
