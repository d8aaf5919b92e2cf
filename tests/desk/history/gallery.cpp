// Screenshots of the four history panels, logged in to the test risk server
// that answers from the fixtures: each panel with its report, the parse-error
// state, a selection with the context menu open, and the settlement's PDF
// pages at 50 dpi. Run under a real X server:
//   xvfb-run -a tollen_history_gallery <output folder>

#include "CThostFtdcMdApi.h"
#include "GalleryShots.h"
#include "HistorySession.h"
#include "RiskMetaTypes.h"
#include "TollenResources.h"
#include "VBZData.h"
#include "VQryMoreFrame.h"
#include "VQryMoreRiskMsg.h"
#include "VQryMoreSettement.h"
#include "VQryMoreTrading.h"
#include "VQryMoreTransTrading.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QProcess>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::string fixture(const char* name)
{
    // The file's bytes are spliced unchanged into the login text, so each fixture must itself be a
    // JSON value.
    QFile file(QStringLiteral(TOLLEN_HISTORY_DATA "/%1").arg(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// Queries and waits for the report; false when none came.
bool showReport(VPanel* panel, VQryMoreFrame* frame)
{
    // A fixed size and position make the shots of two runs the same size.
    panel->resize(1180, 640);
    panel->move(10, 10);
    panel->show();
    frame->cb_account->addItem(QStringLiteral("100001"));
    frame->dt_begin->setDateTime(QDateTime(QDate(2021, 4, 12), QTime(9, 30, 5)));
    frame->dt_end->setDateTime(QDateTime(QDate(2021, 4, 13), QTime(9, 30, 5)));
    // The title lines carry the account, so the wait ends once the report text contains it.
    frame->btn_ok->click();
    return waitUntil([&] { return frame->tb_content->toPlainText().contains(QStringLiteral("100001")); });
}

// Selects lines of the report area as a drag over them does.
void dragOver(VQryMoreView* area, int from, int to)
{
    // Synchronous events at line centres. The move carries LeftButton as held, so the view selects
    // from line from to line to.
    const auto send = [&](QEvent::Type type, int line, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, area->lineRect(line).center(), button, held, Qt::NoModifier);
        QApplication::sendEvent(area->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The panel with its context menu open over the report, from the screen.
void shootWithMenu(VPanel* panel, VQryMoreView* area, const QPoint& at, const QString& name)
{
    panel->show();
    panel->raise();
    // The panel is raised and settled first, because the shot below is taken from the screen. Only
    // a screen grab includes the popup menu, which is a separate top-level window.
    gallery::settle();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, area->viewport()->mapToGlobal(at));
    QApplication::sendEvent(area->viewport(), &event);
    gallery::settle();
    // frameGeometry includes the window decorations, so the shot shows the whole window.
    const QRect frame = panel->frameGeometry();
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString file = gallery::folder().filePath(name + ".png");
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
        ++gallery::failures();
    } else {
        std::printf("%s\n", qPrintable(file));
    }
    // Closing the menu keeps it from covering the next panel or catching its input.
    if (QWidget* menu = QApplication::activePopupWidget())
        menu->close();
    panel->hide();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A nonzero code means the output folder argument was not usable.
    if (const int code = gallery::takeFolderArgument(argc, argv))
        return code;
    initTollenResources();
    QFile style(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(fromGbk(style.readAll()));
    CThostFtdcInstrumentField instrument{};
    std::strcpy(instrument.InstrumentID, "rb2505");
    instrument.PriceTick = 1;
    // Registered in g_pBZData before any panel builds a report, so the fixtures' rb2505 rows find
    // it.
    g_pBZData->setInstrument(instrument);

    // Fixed, so that the shots and PDF files of two runs compare.
    VQryMoreFrame::setClock([] { return QDateTime(QDate(2021, 4, 13), QTime(15, 30, 0)); });
    HistorySession session;
    std::string why;
    // The four fixtures go into one JSON object under the history key, which the test server
    // answers from.
    if (!session.login(R"("history": {"9527": )" + fixture("settlement.json") + R"(, "9528": )"
                           + fixture("riskmsg.json") + R"(, "9529": )" + fixture("transfers.json")
                           + R"(, "9530": )" + fixture("trades.json") + "}",
                       &why)) {
        std::fprintf(stderr, "no session: %s\n", why.c_str());
        return 1;
    }
    // Each factory returns VPanel*, so the lambdas, which capture nothing, all convert to the same
    // function pointer type.
    const struct
    {
        const char* name;
        VPanel* (*make)();
    } panels[] = {
        {"settlement", [] { return static_cast<VPanel*>(new VQryMoreSettement); }},
        {"riskmsg", [] { return static_cast<VPanel*>(new VQryMoreRiskMsg); }},
        {"trades", [] { return static_cast<VPanel*>(new VQryMoreTrading); }},
        {"transfers", [] { return static_cast<VPanel*>(new VQryMoreTransTrading); }},
    };
    for (const auto& p : panels) {
        // Each panel is deleted at the end of its iteration, before the next one is built.
        std::unique_ptr<VPanel> panel(p.make());
        auto* frame = panel->findChild<VQryMoreFrame*>();
        if (!showReport(panel.get(), frame)) {
            std::fprintf(stderr, "no report in %s\n", p.name);
            ++gallery::failures();
            continue;
        }
        gallery::shoot(panel.get(), QStringLiteral("history_%1").arg(QLatin1String(p.name)));
        if (std::strcmp(p.name, "settlement") == 0) {
            const QString pdf = gallery::folder().filePath(QStringLiteral("history_settlement.pdf"));
            // pdftoppm writes one PNG per page at 50 dpi under the history_settlement_page prefix.
            // A nonzero exit, or a PDF that could not be written, counts as a failure.
            if (!frame->writePdf(pdf)
                || QProcess::execute(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf,
                                      gallery::folder().filePath(QStringLiteral("history_settlement_page"))})
                       != 0) {
                std::fprintf(stderr, "no settlement pages\n");
                ++gallery::failures();
            }
        }
        if (std::strcmp(p.name, "trades") == 0) {
            // A report of several pages on the default page.
            QString rows;
            for (int i = 0; i < 300; ++i)
                rows += QStringLiteral(R"(%1{"InvestorID":"100001","InstrumentID":"rb2505","Price":%2.0,"Volume":1})")
                            .arg(i == 0 ? "" : ",")
                            .arg(3500 + i);
            kuno::risk::ReqBZDataInfo longer;
            // The answer carries the reqNo of the query just sent, as the server's reply would,
            // and is GBK-encoded like the server's texts.
            longer.reqNo = frame->sentQuery().reqNo;
            longer.jsonData = toGbk("[" + rows + "]").toStdString();
            // The slot is invoked by name and synchronously, and the report is then built until
            // building() turns false.
            QMetaObject::invokeMethod(panel.get(), "doRescJsonData", Qt::DirectConnection,
                                      Q_ARG(kuno::risk::ReqBZDataInfo, longer));
            waitUntil([&] { return !frame->building(); });
            if (!frame->writePdf(gallery::folder().filePath(QStringLiteral("history_trades_pages.pdf")))) {
                std::fprintf(stderr, "no trades PDF\n");
                ++gallery::failures();
            }
            // 10,000 trades: the first screen of a long report, scrolled to its top.
            QStringList many;
            // Row i trades at 09:00 plus i seconds (i = 0 gives 09:00:00, i = 9999 gives
            // 11:46:39). Direction is i % 2, OffsetFlag is i % 3 and Price is 3500 + i % 50.
            // CloseProfit is 0.0 when i % 3 is 0 and 10.5 otherwise (i = 1 gives "1", "1", 3501.0
            // and 10.5).
            for (int i = 0; i < 10000; ++i)
                many << QStringLiteral(R"({"BrokerID":"9999","InvestorID":"100001","InstrumentID":"rb2505",)"
                                       R"("TradingDay":"20210413","TradeDate":"20210413","TradeTime":"%1",)"
                                       R"("Direction":"%2","OffsetFlag":"%3","Price":%4.0,"Volume":1,)"
                                       R"("Commission":3.5,"CloseProfit":%5})")
                            .arg(QTime(9, 0).addSecs(i).toString(QStringLiteral("hh:mm:ss")))
                            .arg(i % 2)
                            .arg(i % 3)
                            .arg(3500 + i % 50)
                            .arg(i % 3 ? 10.5 : 0.0, 0, 'f', 1);
            longer.jsonData = toGbk("[" + many.join(',') + "]").toStdString();
            QMetaObject::invokeMethod(panel.get(), "doRescJsonData", Qt::DirectConnection,
                                      Q_ARG(kuno::risk::ReqBZDataInfo, longer));
            // 60 s, to give the 10,000-row build time to finish.
            waitUntil([&] { return !frame->building(); }, 60000);
            gallery::shoot(panel.get(), QStringLiteral("history_trades_10000"));
            // Rows 2 to 6 selected, and the menu a right click on them opens.
            dragOver(frame->tb_content, 6, 10);
            gallery::shoot(panel.get(), QStringLiteral("history_trades_selection"));
            shootWithMenu(panel.get(), frame->tb_content, frame->tb_content->lineRect(8).center(),
                          QStringLiteral("history_trades_menu"));
        }
        if (std::strcmp(p.name, "riskmsg") == 0) {
            kuno::risk::ReqBZDataInfo broken;
            broken.reqNo = frame->sentQuery().reqNo;
            // The JSON text is cut off unterminated, so parsing fails and the panel shows its
            // parse-error state.
            broken.jsonData = toGbk(QStringLiteral(R"([{"Remarks":"<b>未完</b>")")).toStdString();
            QMetaObject::invokeMethod(panel.get(), "doRescJsonData", Qt::DirectConnection,
                                      Q_ARG(kuno::risk::ReqBZDataInfo, broken));
            waitUntil([&] { return !frame->building(); });
            gallery::shoot(panel.get(), QStringLiteral("history_riskmsg_parse_error"));
        }
    }
    // The exit code is nonzero if any panel, shot or PDF failed.
    return gallery::failures() == 0 ? 0 : 1;
}
