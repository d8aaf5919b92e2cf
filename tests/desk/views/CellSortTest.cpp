// The header sorts of the waiting orders, positions and funds tables: each
// makes one key per row, not two per comparison.

#include "CellSort.h"
#include "VInvPstModel.h"
#include "VTdAcctModel.h"
#include "VWaitOrderModel.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using kuno::risk::CThostFtdcOrderField;

// A key parses its cell: made in every comparison, keys held the GUI thread
// for a large table. Each model sorts 1,000 rows of distinct numbers in a
// scrambled order, both ways.
TEST(CellSort, EachModelsSortMakesOneKeyPerRow)
{
    // The test later checks that one sort makes at most this many keys, so the count of rows is
    // also the limit on keys made.
    const int rows = 1000;
    QVector<int> numbers;
    // 1009 is prime and 7919 is not a multiple of it, so rows 0..999 get distinct values in
    // 0..1008 in a scrambled order; for example row 1 gives 856 and row 2 gives 703.
    for (int row = 0; row < rows; ++row)
        numbers << row * 7919 % 1009;

    VWaitOrderModel waiting;
    std::vector<CThostFtdcOrderField> orders;
    for (int row = 0; row < rows; ++row) {
        CThostFtdcOrderField order{};
        qstrncpy(order.InvestorID, "A1", sizeof order.InvestorID);
        // Each order gets its own OrderLocalID, so the 1,000 orders stay 1,000 rows and none
        // replaces another.
        qstrncpy(order.OrderLocalID, QByteArray::number(row).constData(), sizeof order.OrderLocalID);
        order.OrderStatus = '3';
        order.VolumeTotalOriginal = numbers[row];
        orders.push_back(order);
    }
    // The filter accepts every account, so apply keeps every order, as the rowCount check below
    // confirms.
    waiting.apply(orders, [](const QString&) { return true; });

    VInvPstModel positions;
    for (int row = 0; row < rows; ++row) {
        VInvPstModel::Row position;
        position.account = "A1";
        // A distinct instrument per row gives each position its own key, so no appendRow
        // overwrites an earlier row.
        position.instrument = QString("i%1").arg(row);
        position.direction = '2';
        position.setNumber(VInvPstModel::ClosableVolume, numbers[row], 0);
        positions.appendRow(position);
    }

    VTdAcctModel funds;
    for (int row = 0; row < rows; ++row) {
        VTdAcctModel::Cells cells;
        cells[VTdAcctModel::AccountID] = QString("A%1").arg(row);
        cells[VTdAcctModel::PreBalance] = double(numbers[row]);
        funds.appendRow(cells, true);
    }
    // The funds are sorted and read through this proxy, not through the model, so the order
    // checked is the order the proxy shows.
    VTdAcctProxy fundsShown(&funds);
    ASSERT_EQ(waiting.rowCount(), rows);
    ASSERT_EQ(positions.rowCount(), rows);
    ASSERT_EQ(fundsShown.rowCount(), rows);
    QVector<int> ascending = numbers;
    std::sort(ascending.begin(), ascending.end());

    // Each entry pairs a model's header sort with a reader of the sorted column's shown value, so
    // one loop runs every model in both directions.
    const struct
    {
        const char* name;
        std::function<void(Qt::SortOrder)> sort;
        std::function<int(int row)> shown;
    } models[] = {
        {"waiting orders by volume", [&](Qt::SortOrder order) { waiting.sortBy(VWaitOrderModel::Volume, order); },
         [&](int row) { return waiting.cells(row)[VWaitOrderModel::Volume].toInt(); }},
        {"positions by closable volume",
         [&](Qt::SortOrder order) { positions.sort(VInvPstModel::ClosableVolume, order); },
         [&](int row) { return positions.text(row, VInvPstModel::ClosableVolume).toInt(); }},
        {"funds by previous balance",
         [&](Qt::SortOrder order) { fundsShown.sortBy(VTdAcctModel::PreBalance, order); },
         [&](int row) { return fundsShown.index(row, VTdAcctModel::PreBalance).data().toInt(); }},
    };
    for (const auto& model : models) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << model.name
                                            << (order == Qt::AscendingOrder ? ", ascending" : ", descending"));
            // The counter is reset before each sort, so the check that follows counts only that
            // sort's keys.
            CellSortKey::s_nMade = 0;
            model.sort(order);
            // A sort that made two keys per comparison would go far above 1,000 for 1,000 rows,
            // since a sort makes many more comparisons than there are rows; at most one key per
            // row keeps the count at or below rows.
            EXPECT_LE(CellSortKey::s_nMade, rows);
            QVector<int> shown;
            for (int row = 0; row < rows; ++row)
                shown << model.shown(row);
            // For a descending sort, reading the values back to front must give an ascending
            // sequence.
            EXPECT_TRUE(order == Qt::AscendingOrder ? std::is_sorted(shown.begin(), shown.end())
                                                    : std::is_sorted(shown.rbegin(), shown.rend()));
            // Sorting the shown values and comparing them with the original numbers proves that no
            // row was lost or shown twice.
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, ascending);
        }
    }
}
