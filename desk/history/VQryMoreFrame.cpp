#include "VQryMoreFrame.h"

#include "KunoRiskRecords.h"
#include "MFunctions.h"
#include "MJson.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VBZRisk.h"
#include "VDispatcher.h"
#include "VPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

constexpr int kBoxMs = 5000;

std::function<QDateTime()>& reportClock()
{
    static std::function<QDateTime()> current = [] { return QDateTime::currentDateTime(); };
    return current;
}

// The settlement's report area starts as the form left it: an empty
// document in SimSun 9 pt, which the reports inherit.
constexpr const char* kSettlementStart =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;\">\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
    "-qt-block-indent:0; text-indent:0px;\"><br /></p></body></html>";

// The resolution a document is laid out for when nothing else is set.
qreal layoutDpi(bool horizontal)
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 100;
    return qRound(horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY());
}

void queryFailed(const QString& text)
{
    MMsgDlg::error(text, true, kBoxMs);
}

} // namespace

VQryMoreFrame::VQryMoreFrame(VPanel* panel, const Spec& spec) : QObject(panel), m_pPanel(panel), m_oSpec(spec)
{
    setObjectName(QStringLiteral("qryMoreForm"));
    setupUi();
    init();
}

VQryMoreFrame::~VQryMoreFrame() = default;

QDateTime VQryMoreFrame::now()
{
    return reportClock()();
}

void VQryMoreFrame::setClock(std::function<QDateTime()> clockNow)
{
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
    if (m_oSpec.settlement) {
        btn_text = button("btn_text", "导出文本");
        horizontalLayout_3->addWidget(btn_text);
    }

    horizontalLayout_4->addLayout(horizontalLayout);
    horizontalLayout_4->addLayout(horizontalLayout_2);
    horizontalLayout_4->addLayout(horizontalLayout_3);
    verticalLayout->addWidget(groupBox);

    tb_content = new QTextBrowser(panel);
    tb_content->setObjectName(QStringLiteral("tb_content"));
    if (m_oSpec.settlement) {
        tb_content->setLineWrapMode(QTextEdit::NoWrap);
        tb_content->setAcceptRichText(false);
        tb_content->setTextInteractionFlags(Qt::NoTextInteraction);
        tb_content->setOpenLinks(false);
        tb_content->setHtml(QString::fromUtf8(kSettlementStart));
    }
    verticalLayout->addWidget(tb_content);
}

void VQryMoreFrame::init()
{
    // Whole seconds, as the editors show them.
    QDateTime current = now();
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
}

void VQryMoreFrame::addAccount(const QString& account)
{
    cb_account->addItem(account);
}

void VQryMoreFrame::removeAccount(const QString& account)
{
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
    QString begin;
    QString end;
    QString err;
    if (!checkDateRange(begin, end, err)) {
        MLOG_ERROR(err);
        queryFailed(QStringLiteral("查询失败:") + err);
        return;
    }
    // The map writes "begin" before "end".
    const QString json = QString::fromUtf8(
        MJson::serialize(QVariantMap{{QStringLiteral("begin"), begin}, {QStringLiteral("end"), end}}));

    m_sAccount = cb_account->currentText();
    if (m_sAccount.isEmpty()) {
        queryFailed(QStringLiteral("请选择要查询的账号"));
        return;
    }
    VBZRisk* risk = VDispatcher::instance() ? VDispatcher::instance()->bzRisk() : nullptr;
    if (risk == nullptr)
        return;
    // What the answer is shown under, as the form reads now.
    const VQryMoreHeader header{m_sAccount, dt_begin->text(), dt_end->text()};
    int reqNo = 0;
    if (!m_oSpec.send(*risk, m_sAccount, reqNo, json, err)) {
        MLOG_ERROR(err);
        queryFailed(QStringLiteral("查询失败:") + err);
        return;
    }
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
    m_bShown = true;
    m_oShown = m_oSent.header;
    tb_content->clear();

    const QString json = fromGbk(QByteArray::fromStdString(answer.jsonData));
    if (m_oSpec.settlement && json.isEmpty()) {
        showPlain(QStringLiteral("结算数据未生成..."));
        return;
    }
    QVariant parsed;
    QString error;
    if (!MJson::parse(json.toUtf8(), parsed, &error)) {
        const QString text = QStringLiteral("json parse error:json=%1,error info:%2").arg(json, error);
        showPlain(text);
        MLOG_ERROR(text);
        return;
    }
    tb_content->append(m_oSpec.report(parsed, m_oShown, now()));
}

void VQryMoreFrame::showPlain(const QString& text)
{
    // Plain text: what came from outside is shown, never rendered.
    tb_content->setPlainText(text);
}

void VQryMoreFrame::print()
{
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
    QString name =
        QFileDialog::getSaveFileName(m_pPanel, QStringLiteral("导出PDF文件"), pdfName(), QStringLiteral("*.pdf"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    // The user is told nothing either way; the log says what failed.
    if (!writePdf(name))
        MLOG_ERROR(QStringLiteral("导出PDF文件失败:%1").arg(name));
}

bool VQryMoreFrame::writePdf(const QString& fileName)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    if (m_oSpec.settlement)
        printer.setPageSize(QPageSize(QPageSize::A2));
    // The printer does not report a file it could not open: the file tells.
    const QFileInfo before(fileName);
    const QDateTime changed = before.exists() ? before.lastModified() : QDateTime();
    if (!printReport(printer))
        return false;
    const QFileInfo after(fileName);
    return after.size() > 0 && (changed.isNull() || after.lastModified() != changed);
}

void VQryMoreFrame::textFile()
{
    QString name = QFileDialog::getSaveFileName(m_pPanel, QStringLiteral("导出文本文件"),
                                                QStringLiteral("%1(%2-%3)").arg(m_sAccount, dt_begin->text(), dt_end->text()),
                                                QStringLiteral("*.txt"));
    if (name.isEmpty()) {
        MMsgDlg::warning(QStringLiteral("未选中任何文件"), QStringLiteral("你必须选择你个文件."), false, 0, false);
        return;
    }
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".txt");
    QFile file(name);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (written) {
        QTextStream stream(&file);
        stream << tb_content->toPlainText();
        stream.flush();
        written = stream.status() == QTextStream::Ok && file.flush();
        file.close();
        written = written && file.error() == QFileDevice::NoError;
    }
    if (!written) {
        MMsgDlg::warning(QStringLiteral("文件打开失败"), QStringLiteral("不能打开文件:<br />") + name.toHtmlEscaped(),
                         false, 0, false);
        return;
    }
    MMsgDlg::warning(QStringLiteral("导出成功"), false, 0);
}

bool VQryMoreFrame::printReport(QPrinter& printer)
{
    // What QTextDocument::print does for a document that is not paginated,
    // with the copy laid out once: print lays its clone out three times
    // (when the layout is made, for the margins, for the page size), which
    // for a long report costs more than all the rest.
    const QTextDocument* source = tb_content->document();
    QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (margins.isNull())
        printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter painter(&printer);
    if (!painter.isActive())
        return false;

    // The copy gets the printer and its pages before it holds the text, so
    // that inserting it is its only layout.
    QTextDocument copy;
    copy.documentLayout()->setPaintDevice(painter.device());
    copy.setDefaultFont(source->defaultFont());
    copy.setDefaultTextOption(source->defaultTextOption());
    copy.setIndentWidth(source->indentWidth());
    copy.setDefaultStyleSheet(source->defaultStyleSheet());
    const QPaintDevice* shown = source->documentLayout()->paintDevice();
    const qreal sourceDpiX = shown != nullptr ? shown->logicalDpiX() : layoutDpi(true);
    const qreal sourceDpiY = shown != nullptr ? shown->logicalDpiY() : layoutDpi(false);
    const qreal scaleX = painter.device()->logicalDpiX() / sourceDpiX;
    const qreal scaleY = painter.device()->logicalDpiY() / sourceDpiY;
    // 2 cm, scaled to the device by the layout.
    const int marginX = int((2 / 2.54) * sourceDpiX);
    const int marginY = int((2 / 2.54) * sourceDpiY);
    QTextFrameFormat frame = source->rootFrame()->frameFormat();
    frame.setLeftMargin(marginX);
    frame.setRightMargin(marginX);
    frame.setTopMargin(marginY);
    frame.setBottomMargin(marginY);
    copy.rootFrame()->setFrameFormat(frame);
    const QRectF body(0, 0, printer.width(), printer.height());
    copy.setPageSize(body.size());
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(source));

    const int dpiY = painter.device()->logicalDpiY();
    const QPointF pageNumberPos(body.width() - marginX * scaleX,
                                body.height() - marginY * scaleY
                                    + QFontMetrics(copy.defaultFont(), painter.device()).ascent() + 5 * dpiY / 72.0);
    int fromPage = printer.fromPage();
    int toPage = printer.toPage();
    if (fromPage == 0 && toPage == 0) {
        fromPage = 1;
        toPage = copy.pageCount();
    }
    fromPage = qMax(1, fromPage);
    toPage = qMin(copy.pageCount(), toPage);
    for (int page = fromPage; page <= toPage; ++page) {
        if (page > fromPage && !printer.newPage())
            return false;
        painter.save();
        painter.translate(body.left(), body.top() - (page - 1) * body.height());
        const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        painter.setClipRect(view);
        context.clip = view;
        // Black on paper, whatever the palette.
        context.palette.setColor(QPalette::Text, Qt::black);
        copy.documentLayout()->draw(&painter, context);
        painter.setClipping(false);
        painter.setFont(QFont(copy.defaultFont()));
        const QString number = QString::number(page);
        painter.drawText(qRound(pageNumberPos.x() - painter.fontMetrics().horizontalAdvance(number)),
                         qRound(pageNumberPos.y() + view.top()), number);
        painter.restore();
    }
    return painter.end() && printer.printerState() != QPrinter::Error;
}
