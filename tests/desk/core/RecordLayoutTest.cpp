// Layout of every raw record the desktop reads or writes: sizes, offsets and
// widths at compile time, and one golden byte image per record at run time.

#include "FieldCopy.h"
#include "InvPstRecord.h"
#include "RiskAccount.h"
#include "LoginUser.h"
#include "HistoryUser.h"
#include "RiskMetaTypes.h"
#include "TradingAccountStat.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariant>

#include <cstdint>
#include <cstring>
#include <vector>

namespace risk = kuno::risk;

// SIZE turns each layout row into a compile-time check, so a record whose size drifts stops the
// build instead of misreading a peer's bytes at run time; the stringized type name becomes the
// assertion message.
#define SIZE(T, size) static_assert(sizeof(T) == (size), #T " size");
// FIELD pins both where a member starts and how many bytes it spans, because checking only the
// offset would miss a char array that shrank while the member after it stayed in place.
#define FIELD(T, field, offset, width)                                  \
    static_assert(offsetof(T, field) == (offset), #T "::" #field " offset"); \
    static_assert(sizeof(T::field) == (width), #T "::" #field " width");

// The rows list only the members the desktop reads or writes, so gaps such as bytes 58 to 63
// before Position hold members or padding this table does not pin; only the record's total size is
// checked there.
SIZE(risk::InvestorPosition, 328)
FIELD(risk::InvestorPosition, InstrumentID, 0, 31)
FIELD(risk::InvestorPosition, BrokerID, 31, 11)
FIELD(risk::InvestorPosition, InvestorID, 42, 13)
FIELD(risk::InvestorPosition, PosiDirection, 55, 1)
FIELD(risk::InvestorPosition, HedgeFlag, 56, 1)
FIELD(risk::InvestorPosition, PositionDate, 57, 1)
FIELD(risk::InvestorPosition, Position, 64, 4)
FIELD(risk::InvestorPosition, PositionCost, 120, 8)
FIELD(risk::InvestorPosition, UseMargin, 136, 8)
FIELD(risk::InvestorPosition, Commission, 176, 8)
FIELD(risk::InvestorPosition, PositionProfit, 192, 8)
FIELD(risk::InvestorPosition, OpenCost, 232, 8)
FIELD(risk::InvestorPosition, TodayPosition, 280, 4)

SIZE(risk::TradingAccount, 440)
FIELD(risk::TradingAccount, BrokerID, 0, 11)
FIELD(risk::TradingAccount, AccountID, 11, 13)
FIELD(risk::TradingAccount, PreBalance, 48, 8)
FIELD(risk::TradingAccount, Deposit, 80, 8)
FIELD(risk::TradingAccount, Withdraw, 88, 8)
FIELD(risk::TradingAccount, FrozenCash, 104, 8)
FIELD(risk::TradingAccount, CurrMargin, 120, 8)
FIELD(risk::TradingAccount, Commission, 136, 8)
FIELD(risk::TradingAccount, CloseProfit, 144, 8)
FIELD(risk::TradingAccount, PositionProfit, 152, 8)
FIELD(risk::TradingAccount, Available, 168, 8)
FIELD(risk::TradingAccount, WithdrawQuota, 176, 8)
FIELD(risk::TradingAccount, Credit, 208, 8)
FIELD(risk::TradingAccount, ServerReserved, 376, 48)
FIELD(risk::TradingAccount, Shares, 424, 8)
FIELD(risk::TradingAccount, NetValue, 432, 8)

SIZE(risk::InputOrder, 184)
FIELD(risk::InputOrder, BrokerID, 0, 11)
FIELD(risk::InputOrder, InvestorID, 11, 13)
FIELD(risk::InputOrder, InstrumentID, 24, 31)
FIELD(risk::InputOrder, OrderRef, 55, 13)
FIELD(risk::InputOrder, UserID, 68, 16)
FIELD(risk::InputOrder, OrderPriceType, 84, 1)
FIELD(risk::InputOrder, Direction, 85, 1)
FIELD(risk::InputOrder, CombOffsetFlag, 86, 5)
FIELD(risk::InputOrder, CombHedgeFlag, 91, 5)
FIELD(risk::InputOrder, LimitPrice, 96, 8)
FIELD(risk::InputOrder, VolumeTotalOriginal, 104, 4)
FIELD(risk::InputOrder, TimeCondition, 108, 1)
FIELD(risk::InputOrder, VolumeCondition, 118, 1)
FIELD(risk::InputOrder, MinVolume, 120, 4)
FIELD(risk::InputOrder, ContingentCondition, 124, 1)
FIELD(risk::InputOrder, StopPrice, 128, 8)
FIELD(risk::InputOrder, ForceCloseReason, 136, 1)
FIELD(risk::InputOrder, IsAutoSuspend, 140, 4)

SIZE(risk::Settlement_Data, 120)
FIELD(risk::Settlement_Data, TradingDay, 0, 9)
FIELD(risk::Settlement_Data, SettlementID, 12, 4)
FIELD(risk::Settlement_Data, BrokerID, 16, 11)
FIELD(risk::Settlement_Data, InvestorID, 27, 13)
FIELD(risk::Settlement_Data, SequenceNo, 40, 4)
FIELD(risk::Settlement_Data, PreBalance, 48, 8)
FIELD(risk::Settlement_Data, Balance, 56, 8)
FIELD(risk::Settlement_Data, Available, 64, 8)
FIELD(risk::Settlement_Data, WithdrawQuota, 72, 8)
FIELD(risk::Settlement_Data, CloseProfit, 80, 8)
FIELD(risk::Settlement_Data, PositionProfit, 88, 8)
FIELD(risk::Settlement_Data, Commission, 96, 8)
FIELD(risk::Settlement_Data, Equity, 104, 8)
FIELD(risk::Settlement_Data, CurrMargin, 112, 8)

SIZE(risk::CThostFtdcTradeField, 336)
FIELD(risk::CThostFtdcTradeField, InvestorID, 11, 13)

SIZE(risk::CThostFtdcOrderField, 576)
FIELD(risk::CThostFtdcOrderField, BrokerID, 0, 11)
FIELD(risk::CThostFtdcOrderField, InvestorID, 11, 13)
FIELD(risk::CThostFtdcOrderField, InstrumentID, 24, 31)
FIELD(risk::CThostFtdcOrderField, OrderRef, 55, 13)
FIELD(risk::CThostFtdcOrderField, Direction, 85, 1)
FIELD(risk::CThostFtdcOrderField, CombOffsetFlag, 86, 5)
FIELD(risk::CThostFtdcOrderField, LimitPrice, 96, 8)
FIELD(risk::CThostFtdcOrderField, VolumeTotalOriginal, 104, 4)
FIELD(risk::CThostFtdcOrderField, OrderLocalID, 172, 13)
FIELD(risk::CThostFtdcOrderField, OrderStatus, 318, 1)
FIELD(risk::CThostFtdcOrderField, InsertTime, 337, 9)
FIELD(risk::CThostFtdcOrderField, FrontID, 420, 4)
FIELD(risk::CThostFtdcOrderField, SessionID, 424, 4)
FIELD(risk::CThostFtdcOrderField, StatusMsg, 439, 81)

SIZE(risk::CThostFtdcInputOrderActionField, 152)
FIELD(risk::CThostFtdcInputOrderActionField, BrokerID, 0, 11)
FIELD(risk::CThostFtdcInputOrderActionField, InvestorID, 11, 13)
FIELD(risk::CThostFtdcInputOrderActionField, OrderRef, 28, 13)
FIELD(risk::CThostFtdcInputOrderActionField, FrontID, 48, 4)
FIELD(risk::CThostFtdcInputOrderActionField, SessionID, 52, 4)
FIELD(risk::CThostFtdcInputOrderActionField, InstrumentID, 116, 31)

SIZE(risk::CThostFtdcQryOrderField, 103)
FIELD(risk::CThostFtdcQryOrderField, BrokerID, 0, 11)
FIELD(risk::CThostFtdcQryOrderField, InvestorID, 11, 13)
FIELD(risk::CThostFtdcQryOrderField, InstrumentID, 24, 31)
FIELD(risk::CThostFtdcQryOrderField, ExchangeID, 55, 9)
FIELD(risk::CThostFtdcQryOrderField, OrderSysID, 64, 21)
FIELD(risk::CThostFtdcQryOrderField, InsertTimeStart, 85, 9)
FIELD(risk::CThostFtdcQryOrderField, InsertTimeEnd, 94, 9)

// The carried CTP images of the same records keep the same layout.
SIZE(MyCTP::CThostFtdcOrderField, 576)
SIZE(MyCTP::CThostFtdcInputOrderActionField, 152)
SIZE(MyCTP::CThostFtdcQryOrderField, 103)

SIZE(CThostFtdcDepthMarketDataField, 408)
FIELD(CThostFtdcDepthMarketDataField, InstrumentID, 9, 31)
FIELD(CThostFtdcDepthMarketDataField, LastPrice, 80, 8)
FIELD(CThostFtdcDepthMarketDataField, UpperLimitPrice, 176, 8)
FIELD(CThostFtdcDepthMarketDataField, LowerLimitPrice, 184, 8)
FIELD(CThostFtdcDepthMarketDataField, BidPrice1, 224, 8)
FIELD(CThostFtdcDepthMarketDataField, AskPrice1, 240, 8)

SIZE(CThostFtdcInstrumentField, 296)
FIELD(CThostFtdcInstrumentField, InstrumentID, 0, 31)
FIELD(CThostFtdcInstrumentField, InstrumentName, 40, 21)
FIELD(CThostFtdcInstrumentField, VolumeMultiple, 148, 4)
FIELD(CThostFtdcInstrumentField, PriceTick, 152, 8)
FIELD(CThostFtdcInstrumentField, IsTrading, 208, 4)
FIELD(CThostFtdcInstrumentField, LongMarginRatio, 216, 8)
FIELD(CThostFtdcInstrumentField, ShortMarginRatio, 224, 8)
FIELD(CThostFtdcInstrumentField, StrikePrice, 264, 8)

SIZE(CThostFtdcInstrumentStatusField, 100)
FIELD(CThostFtdcInstrumentStatusField, InstrumentID, 49, 31)

SIZE(CThostFtdcRspInfoField, 88)
FIELD(CThostFtdcRspInfoField, ErrorID, 0, 4)
FIELD(CThostFtdcRspInfoField, ErrorMsg, 4, 81)

FIELD(CThostFtdcReqUserLoginField, BrokerID, 0, 11)
FIELD(CThostFtdcReqUserLoginField, UserID, 11, 16)
FIELD(CThostFtdcReqUserLoginField, Password, 27, 41)
FIELD(CThostFtdcSpecificInstrumentField, InstrumentID, 0, 31)

SIZE(InvPstRecord, 368)
SIZE(TradingAccountStat, 448)

#undef SIZE
#undef FIELD

namespace {

// A record's bytes as a peer sends them: little-endian numbers at the
// offsets of the record's table, zero everywhere else.
class Image
{
public:
    // Every byte starts at zero, so bytes the builder never sets match a record created with empty
    // braces and still holding no value in that member; sameAs and every read-back depend on this.
    explicit Image(std::size_t size) : m_bytes(size, 0) {}

    // Only strlen(value) bytes are copied and no terminator, so the zero fill ends the string;
    // multibyte UTF-8 text counts in bytes, so a three-character Chinese text takes nine.
    Image& text(std::size_t at, const char* value)
    {
        std::memcpy(&m_bytes.at(at), value, std::strlen(value));
        return *this;
    }
    // Single-character flag members such as PosiDirection or OrderStatus are one byte wide, so one
    // stored char is the whole field.
    Image& byte(std::size_t at, char value)
    {
        m_bytes.at(at) = static_cast<unsigned char>(value);
        return *this;
    }
    // The cast to unsigned keeps the two's-complement bytes of negative numbers, so i32(at, -1)
    // writes FF FF FF FF; little then writes just those four bytes.
    Image& i32(std::size_t at, std::int32_t value) { return little(at, static_cast<std::uint32_t>(value), 4); }
    // The double's bit pattern is taken through memcpy rather than a pointer cast, then written
    // lowest byte first: 1.0 has bits 0x3FF0000000000000 and becomes 00 00 00 00 00 00 F0 3F.
    Image& f64(std::size_t at, double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return little(at, bits, 8);
    }

    // Reads the image back the way a receiver would, by copying the raw bytes straight into a
    // record, after reporting a size mismatch between image and record as a test failure.
    template <class T>
    T as() const
    {
        EXPECT_EQ(sizeof(T), m_bytes.size());
        T record;
        std::memcpy(&record, m_bytes.data(), sizeof(T));
        return record;
    }
    // Compares every byte of the record, including bytes between members, against the image; a
    // record of another size answers false without comparing.
    template <class T>
    bool sameAs(const T& record) const
    {
        return sizeof(T) == m_bytes.size() && std::memcmp(&record, m_bytes.data(), sizeof(T)) == 0;
    }

private:
    // Numbers are laid out lowest byte first whatever the host, while as and sameAs copy bytes to
    // and from the record unchanged, so these images match the records only on a little-endian
    // host.
    Image& little(std::size_t at, std::uint64_t value, int width)
    {
        // For i32(64, 7) this stores 07 at byte 64 and 00 at bytes 65 to 67; each index goes
        // through at(), so a write past the image's end throws rather than corrupting memory.
        for (int i = 0; i < width; ++i)
            m_bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
        return *this;
    }

    // One byte per record byte; the vector's size is the record size each test passes in.
    std::vector<unsigned char> m_bytes;
};

} // namespace

// Each block writes distinct values at the offsets the layout table pins, reads the bytes back as
// the record and checks every such field, so a shifted offset shows up as a field reading zero or
// its neighbour's value.
TEST(RecordLayout, ReceivedImagesReadBackField)
{
    // The builder calls chain on the same Image and as<> copies the finished bytes into a fresh
    // record before the temporary Image goes away.
    const auto position = Image(328)
                              .text(0, "rb2410").text(42, "80012345").byte(55, '3').byte(56, '1').byte(57, '2')
                              .i32(64, 7).f64(120, 24500.5).f64(136, 3200.25).f64(176, 12.5).f64(192, -640)
                              .f64(232, 24800).i32(280, 3)
                              .as<risk::InvestorPosition>();
    EXPECT_EQ(fieldText(position.InstrumentID), "rb2410");
    EXPECT_EQ(fieldText(position.InvestorID), "80012345");
    EXPECT_EQ(position.PosiDirection, '3');
    EXPECT_EQ(position.HedgeFlag, '1');
    EXPECT_EQ(position.PositionDate, '2');
    EXPECT_EQ(position.Position, 7);
    EXPECT_EQ(position.PositionCost, 24500.5);
    EXPECT_EQ(position.UseMargin, 3200.25);
    EXPECT_EQ(position.Commission, 12.5);
    // A negative profit checks that the sign bit lands in the most significant byte at offset 199.
    EXPECT_EQ(position.PositionProfit, -640);
    EXPECT_EQ(position.OpenCost, 24800);
    EXPECT_EQ(position.TodayPosition, 3);

    // BrokerID at 0 is left zero here; only AccountID at 11 is written, so the read-back also
    // shows the text does not spill into the preceding bytes.
    const auto account = Image(440)
                             .text(11, "80012345").f64(48, 1e6).f64(80, 5000).f64(88, 300).f64(104, 20)
                             .f64(120, 15000).f64(136, 45).f64(144, 1200).f64(152, -800).f64(168, 990000)
                             .f64(176, 980000).f64(208, 50).f64(424, 100).f64(432, 1.0234)
                             .as<risk::TradingAccount>();
    EXPECT_EQ(fieldText(account.AccountID), "80012345");
    EXPECT_EQ(account.PreBalance, 1e6);
    EXPECT_EQ(account.Deposit, 5000);
    EXPECT_EQ(account.Withdraw, 300);
    EXPECT_EQ(account.FrozenCash, 20);
    EXPECT_EQ(account.CurrMargin, 15000);
    EXPECT_EQ(account.Commission, 45);
    EXPECT_EQ(account.CloseProfit, 1200);
    EXPECT_EQ(account.PositionProfit, -800);
    EXPECT_EQ(account.Available, 990000);
    EXPECT_EQ(account.WithdrawQuota, 980000);
    EXPECT_EQ(account.Credit, 50);
    EXPECT_EQ(account.Shares, 100);
    EXPECT_EQ(account.NetValue, 1.0234);

    // The nine money fields get 1 to 9 in offset order, so two swapped members show as two indices
    // failing with each other's value.
    const auto settlement = Image(120)
                                .text(0, "20240517").i32(12, 2).text(16, "9999").text(27, "80012345").i32(40, 11)
                                .f64(48, 1).f64(56, 2).f64(64, 3).f64(72, 4).f64(80, 5).f64(88, 6).f64(96, 7)
                                .f64(104, 8).f64(112, 9)
                                .as<risk::Settlement_Data>();
    EXPECT_EQ(fieldText(settlement.TradingDay), "20240517");
    EXPECT_EQ(settlement.SettlementID, 2);
    EXPECT_EQ(fieldText(settlement.BrokerID), "9999");
    EXPECT_EQ(fieldText(settlement.InvestorID), "80012345");
    EXPECT_EQ(settlement.SequenceNo, 11);
    // The array follows the offsets 48 to 112 in steps of eight, so index i must read i + 1.
    const double sums[] = {settlement.PreBalance, settlement.Balance, settlement.Available,
                           settlement.WithdrawQuota, settlement.CloseProfit, settlement.PositionProfit,
                           settlement.Commission, settlement.Equity, settlement.CurrMargin};
    // The streamed index names the failing member: index 3 is WithdrawQuota at 72 and must read 4.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(sums[i], i + 1) << "money field " << i;

    // Only InvestorID is pinned for the trade record, so only that member is read back from a
    // 336-byte image.
    EXPECT_EQ(fieldText(Image(336).text(11, "80012345").as<risk::CThostFtdcTradeField>().InvestorID), "80012345");

    // OrderRef and OrderLocalID carry leading spaces, which must read back untouched; SessionID is
    // negative and StatusMsg is multibyte UTF-8 text that fills part of its 81 bytes.
    const auto order = Image(576)
                           .text(0, "9999").text(11, "80012345").text(24, "IF2406").text(55, "         12")
                           .byte(85, '1').text(86, "3").f64(96, 3521).i32(104, 2).text(172, "      8812")
                           .byte(318, '5').text(337, "10:31:07").i32(420, 3).i32(424, -1722332)
                           .text(439, "已撤单")
                           .as<risk::CThostFtdcOrderField>();
    EXPECT_EQ(fieldText(order.BrokerID), "9999");
    EXPECT_EQ(fieldText(order.InvestorID), "80012345");
    EXPECT_EQ(fieldText(order.InstrumentID), "IF2406");
    EXPECT_EQ(fieldText(order.OrderRef), "         12");
    EXPECT_EQ(order.Direction, '1');
    EXPECT_EQ(fieldText(order.CombOffsetFlag), "3");
    EXPECT_EQ(order.LimitPrice, 3521);
    EXPECT_EQ(order.VolumeTotalOriginal, 2);
    EXPECT_EQ(fieldText(order.OrderLocalID), "      8812");
    EXPECT_EQ(order.OrderStatus, '5');
    EXPECT_EQ(fieldText(order.InsertTime), "10:31:07");
    EXPECT_EQ(order.FrontID, 3);
    EXPECT_EQ(order.SessionID, -1722332);
    // StatusMsg is turned into a std::string straight from the char array, which relies on the
    // zero byte that the image's zero fill leaves right after the text.
    EXPECT_EQ(std::string(order.StatusMsg), "已撤单");

    // The market data record starts its InstrumentID at offset 9, not 0, so writing at 0 would
    // leave the member reading empty.
    const auto tick = Image(408)
                          .text(9, "IF2406").f64(80, 3521.4).f64(176, 3870).f64(184, 3166.8).f64(224, 3521.2)
                          .f64(240, 3521.6)
                          .as<CThostFtdcDepthMarketDataField>();
    EXPECT_EQ(fieldText(tick.InstrumentID), "IF2406");
    EXPECT_EQ(tick.LastPrice, 3521.4);
    EXPECT_EQ(tick.UpperLimitPrice, 3870);
    EXPECT_EQ(tick.LowerLimitPrice, 3166.8);
    EXPECT_EQ(tick.BidPrice1, 3521.2);
    EXPECT_EQ(tick.AskPrice1, 3521.6);

    // The status record's InstrumentID sits at 49, deep in a 100-byte record, which this single
    // read-back pins.
    EXPECT_EQ(fieldText(Image(100).text(49, "IF2406").as<CThostFtdcInstrumentStatusField>().InstrumentID),
              "IF2406");
    // ErrorMsg starts at 4, directly after the four-byte ErrorID, so the number and text must not
    // overlap.
    const auto info = Image(88).i32(0, 3).text(4, "CTP:不合法的登录").as<CThostFtdcRspInfoField>();
    EXPECT_EQ(info.ErrorID, 3);
    EXPECT_EQ(std::string(info.ErrorMsg), "CTP:不合法的登录");
}

// Fills records as the desktop does before sending, from empty braces, and requires the byte image
// built from the same values; any member left unset must still be zero in the record.
TEST(RecordLayout, WrittenRecordsGiveTheGoldenImage)
{
    // The empty braces leave every member not assigned below at zero, matching the zero fill of
    // the golden image.
    risk::InputOrder order{};
    std::strcpy(order.InvestorID, "80012345");
    std::strcpy(order.InstrumentID, "IF2406");
    // strcpy writes the text plus one zero byte, which the image gets from its zero fill.
    std::strcpy(order.OrderRef, "42");
    std::strcpy(order.UserID, "80012345");
    order.OrderPriceType = '2';
    order.Direction = '0';
    // Only the first byte of the five-byte flag arrays is set, matching byte(86, '3') and byte(91,
    // '1'); the other four stay zero.
    order.CombOffsetFlag[0] = '3';
    order.CombHedgeFlag[0] = '1';
    order.LimitPrice = 3870;
    order.VolumeTotalOriginal = 4;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    order.ContingentCondition = '1';
    order.ForceCloseReason = '0';
    // BrokerID is set in neither record nor image, so bytes 0 to 10 must stay zero on both sides.
    EXPECT_TRUE(Image(184)
                    .text(11, "80012345").text(24, "IF2406").text(55, "42").text(68, "80012345").byte(84, '2')
                    .byte(85, '0').byte(86, '3').byte(91, '1').f64(96, 3870).i32(104, 4).byte(108, '3')
                    .byte(118, '1').byte(124, '1').byte(136, '0')
                    .sameAs(order));

    // OrderRef starts at 28 rather than right after InvestorID ends at 24, and InstrumentID lies
    // far off at 116; the image checks both placements.
    risk::CThostFtdcInputOrderActionField action{};
    std::strcpy(action.BrokerID, "9999");
    std::strcpy(action.InvestorID, "80012345");
    std::strcpy(action.OrderRef, "12");
    action.FrontID = 3;
    action.SessionID = 77;
    std::strcpy(action.InstrumentID, "IF2406");
    EXPECT_TRUE(Image(152)
                    .text(0, "9999").text(11, "80012345").text(28, "12").i32(48, 3).i32(52, 77).text(116, "IF2406")
                    .sameAs(action));

    // BrokerID, InvestorID and InstrumentID are left empty, so the first 55 bytes must compare as
    // zero.
    risk::CThostFtdcQryOrderField query{};
    std::strcpy(query.ExchangeID, "CFFEX");
    std::strcpy(query.OrderSysID, "123");
    std::strcpy(query.InsertTimeStart, "09:00:00");
    std::strcpy(query.InsertTimeEnd, "15:00:00");
    EXPECT_TRUE(Image(103).text(55, "CFFEX").text(64, "123").text(85, "09:00:00").text(94, "15:00:00").sameAs(query));

    // The image stores 0.2, 0.12 and 0.14 by the same bit copy as the assignments, so inexact
    // binary fractions still compare equal byte for byte.
    CThostFtdcInstrumentField instrument{};
    std::strcpy(instrument.InstrumentID, "IF2406");
    std::strcpy(instrument.InstrumentName, "沪深300");
    instrument.VolumeMultiple = 300;
    instrument.PriceTick = 0.2;
    instrument.IsTrading = 1;
    instrument.LongMarginRatio = 0.12;
    instrument.ShortMarginRatio = 0.14;
    instrument.StrikePrice = 3500;
    EXPECT_TRUE(Image(296)
                    .text(0, "IF2406").text(40, "沪深300").i32(148, 300).f64(152, 0.2).i32(208, 1).f64(216, 0.12)
                    .f64(224, 0.14).f64(264, 3500)
                    .sameAs(instrument));

    // No SIZE row pins this record, so the image is built at sizeof login and only the three text
    // members are placed.
    CThostFtdcReqUserLoginField login{};
    std::strcpy(login.BrokerID, "9999");
    std::strcpy(login.UserID, "md001");
    std::strcpy(login.Password, "secret");
    EXPECT_TRUE(Image(sizeof login).text(0, "9999").text(11, "md001").text(27, "secret").sameAs(login));
}

// The desktop's own records append to the received ones.
TEST(RecordLayout, CachedRecordsKeepTheReceivedBytesFirst)
{
    InvPstRecord position{};
    TradingAccountStat stat{};
    // Measures byte distance from the start of the object to a member or base, which offsetof
    // cannot give for these derived types.
    const auto offset = [](const void* base, const void* field) {
        return static_cast<const char*>(field) - static_cast<const char*>(base);
    };
    // The received record is the base at offset 0, so its bytes form the front of the cached
    // record exactly as they arrived.
    EXPECT_EQ(offset(&position, static_cast<kuno::risk::InvestorPosition*>(&position)), 0);
    EXPECT_EQ(offset(&position, &position.PositionProfit), 192);
    // MarketValue sits at 328, which equals sizeof InvestorPosition, so the desktop's own members
    // begin right after the received bytes.
    EXPECT_EQ(offset(&position, &position.MarketValue), 328);
    EXPECT_EQ(offset(&stat, static_cast<kuno::risk::TradingAccount*>(&stat)), 0);
    EXPECT_EQ(offset(&stat, &stat.AccountID), 11);
    // MarketValue starts at 440, the size of TradingAccount, so the first member the desktop adds
    // follows the received bytes directly.
    EXPECT_EQ(offset(&stat, &stat.MarketValue), 440);
}

// Checks the state a default-constructed record has before any data fills it in.
TEST(RecordLayout, DesktopRecordsStartAsTheirOwnersExpect)
{
    const RiskAccount account;
    EXPECT_TRUE(account.AcctID.isEmpty() && account.key.isEmpty() && account.BIDS.isEmpty());
    EXPECT_EQ(account.opCode, 0);
    // A new account points at no tree row.
    EXPECT_EQ(account.treeRow, nullptr);
    const LoginUser user;
    EXPECT_EQ(user.loginType, 0);
    EXPECT_FALSE(user.online);
    // What the saved-login map answers for an unknown user.
    const HistoryUser unknown;
    // Unlike LoginUser, which starts at loginType 0, a default HistoryUser answers loginType 1.
    EXPECT_EQ(unknown.loginType, 1);
    EXPECT_TRUE(unknown.user.isEmpty() && unknown.password.isEmpty());
}

// Receivers register these before they connect; the names are the ones the
// queued signals are declared with.
TEST(RecordLayout, MetaTypesRegisterUnderTheirSignalNames)
{
    // Each row pairs the id returned by registration with the type name the signals are declared
    // with.
    const struct {
        int id;
        const char* name;
    } table[] = {
        {qRegisterMetaType<RiskAccount>(), "RiskAccount"},
        {qRegisterMetaType<LoginUser>(), "LoginUser"},
        {qRegisterMetaType<risk::CThostFtdcTradeField>(), "kuno::risk::CThostFtdcTradeField"},
        {qRegisterMetaType<risk::InvestorPosition>(), "kuno::risk::InvestorPosition"},
        {qRegisterMetaType<risk::CThostFtdcOrderField>(), "kuno::risk::CThostFtdcOrderField"},
        {qRegisterMetaType<risk::BanOpenInfo>(), "kuno::risk::BanOpenInfo"},
        {qRegisterMetaType<risk::RiskInfo>(), "kuno::risk::RiskInfo"},
        {qRegisterMetaType<risk::Settlement_Data>(), "kuno::risk::Settlement_Data"},
        {qRegisterMetaType<risk::TradingAccount>(), "kuno::risk::TradingAccount"},
        {qRegisterMetaType<risk::ReqBZDataInfo>(), "kuno::risk::ReqBZDataInfo"},
        {qRegisterMetaType<CThostFtdcDepthMarketDataField>(), "CThostFtdcDepthMarketDataField"},
    };
    // QMetaType::type finds an id by its name, so equality shows that the signal's type name
    // resolves to the registered type.
    for (const auto& row : table)
        EXPECT_EQ(QMetaType::type(row.name), row.id) << row.name;

    // A raw record survives the copy a queued signal makes.
    risk::InvestorPosition position{};
    std::strcpy(position.InstrumentID, "IF2406");
    position.Position = 9;
    // Round-tripping through QVariant copies the record; memcmp then checks every byte, including
    // the members left zero by the empty braces.
    const auto copy = QVariant::fromValue(position).value<risk::InvestorPosition>();
    EXPECT_EQ(std::memcmp(&copy, &position, sizeof position), 0);
}
