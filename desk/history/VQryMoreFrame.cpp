/*
 * A query panel for one risk report over an account and a date range. setupUi builds the form from
 * the Spec, and query sends the request through the dispatcher's risk facade, keeping its reqNo
 * and the header it will be shown under. reply accepts only the answer to that reqNo and hands
 * decoding, parsing, building and column measuring to a one-thread pool. The worker puts its
 * Outcome in m_oDone under a generation and queues finish, which shows it only while that
 * generation is still the latest. A newer reply or a failure raises the generation and sets the
 * cancel flag, so stale work is dropped. print, pdf and textFile output whatever tb_content holds;
 * pdf and textFile save through saveWholeFile, PDFs via a scratch draft first.
 */
#include "VQryMoreFrame.h"

#include "KunoRiskRecords.h"
#include "MFailureCause.h"
#include "MFunctions.h"
#include "MJson.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "MSaveDialog.h"
#include "MSaveFile.h"
#include "MScratchFolder.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VPanel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QStringListModel>
#include <QPrinter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextStream>
#include <QVBoxLayout>

#include <cerrno>
#include <malloc.h>

namespace {

// The timeout passed with every query failure's error box, in milliseconds.
constexpr int kBoxMs = 5000;

// One clock shared by every frame, made on first use. now() reads it for the default dates, the
// auto-advanced end, the report's made time and PDF names; setClock replaces it.
std::function<QDateTime()>& reportClock()
{
    static std::function<QDateTime()> current = [] { return QDateTime::currentDateTime(); };
    return current;
}

void queryFailed(const QString& text)
{
    MMsgDlg::error(text, true, kBoxMs);
}

} // namespace

// The frame is a child of the panel, so it goes with it. It hears failures only if the dispatcher
// and its bzRiskRsp already exist here; a frame built before them never gets failed().
VQryMoreFrame::VQryMoreFrame(VPanel* panel, const Spec& spec) : QObject(panel), m_pPanel(panel), m_oSpec(spec)
{
    setObjectName(QStringLiteral("qryMoreForm"));
    setupUi();
    init();
    VDispatcher* dispatcher = VDispatcher::instance();
    if (VBZRiskRsp* rsp = dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr)
        connect(rsp, &VBZRiskRsp::onBZDataFailed, this, &VQryMoreFrame::failed);
}

// Cancel first so a running build returns at its next check, then wait. The worker captures this
// and would otherwise put into m_oDone or queue finish on a destroyed frame.
VQryMoreFrame::~VQryMoreFrame()
{
    stopBuilding();
    m_oPool.waitForDone();
}

// Sets the flag the running worker polls, then drops this frame's pointer to it; the worker's own
// copy keeps the flag alive. With no build running, this only clears m_bBuilding.
void VQryMoreFrame::stopBuilding()
{
    if (m_pCancel)
        m_pCancel->store(true);
    m_pCancel.reset();
    m_bBuilding = false;
}

QDateTime VQryMoreFrame::now()
{
    return reportClock()();
}

void VQryMoreFrame::setClock(std::function<QDateTime()> clockNow)
{
    // An empty function restores the system clock, so now() always has something to call.
    reportClock() = clockNow ? std::move(clockNow) : [] { return QDateTime::currentDateTime(); };
}

void VQryMoreFrame::setupUi()
{
    VPanel* panel = m_pPanel;
    panel->setWindowTitle(QString::fromUtf8(m_oSpec.formTitle));
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    if (m_oSpec.spacing7)
        verticalLayout->setSpacing(7);
    verticalLayout->setContentsMargins(0, 11, 0, 0);

    groupBox = new QGroupBox(QString::fromUtf8(m_oSpec.groupTitle), panel);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    horizontalLayout_4 = new QHBoxLayout(groupBox);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));

    // dateOnly picks QDateEdit. The display format matters beyond looks, because the header, the
    // settlement PDF name and the text file name are taken from the editors' text().
    const auto dateEdit = [&](const char* name) {
        QDateTimeEdit* edit = m_oSpec.dateOnly ? new QDateEdit(groupBox) : new QDateTimeEdit(groupBox);
        edit->setObjectName(QLatin1String(name));
        edit->setCalendarPopup(m_oSpec.calendarPopup);
        edit->setDisplayFormat(m_oSpec.dateOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd H:mm:ss"));
        return edit;
    };
    const auto button = [&](const char* name, const char* text) {
        auto* pushButton = new QPushButton(QString::fromUtf8(text), groupBox);
        pushButton->setObjectName(QLatin1String(name));
        return pushButton;
    };

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    cb_account = new QComboBox(groupBox);
    cb_account->setObjectName(QStringLiteral("cb_account"));
    // A plain list of the ids, shared with the texts the other panels hold:
    // a desk of ten thousand accounts costs the combo's own item model some
    // 1.5 MB a panel.
    cb_account->setModel(new QStringListModel(cb_account));
    // Editable, so an account not in the list can be typed; query takes currentText as it stands.
    cb_account->setEditable(true);
    label = new QLabel(QString::fromUtf8(m_oSpec.beginLabel), groupBox);
    label->setObjectName(QStringLiteral("label"));
    dt_begin = dateEdit("dt_begin");
    horizontalLayout->addWidget(cb_account);
    horizontalLayout->addWidget(label);
    horizontalLayout->addWidget(dt_begin);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_2 = new QLabel(QStringLiteral("结束时间"), groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    dt_end = dateEdit("dt_end");
    horizontalLayout_2->addWidget(label_2);
    horizontalLayout_2->addWidget(dt_end);

    horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    btn_ok = button("btn_ok", "查询");
    btn_print = button("btn_print", "打印");
    btn_pdf = button("btn_pdf", "导出PDF");
    horizontalLayout_3->addWidget(btn_ok);
    horizontalLayout_3->addItem(new QSpacerItem(245, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_3->addWidget(btn_print);
    horizontalLayout_3->addWidget(btn_pdf);
    // The text export button exists only for settlement specs.
    if (m_oSpec.settlement) {
        btn_text = button("btn_text", "导出文本");
        horizontalLayout_3->addWidget(btn_text);
    }

    horizontalLayout_4->addLayout(horizontalLayout);
    horizontalLayout_4->addLayout(horizontalLayout_2);
    horizontalLayout_4->addLayout(horizontalLayout_3);
    verticalLayout->addWidget(groupBox);

    tb_content = new VQryMoreView(panel);
    tb_content->setObjectName(QStringLiteral("tb_content"));
    // Settlement reports get a fixed SimSun 9 pt face and a view that cannot be selected.
    if (m_oSpec.settlement) {
        QFont font(QStringLiteral("SimSun"));
        font.setPointSize(9);
        tb_content->setFont(font);
        tb_content->setSelectable(false);
    }
    verticalLayout->addWidget(tb_content);
}

void VQryMoreFrame::init()
{
    // Whole seconds, as the editors show them.
    QDateTime current = now();
    // Drops the milliseconds, so 10:15:30.742 becomes 10:15:30.000 and the editors' values match
    // what they show. Settlement starts on today; the other specs start at one day back and end
    // now.
    current = current.addMSecs(-current.time().msec());
    if (m_oSpec.settlement) {
        dt_begin->setDate(current.date());
        dt_end->setDate(current.date());
        label_2->hide();
        dt_end->hide();
        btn_text->hide();
    } else {
        dt_begin->setDateTime(current.addDays(-1));
        dt_end->setDateTime(current);
    }
    // One thread: a new build queues behind a cancelled one, which returns once it sees its flag.
    m_oPool.setMaxThreadCount(1);
    // m_bSettingEnd separates query's own update of the end from the user's. After the first user
    // edit, query stops moving the end to now.
    connect(dt_end, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_bSettingEnd)
            m_bEndEdited = true;
    });
}

void VQryMoreFrame::addAccount(const QString& account)
{
    cb_account->addItem(account);
}

void VQryMoreFrame::removeAccount(const QString& account)
{
    // Exact and case-sensitive, so "A01" does not remove "a01"; an account that is not listed is
    // ignored.
    const int index = cb_account->findText(account, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        cb_account->removeItem(index);
}

void VQryMoreFrame::setCompleter(QCompleter* completer)
{
    cb_account->setCompleter(completer);
}

bool VQryMoreFrame::checkDateRange(QString& begin, QString& end, QString& err) const
{
    // err is written only on the false path. TradingDay takes both ends from the begin date as
    // yyyyMMdd and ignores the end editor. Dates compares days only, so times are never looked at.
    // DateTimes compares to the second.
    switch (m_oSpec.range) {
    case Range::TradingDay:
        begin = end = dt_begin->date().toString(QStringLiteral("yyyyMMdd"));
        return true;
    case Range::Dates:
        if (dt_begin->date() <= dt_end->date()) {
            begin = dt_begin->date().toString(QStringLiteral("yyyy-MM-dd"));
            end = dt_end->date().toString(QStringLiteral("yyyy-MM-dd"));
            return true;
        }
        break;
    case Range::DateTimes:
        if (dt_begin->dateTime() <= dt_end->dateTime()) {
            begin = dt_begin->dateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            end = dt_end->dateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            return true;
        }
        break;
    }
    err = QStringLiteral("开始日期不能大于结束日期");
    return false;
}

void VQryMoreFrame::query()
{
    // A desk left open all day asks up to now, not up to the morning.
    if (m_oSpec.range == Range::DateTimes && !m_bEndEdited) {
        // Whole seconds again, and m_bSettingEnd is raised around the set so the change is not
        // taken as the user's edit.
        QDateTime current = now();
        m_bSettingEnd = true;
        dt_end->setDateTime(current.addMSecs(-current.time().msec()));
        m_bSettingEnd = false;
    }
    QString begin;
    QString end;
    QString err;
    // The range is checked before the account, so a reversed range is reported even with no
    // account chosen.
    if (!checkDateRange(begin, end, err)) {
        MLOG_ERROR(err);
        queryFailed(QStringLiteral("查询失败:") + err);
        return;
    }
    // The map writes "begin" before "end".
    const QString json = QString::fromUtf8(
        MJson::serialize(QVariantMap{{QStringLiteral("begin"), begin}, {QStringLiteral("end"), end}}));

    // Stored before any check passes, so pdfName and textFile use the last typed account even if
    // the query was refused.
    m_sAccount = cb_account->currentText();
    if (m_sAccount.isEmpty()) {
        queryFailed(QStringLiteral("请选择要查询的账号"));
        return;
    }
    VBZRisk* risk = VDispatcher::instance() ? VDispatcher::instance()->bzRisk() : nullptr;
    // Without a risk facade the query ends silently, with no box and no log.
    if (risk == nullptr)
        return;
    // What the answer is shown under, as the form reads now.
    const VQryMoreHeader header{m_sAccount, dt_begin->text(), dt_end->text()};
    int reqNo = 0;
    // On a failed send m_oSent keeps the previous query, so a late answer to that query is still
    // shown.
    if (!m_oSpec.send(*risk, m_sAccount, reqNo, json, err)) {
        MLOG_ERROR(err);
        queryFailed(QStringLiteral("查询失败:") + err);
        return;
    }
    // Only a sent query's reqNo is kept; reply and failed drop everything else.
    m_oSent = SentQuery{true, reqNo, header};
}

void VQryMoreFrame::reply(const kuno::risk::ReqBZDataInfo& answer)
{
    if (!m_oSent.sent || answer.reqNo != m_oSent.reqNo) {
        MLOG_DEBUG(QStringLiteral("丢弃不属于最近一次查询的应答: 应答 reqNo=%1, 最近查询 reqNo=%2")
                       .arg(answer.reqNo)
                       .arg(m_oSent.sent ? QString::number(m_oSent.reqNo) : QStringLiteral("无")));
        return;
    }
    // The header is set before the build, so pdfName already names the report being built.
    m_bShown = true;
    m_oShown = m_oSent.header;
    stopBuilding();
    tb_content->clear();

    // Raised even when the answer is refused as too large, so an older worker's finish is
    // discarded too.
    const int generation = ++m_nGeneration;
    // Checked on the GUI thread before the copy below is made.
    if (answer.jsonData.size() > size_t(kMaxAnswerBytes)) {
        const QString text = QStringLiteral("应答数据过大(%1 字节), 超过上限 %2 字节, 未显示")
                                 .arg(answer.jsonData.size())
                                 .arg(kMaxAnswerBytes);
        showPlain(text);
        MLOG_ERROR(text);
        return;
    }
    // Decoding, parsing, the report and its column widths go to a worker;
    // the GUI thread only shows the result.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_pCancel = cancel;
    m_bBuilding = true;
    // The one copy made on the GUI thread: the answer is the queued call's.
    auto data = std::make_shared<const std::string>(answer.jsonData);
    // Everything the worker needs is captured by value, and the font is read here from the widget.
    // The worker reaches the frame only through m_oDone and the queued call.
    const Build build = m_oSpec.build;
    const bool settlement = m_oSpec.settlement;
    const VQryMoreHeader header = m_oShown;
    const QDateTime made = now();
    const QFont font = tb_content->reportFont();
    m_oPool.start([this, cancel, data, build, settlement, header, made, font, generation] {
        Outcome outcome = makeReport(*data, settlement, build, header, made, font, cancel.get());
        // The parsed answer is gone: give its pages back.
        ::malloc_trim(0);
        // A cancelled build is dropped whatever it produced.
        if (cancel->load())
            return;
        // Put before the call is queued, so finish always finds the value it was called for.
        m_oDone.put(generation, std::move(outcome));
        QMetaObject::invokeMethod(this, "finish", Qt::QueuedConnection, Q_ARG(int, generation));
    });
}

VQryMoreFrame::Outcome VQryMoreFrame::makeReport(const std::string& jsonData, bool settlement, Build build,
                                                 const VQryMoreHeader& header, const QDateTime& now,
                                                 const QFont& font, const std::atomic<bool>* cancel)
{
    Outcome outcome;
    // The answer is decoded as GBK without copying its bytes.
    const QString json = fromGbk(QByteArray::fromRawData(jsonData.data(), int(jsonData.size())));
    // Only settlement treats an empty answer as "not generated yet"; other specs send it to the
    // parser.
    if (settlement && json.isEmpty()) {
        outcome.text = QStringLiteral("结算数据未生成...");
        return outcome;
    }
    QVariant parsed;
    QString error;
    if (!MJson::parse(json.toUtf8(), parsed, &error)) {
        // The start of the answer tells what came; all of it would flood the area.
        const QString shown = json.size() > kParseErrorPrefix ? json.left(kParseErrorPrefix) + QChar(0x2026) : json;
        outcome.text = QStringLiteral("json parse error:json=%1,error info:%2").arg(shown, error);
        outcome.error = true;
        return outcome;
    }
    // A cancelled build returns an empty Outcome, with no document and no text.
    if (cancel != nullptr && cancel->load())
        return outcome;
    auto document = std::make_shared<VQryMoreReport::Document>(build(parsed, header, now));
    // The parsed tree is released before measuring, so both are not held at once.
    parsed = QVariant();
    outcome.widths = VQryMoreView::measure(*document, font, cancel);
    outcome.document = std::move(document);
    return outcome;
}

void VQryMoreFrame::finish(int generation)
{
    Outcome outcome;
    // take fails when a later result was put. The second test catches a later reply or failure
    // that raised the generation without putting anything, such as a too-large answer. Example: 3
    // is put, then failed() raises it to 4; take(3) succeeds, but 3 != 4, so it is dropped.
    if (!m_oDone.take(generation, outcome) || generation != m_nGeneration)
        return;
    m_bBuilding = false;
    m_pCancel.reset();
    if (outcome.document) {
        tb_content->setReport(std::move(outcome.document), std::move(outcome.widths));
        return;
    }
    showPlain(outcome.text);
    if (outcome.error)
        MLOG_ERROR(outcome.text);
}

void VQryMoreFrame::failed(int reqNo, const QString& message)
{
    // m_oSent stays marked as sent, so a later answer with the same reqNo would still replace this
    // text.
    if (!m_oSent.sent || reqNo != m_oSent.reqNo)
        return;
    m_bShown = true;
    m_oShown = m_oSent.header;
    stopBuilding();
    // Makes a running build's finish stale.
    ++m_nGeneration;
    // Settlement shows its "not generated" text whatever the message says.
    showPlain(m_oSpec.settlement ? QStringLiteral("结算数据未生成...") : QStringLiteral("查询失败:") + message);
}

void VQryMoreFrame::showPlain(const QString& text)
{
    // Plain text: what came from outside is shown, never rendered.
    tb_content->setPlainText(text);
}

void VQryMoreFrame::print()
{
    // Paper prints at high resolution, while writePdf uses screen resolution.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, m_pPanel);
    if (dialog.exec() == QDialog::Accepted)
        printReport(printer);
}

QString VQryMoreFrame::pdfName() const
{
    if (m_oSpec.settlement) {
        // The report on screen, or before any the account and day of the form.
        return m_bShown ? QStringLiteral("%1(%2)").arg(m_oShown.account, m_oShown.begin)
                        : QStringLiteral("%1(%2)").arg(m_sAccount, dt_begin->text());
    }
    return QStringLiteral("%1(%2)").arg(QString::fromUtf8(m_oSpec.pdfPrefix),
                                        now().toString(QStringLiteral("yyyyMMdd-hhmmss")));
}

void VQryMoreFrame::pdf()
{
    const QString name =
        askSaveFileName(m_pPanel, QStringLiteral("导出PDF文件"), pdfName(), QStringLiteral("*.pdf"), QStringLiteral("pdf"));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    // A written file is its own answer; a failure is told, as the text file's is.
    QString told;
    if (!writePdf(name, &told)) {
        MLOG_ERROR(QStringLiteral("导出PDF文件失败:%1").arg(name));
        MMsgDlg::error(QStringLiteral("导出失败:%1").arg(told), false, 0);
    }
}

bool VQryMoreFrame::writePdf(const QString& fileName, QString* told)
{
    QString why;
    // told can be null, and then the failure text goes to a local.
    if (told == nullptr)
        told = &why;
    // Printed into a scratch file first: the printer truncates its file before
    // it knows it can write, and the user's file must stay whole on a failure.
    // The scratch lies beside the file, so a full temporary folder plays no
    // part; the printer is given it through the folder's descriptor, a short
    // path whatever the file's. What prints cut off earlier (a kill) left
    // there goes first. What the file holds is seen after a failure: the
    // folder may have gone meanwhile.
    clearScratchBeside(fileName, ScratchLock::NotHeld);
    const auto failed = [&](int systemError, const QString& logged) {
        *told = writeFailureCause(systemError) + keptOnFailure(fileName);
        MLOG_ERROR(QStringLiteral("导出PDF文件:%1 失败 :%2").arg(fileName, logged));
        return false;
    };
    MScratchFolder scratch(fileName);
    if (!scratch.isValid())
        return failed(scratch.error(), QStringLiteral("无法建立临时文件夹(%1)").arg(scratch.errorString()));
    // Cleared so a stale error is not blamed for the print.
    errno = 0;
    int printError = 0;
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(scratch.draftPath());
        if (m_oSpec.settlement)
            printer.setPageSize(QPageSize(QPageSize::A2));
        const bool printed = printReport(printer);
        // The printer does not say why it could not write its file; the
        // system's error of its last write does.
        printError = errno;
        if (!printed)
            return failed(printError, QStringLiteral("无法打印到临时文件(%1)").arg(qt_error_string(printError)));
    }
    // Nor does it report a file it could not write whole: the file tells,
    // a PDF ends with its end-of-file line.
    QFile printed(scratch.draftPath());
    const QByteArray pdf = printed.open(QIODevice::ReadOnly) ? printed.readAll() : QByteArray();
    // trimmed lets a trailing newline after %%EOF pass. A missing or unreadable draft reads as
    // empty and fails here too.
    if (!pdf.trimmed().endsWith("%%EOF"))
        return failed(printError, QStringLiteral("临时文件不全(%1字节,%2)").arg(pdf.size()).arg(qt_error_string(printError)));
    QString failure;
    // On a failure, saveWholeFile fills told with the text the box shows.
    if (saveWholeFile(fileName, pdf, &failure, QString(), told))
        return true;
    MLOG_ERROR(QStringLiteral("导出PDF文件:%1 失败 :%2").arg(fileName, failure));
    return false;
}

void VQryMoreFrame::textFile()
{
    // The suggested name uses both editors' text, including the end editor even when it is hidden.
    const QString name = askSaveFileName(m_pPanel, QStringLiteral("导出文本文件"),
                                         QStringLiteral("%1(%2-%3)").arg(m_sAccount, dt_begin->text(), dt_end->text()),
                                         QStringLiteral("*.txt"), QStringLiteral("txt"));
    if (name.isEmpty()) {
        MMsgDlg::warning(QStringLiteral("未选中任何文件"), QStringLiteral("你必须选择你个文件."), false, 0, false);
        return;
    }
    QByteArray text;
    {
        // The stream is closed at the end of the block, which flushes it into text before the
        // save.
        QTextStream stream(&text, QIODevice::WriteOnly);
        stream << tb_content->toPlainText();
    }
    // A file the user already has stays whole when the write fails.
    QString failure;
    if (!saveWholeFile(name, text, &failure)) {
        MLOG_ERROR(QStringLiteral("导出文本文件:%1 失败 :%2").arg(name, failure));
        MMsgDlg::warning(QStringLiteral("文件打开失败"), QStringLiteral("不能打开文件:<br />") + name.toHtmlEscaped(),
                         false, 0, false);
        return;
    }
    // Success is reported through a warning box too.
    MMsgDlg::warning(QStringLiteral("导出成功"), false, 0);
}

bool VQryMoreFrame::printReport(QPrinter& printer)
{
    // Margins are set only when all four are zero, so margins chosen in the print dialog stay. The
    // view's print result is what writePdf takes as printed.
    QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (margins.isNull())
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    return tb_content->print(printer);
}
