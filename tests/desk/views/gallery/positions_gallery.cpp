// The positions view with a few rows, then after a round of ticks; the
// position detail box; the close-position dialog of a row. One screenshot
// each into the folder given on the command line. Run under a real X server.

#include "ClosePositionDialog.h"
#include "FieldCopy.h"
#include "GalleryShots.h"
#include "MMsgDlg.h"
#include "TollenResources.h"
#include "VBZData.h"
#include "VInvPstModel.h"
#include "VInvPstView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// Registers an instrument in g_pBZData with only its id, price tick and volume multiple set. All
// other fields stay zero from the value-initialisation.
void addInstrument(const char* id, double priceTick, int multiple)
{
    CThostFtdcInstrumentField instrument{};
    std::strcpy(instrument.InstrumentID, id);
    instrument.PriceTick = priceTick;
    instrument.VolumeMultiple = multiple;
    g_pBZData->setInstrument(instrument);
}

// Derives the money fields from price, volume and multiple. For ("80010001", "rb2605", '2', 12, 2,
// 3480, 10): PositionDate is '2' because today (2) differs from volume (12), both costs are 3480 ×
// 12 × 10 = 417600, UseMargin is 41760 and Commission is 12 × 1.5 = 18.
kuno::risk::InvestorPosition position(const char* investor, const char* instrument, char direction, int volume,
                                      int today, double openPrice, int multiple)
{
    kuno::risk::InvestorPosition p{};
    std::strcpy(p.InvestorID, investor);
    std::strcpy(p.InstrumentID, instrument);
    p.PosiDirection = direction;
    p.HedgeFlag = '1';
    p.PositionDate = today == volume ? '1' : '2';
    p.Position = volume;
    p.TodayPosition = today;
    p.OpenCost = openPrice * volume * multiple;
    p.PositionCost = p.OpenCost;
    p.UseMargin = p.OpenCost * 0.1;
    p.Commission = volume * 1.5;
    return p;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A non-zero code from takeFolderArgument ends the program with that code before any widget
    // exists.
    if (const int code = gallery::takeFolderArgument(argc, argv))
        return code;
    // A program folder of its own: the view keeps its header state there.
    QTemporaryDir program;
    QDir(program.path()).mkpath("bin");
    QDir(program.path()).mkpath("config");
    QFile::copy(QStringLiteral(TOLLEN_TREE_BIN "/../config/logo.png"), program.path() + "/config/logo.png");
    // With bin as the working folder, paths relative to it reach the sibling config folder, the
    // same bin/../config layout the logo is copied from.
    QDir::setCurrent(program.path() + "/bin");
    initTollenResources();
    // A missing style sheet ends the program with exit code 1.
    if (!gallery::applyStyleSheet()) {
        std::fprintf(stderr, "style sheet missing from the resources\n");
        return 1;
    }

    addInstrument("rb2605", 1, 10);
    addInstrument("au2606", 0.02, 1000);
    addInstrument("IF2603", 0.2, 300);
    {
        VInvPstView view;
        view.resize(1240, 260);
        view.move(10, 10);
        view.doRecvInvPstData(position("80010001", "rb2605", '2', 12, 2, 3480, 10));
        view.doRecvInvPstData(position("80010001", "rb2605", '3', 5, 5, 3512, 10));
        view.doRecvInvPstData(position("80010002", "au2606", '2', 3, 1, 612.36, 1000));
        view.doRecvInvPstData(position("80010003", "IF2603", '3', 2, 0, 3925.4, 300));
        // This row, 80010003 in rb2605 with direction '1', gets no profit update below, so the
        // second shot keeps one untouched row.
        view.doRecvInvPstData(position("80010003", "rb2605", '1', 10, 10, 3490, 10));
        gallery::shoot(&view, "positions_received");

        // Rows are named by investor, instrument and direction, given as a one-character string
        // that matches the PosiDirection received above.
        view.doUpdatePositionProfit("80010001", "rb2605", "2", 3120, 3506, 420720, 3120);
        view.doUpdatePositionProfit("80010001", "rb2605", "3", 300, 3506, 175300, 300);
        view.doUpdatePositionProfit("80010002", "au2606", "2", 2160, 613.08, 1839240, 2160);
        view.doUpdatePositionProfit("80010003", "IF2603", "3", -1440, 3927.8, 2356680, -1440);
        gallery::shoot(&view, "positions_ticked");

        // "仓位明细" of the first row, two levels of descendants, one id with
        // characters that HTML would take for markup.
        VInvPstView::AccountTree tree;
        tree.childAccountsByDepth = [](const QString&) {
            return QMap<int, QStringList>{{1, {"8001<a>", "80010005"}}, {2, {"80010009"}}};
        };
        view.setAccountTree(tree);
        view.doRecvInvPstData(position("8001<a>", "rb2605", '2', 3, 3, 3500, 10));
        view.doRecvInvPstData(position("80010005", "rb2605", '2', 1, 0, 3500, 10));
        view.doRecvInvPstData(position("80010009", "rb2605", '2', 4, 4, 3500, 10));
        view.show();
        gallery::settle();
        QTableView* table = view.tableView();
        // Opens the context menu as a right click on the centre of the first row's second cell
        // would, then hides it; the heading and HTML are read from the view afterwards.
        view.doRightMenu(table->visualRect(table->model()->index(0, 1)).center());
        view.contextMenu()->hide();
        MMsgDlg detail;
        detail.setMessage(view.detailHeading(), view.detailHtml(), QStringLiteral("仓位明细"), MMsgDlg::Ok,
                          MMsgDlg::Cancel, MMsgDlg::Ok, false, 5000, true, MMsgDlg::Info);
        detail.move(40, 40);
        gallery::shoot(&detail, "position_detail");

        // Volume 12, today 2, multiple 10, instrument, direction and investor all match the first
        // position received.
        ClosePositionDialog dialog(12, 2, 10, "rb2605", "2", "80010001", QString(), &view);
        dialog.move(40, 40);
        gallery::shoot(&dialog, "close_position_dialog");
    }

    return gallery::failures() == 0 ? 0 : 1;
}
