/*
 * Builds the positions panel: a table that shows a VInvPstModel through a VInvPstFilter and is fed
 * by position records and by the market feed. A position record for an account, instrument and
 * direction adds, rewrites or removes that row; after a removal the account's sums go out through
 * statistic. A change of current account resets every row's visibility, then refilters. The
 * context menu copies the clicked row's account, instrument, direction and volume into members,
 * which the close and detail actions later read. Header state is read from the config files at
 * setup and saved again at destruction.
 */
#include "VInvPstView.h"

#include "ColumnFit.h"
#include "ClosePositionDialog.h"
#include "FieldCopy.h"
#include "MMsgDlg.h"
#include "TradingFormulas.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VInvPstModel.h"
#include "ViewState.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

using M = VInvPstModel;

namespace {
const char* const kStatePath = "../config/VInvPstView";
const char* const kStateBackup = "../config/VInvPstView.bac";

// Two decimals when there is no instrument or no business data; otherwise the instrument's price
// precision.
int decimalsOf(const QString& instrument)
{
    if (instrument.isEmpty() || g_pBZData.isNull())
        return 2;
    return g_pBZData->pricePrecision(instrument);
}

// The direction of the menu row in words; `other` for any other code.
QString directionWords(char direction, const char* other)
{
    switch (direction) {
    case '1':
        return QStringLiteral("净");
    case '2':
        return QStringLiteral("多头");
    case '3':
        return QStringLiteral("空头");
    default:
        return QString::fromUtf8(other);
    }
}

// A direction cell read as a number and turned back into its code.
char directionCode(const QString& cell)
{
    // Only single-digit cells survive the round trip: "2" gives 2 + '0' = '2', while a non-numeric
    // cell reads as 0 and gives '0'.
    return char(cell.toInt() + '0');
}
} // namespace

VInvPstView::VInvPstView(QWidget* parent) : VPanel(parent)
{
    if (objectName().isEmpty())
        setObjectName("VInvPstView");
    resize(400, 300);
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setObjectName("verticalLayout");
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pView = new QTableView(this);
    m_pView->setObjectName("tb_view");
    m_pLayout->addWidget(m_pView);
    setWindowTitle("持仓信息");
    // Done before setupTable, so the widgets it matches by name exist.
    QMetaObject::connectSlotsByName(this);

    setupTable();
    createRightMenu();
}

VInvPstView::~VInvPstView()
{
    // Unless the main window's close saved it; only logs a failure.
    saveHeaderState();
}

void VInvPstView::setupTable()
{
    // Both models are children of the view and are deleted with it.
    m_pModel = new VInvPstModel(m_pView);
    m_pFilter = new VInvPstFilter(m_pView);
    // The filter is given its source before the view gets the filter, so the view's first read
    // already sees the mapped rows.
    m_pFilter->setSourceModel(m_pModel);

    QHeaderView* header = m_pView->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_pView->verticalHeader()->hide();
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->adjustSize();
    m_pView->setModel(m_pFilter);

    // These three columns hold code characters, which their delegates draw.
    m_pView->setItemDelegateForColumn(M::PosiDirection, new VPosiDirectionDelegate(this));
    m_pView->setItemDelegateForColumn(M::HedgeFlag, new VHedgeFlagDelegate(this));
    m_pView->setItemDelegateForColumn(M::PositionDate, new VInstDateDelegate(this));
    // Each money column is fitted to moneySample() and the date column to the delegate's words for
    // code "2".
    QHash<int, QString> samples;
    for (int column : {M::AvgOpenPrice, M::AvgPositionPrice, M::LastPrice, M::Commission, M::PositionProfit,
                       M::FloatProfit, M::UseMargin, M::MarketValue})
        samples.insert(column, moneySample());
    samples.insert(M::PositionDate, VInstDateDelegate::words("2"));
    keepColumnsFitting(m_pView, samples);

    // Records come queued from the link library's threads as copies.
    qRegisterMetaType<kuno::risk::InvestorPosition>("kuno::risk::InvestorPosition");
    // Each connection is made only if its part exists; without the response part no records
    // arrive, and without the risk part close requests reach nothing.
    if (VDispatcher* dispatcher = VDispatcher::instance()) {
        if (dispatcher->bzRiskRsp() != nullptr)
            connect(dispatcher->bzRiskRsp(), &VBZRiskRsp::onRecvInvPstData, this, &VInvPstView::doRecvInvPstData);
        if (dispatcher->bzRisk() != nullptr)
            connect(this, SIGNAL(onClosePosition(QString,QString,char,char,int)), dispatcher->bzRisk(),
                    SLOT(doBZClosePosition(QString,QString,char,char,int)));
    }
    m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pView, &QWidget::customContextMenuRequested, this, &VInvPstView::doRightMenu);
    connect(m_pView, &QAbstractItemView::doubleClicked, this, &VInvPstView::doDoubleClicked);

    // Restores the widths and order saved earlier, before the sort indicator is reset below.
    readViewSatate(kStatePath, kStateBackup);

    // A restored sort indicator does not survive: the rows come unsorted.
    header->setSortIndicator(M::InvestorID, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    // Clicking a section sorts the model itself, in the order the header's indicator holds at that
    // moment.
    connect(header, &QHeaderView::sectionClicked, this, &VInvPstView::doSort);
}

void VInvPstView::createRightMenu()
{
    m_pMenu = new QMenu(m_pView);
    m_pCloseAction = new QAction("强平持仓", m_pMenu);
    connect(m_pCloseAction, &QAction::triggered, this, &VInvPstView::doBZClosePosition);
    m_pMenu->addAction(m_pCloseAction);
    m_pDetailAction = new QAction("仓位明细", m_pMenu);
    connect(m_pDetailAction, &QAction::triggered, this, &VInvPstView::doBZDetailPosition);
    m_pMenu->addAction(m_pDetailAction);
}

bool VInvPstView::connectMarketFeed(QObject* feed)
{
    if (feed == nullptr)
        return false;
    // The tick struct crosses threads through a queued connection, so it must be a registered
    // metatype.
    qRegisterMetaType<CThostFtdcDepthMarketDataField>("CThostFtdcDepthMarketDataField");
    const bool profits =
        connect(feed, SIGNAL(onUpdatePositionProfit(QString,QString,QString,double,double,double,double)), this,
                SLOT(doUpdatePositionProfit(QString,QString,QString,double,double,double,double)));
    const bool ticks = connect(feed, SIGNAL(onRecvDepthMarketData(CThostFtdcDepthMarketDataField)), this,
                               SLOT(doRecvMarketData(CThostFtdcDepthMarketDataField)));
    // The signatures are strings, so a mismatch shows only at run time, as a false return from
    // connect.
    return profits && ticks;
}

QString VInvPstView::writeHeaderState()
{
    return saveViewSatate(kStatePath, kStateBackup);
}

QString VInvPstView::saveViewSatate(const QString& path, const QString& backupPath)
{
    return ::saveViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

void VInvPstView::readViewSatate(const QString& path, const QString& backupPath)
{
    ::readViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

QString VInvPstView::priceText(double value, const QString& instrument)
{
    return QString::number(value, 'f', decimalsOf(instrument));
}

QString VInvPstView::currentAccount() const
{
    // An unset function answers as an empty tree, here with an empty account.
    return m_oTree.currentAccount ? m_oTree.currentAccount() : QString();
}

QStringList VInvPstView::childAccounts(const QString& account) const
{
    // No children for an empty account, or when the function is unset.
    return m_oTree.childAccounts && !account.isEmpty() ? m_oTree.childAccounts(account) : QStringList();
}

int VInvPstView::sourceRow(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // Indexes from the view come from the filter and are mapped back; an index of the model itself
    // is used as it is.
    const QModelIndex source = index.model() == m_pFilter ? m_pFilter->mapToSource(index) : index;
    return source.isValid() ? source.row() : -1;
}

void VInvPstView::doCurrentAccountChange(const QString& sAccount)
{
    const QStringList children = childAccounts(sAccount);
    // Shown rows belong to the account itself or to any of its descendants.
    const QSet<QString> shown(children.begin(), children.end());
    m_pModel->setVisibility(
        [&](const QString& account) { return account == sAccount || shown.contains(account); });
    // setVisibility only marks rows; the filter rebuilds its mapping here.
    m_pFilter->refilter();

    // The last row of the account itself becomes the current one.
    for (int row = m_pModel->rowCount() - 1; row >= 0; --row) {
        if (m_pModel->row(row).account == sAccount) {
            m_pView->setCurrentIndex(m_pFilter->mapFromSource(m_pModel->index(row, M::InvestorID)));
            break;
        }
    }
}

void VInvPstView::doCurrentAccountUpdate(const QString&) {}

void VInvPstView::doRecvInvPstData(const kuno::risk::InvestorPosition& in_Res)
{
    const QString account = fieldText(in_Res.InvestorID);
    // Records without an account are dropped.
    if (account.isEmpty())
        return;
    const QString instrument = fieldText(in_Res.InstrumentID);
    const int found = m_pModel->findRow(account, instrument, M::charText(in_Res.PosiDirection));
    // A position below one means closed: the row goes, and a record for a row that does not exist
    // is ignored.
    if (in_Res.Position < 1) {
        if (found < 0)
            return;
        m_pModel->removeRow(found);
        // The feed sums an account only when a tick finds it holding the
        // instrument: the funds follow a close now, to zero after the last.
        double sums[4];
        // The return is ignored because an account with no rows left gets zeros, which are sent as
        // they are.
        m_pModel->accountSums(account, sums);
        emit statistic(account, sums[0], sums[1], sums[2], sums[3]);
        return;
    }

    // Zero-initialized, so without business data the derived prices are computed from zeros.
    CThostFtdcInstrumentField inst{};
    CThostFtdcDepthMarketDataField tick{};
    if (!g_pBZData.isNull()) {
        g_pBZData->getInstrument(instrument, inst);
        g_pBZData->getDepthMarketData(instrument, tick);
    }
    const int decimals = decimalsOf(instrument);
    M::Row row;
    row.account = account;
    row.instrument = instrument;
    row.direction = in_Res.PosiDirection;
    row.hedgeFlag = in_Res.HedgeFlag;
    row.positionDate = in_Res.PositionDate;
    row.setNumber(M::AvgOpenPrice, avgOpenPrice(in_Res, inst), decimals);
    row.setNumber(M::AvgPositionPrice, avgPositionPrice(in_Res, inst), decimals);
    row.setNumber(M::LastPrice, lastPriceOf(tick), decimals);
    row.setNumber(M::Commission, in_Res.Commission, decimals);
    row.setNumber(M::PositionProfit, in_Res.PositionProfit, decimals);
    row.setNumber(M::FloatProfit, floatProfit(in_Res, tick, inst), decimals);
    // Yesterday's volume is the total less today's: a position of 5 with 2 opened today shows 3.
    row.setNumber(M::YesterdayPosition, double(in_Res.Position) - in_Res.TodayPosition, 0);
    row.setNumber(M::TodayPosition, in_Res.TodayPosition, 0);
    row.setNumber(M::ClosableVolume, in_Res.Position, 0);
    row.setNumber(M::UseMargin, in_Res.UseMargin, decimals);
    // Two decimals until the first tick writes the instrument's.
    row.setNumber(M::MarketValue, marketValue(in_Res, inst, tick), 2);

    // A known row is rewritten in place and keeps its visibility.
    if (found >= 0) {
        m_pModel->replaceRow(found, row);
        return;
    }
    const QString current = currentAccount();
    // A new row is hidden only if a current account is set, the row belongs to another account,
    // and that account is not below the current one.
    if (!current.isEmpty() && current != account) {
        row.visible = m_oTree.isDescendant ? m_oTree.isDescendant(account, current)
                                           : childAccounts(current).contains(account);
    }
    m_pModel->appendRow(row);
}

void VInvPstView::doUpdatePositionProfit(const QString& currAccount, const QString& instrument,
                                         const QString& direction, double value, double price, double marketValue,
                                         double dOpenValue)
{
    // Ticks never add rows.
    const int row = m_pModel->findRow(currAccount, instrument, direction);
    if (row >= 0)
        m_pModel->updateLive(row, price, value, dOpenValue, marketValue, decimalsOf(instrument));
}

void VInvPstView::doRightMenu(const QPoint& pos)
{
    const int row = sourceRow(m_pView->indexAt(pos));
    if (row < 0)
        return;
    // The row's values are copied now, so the menu actions still use them if the rows change
    // before an action fires.
    m_sMenuAccount = m_pModel->text(row, M::InvestorID);
    m_sMenuInstrument = m_pModel->text(row, M::InstrumentID);
    m_cMenuDirection = directionCode(m_pModel->text(row, M::PosiDirection));
    m_iMenuVolume = m_pModel->text(row, M::ClosableVolume).toInt();
    // No menu for a row with an empty account.
    if (!m_sMenuAccount.isEmpty())
        m_pMenu->popup(QCursor::pos());
}

void VInvPstView::doBZClosePosition(bool)
{
    const QString question = QString("确定强平账号：%1,合约：%2，方向：%3 吗？")
                                 .arg(m_sMenuAccount, m_sMenuInstrument, directionWords(m_cMenuDirection, "未知"));
    // Nothing is sent unless the user answers Yes.
    if (!MMsgDlg::question(question, MMsgDlg::Yes, MMsgDlg::Yes, MMsgDlg::No))
        return;
    qDebug() << "发起强平" << question;
    // A '2' row is sent as '1' and every other row as '0'. The new code is stored back in the menu
    // direction and stays there until the next right-click.
    m_cMenuDirection = m_cMenuDirection == '2' ? '1' : '0';
    // The offset flag and the volume go out as zero.
    emit onClosePosition(m_sMenuAccount, m_sMenuInstrument, m_cMenuDirection, char(0), 0);
}

QString VInvPstView::detailHeading() const
{
    return QString("当前账号：%1,合约：%2，方向：%3  数量 %4")
        .arg(m_sMenuAccount, m_sMenuInstrument, directionWords(m_cMenuDirection, ""))
        .arg(m_iMenuVolume);
}

QString VInvPstView::detailHtml() const
{
    const QString direction = directionWords(m_cMenuDirection, "");
    // Every row of the menu instrument, in any account; each depth level then picks its accounts'
    // rows from these.
    QVector<int> candidates;
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        if (m_pModel->row(row).instrument == m_sMenuInstrument)
            candidates.append(row);

    // QMap walks the depths in ascending order, so the nearest descendants come first.
    const QMap<int, QStringList> levels = m_oTree.childAccountsByDepth && !m_sMenuAccount.isEmpty()
                                              ? m_oTree.childAccountsByDepth(m_sMenuAccount)
                                              : QMap<int, QStringList>();
    QString detail;
    for (auto level = levels.constBegin(); level != levels.constEnd(); ++level) {
        bool found = false;
        for (const QString& account : level.value()) {
            for (int row : candidates) {
                // Rows whose direction code differs from the menu row's are skipped, so one level
                // can list several accounts.
                if (m_pModel->row(row).account != account
                    || directionCode(m_pModel->text(row, M::PosiDirection)) != m_cMenuDirection)
                    continue;
                // The ids come from the servers: escaped before they go into HTML.
                detail += QString("账号：%1,合约：%2，方向：%3  数量 %4")
                              .arg(account.toHtmlEscaped(), m_sMenuInstrument.toHtmlEscaped(), direction)
                              .arg(m_pModel->text(row, M::ClosableVolume).toInt());
                detail += "<br>";
                found = true;
            }
        }
        // A level gets its closing line only when it listed at least one row.
        if (found)
            detail += QString("========以上均为同级账号(相差:%1级)=======<br>").arg(level.key());
    }
    return detail;
}

void VInvPstView::doBZDetailPosition(bool)
{
    // The heading and the HTML body go into an information box, with 5000 and the other arguments
    // passed as given.
    MMsgDlg::information(detailHeading(), detailHtml(), false, 5000, true, "仓位明细");
}

void VInvPstView::doRecvMarketData(const CThostFtdcDepthMarketDataField& in_Data)
{
    // The feed never emits the signal this is connected to; kept for it.
    if (g_pBZData.isNull() || !m_oTree.accounts)
        return;
    const QString instrument = fieldText(in_Data.InstrumentID);
    CThostFtdcInstrumentField inst{};
    g_pBZData->getInstrument(instrument, inst);
    const int decimals = decimalsOf(instrument);
    for (const QString& account : m_oTree.accounts()) {
        bool held = false;
        // Only the '2' and '3' directions are looked up; a position below one counts as not held.
        for (const char direction : {'2', '3'}) {
            InvPstRecord position{};
            if (!g_pBZData->getPosition(account, instrument, direction, position) || position.Position < 1)
                continue;
            held = true;
            const int row = m_pModel->findRow(account, instrument, M::charText(direction));
            // A position the model has no row for still counts as held, but no cell is written.
            if (row < 0)
                continue;
            m_pModel->setNumber(row, M::LastPrice, lastPriceOf(in_Data), decimals);
            m_pModel->setNumber(row, M::PositionProfit, positionProfit(position, in_Data, inst), decimals);
            m_pModel->setNumber(row, M::MarketValue, marketValue(position, inst, in_Data), decimals);
        }
        double sums[4];
        // Sums go out only for accounts that hold the instrument and still have rows in the model.
        if (held && m_pModel->accountSums(account, sums))
            emit statistic(account, sums[0], sums[1], sums[2], sums[3]);
    }
}

void VInvPstView::doDoubleClicked(const QModelIndex& index)
{
    const int row = sourceRow(index);
    if (row < 0)
        return;
    // The dialog gets the row's texts: the volumes are read back as integers and the direction as
    // its code text.
    ClosePositionDialog dialog(m_pModel->text(row, M::ClosableVolume).toInt(),
                               m_pModel->text(row, M::TodayPosition).toInt(),
                               m_pModel->text(row, M::YesterdayPosition).toInt(),
                               m_pModel->text(row, M::InstrumentID), m_pModel->text(row, M::PosiDirection),
                               m_pModel->text(row, M::InvestorID), QString(), this);
    // Modal: blocks until the dialog closes.
    dialog.exec();
}

void VInvPstView::doSort(int column)
{
    // The model itself is sorted; the filter shows rows in the model's order, so the view follows.
    m_pModel->sort(column, m_pView->horizontalHeader()->sortIndicatorOrder());
}
