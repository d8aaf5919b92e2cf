#pragma once

#include <QHash>
#include <QItemDelegate>

// The delegates of the order and ban tables: they draw a cell's text as words.

// Draws a cell's code as words by a fixed table: the cell text is looked up
// whole, anything not in the table shows "未定义". The model keeps the codes,
// so sorting and copying see what the server sent.
class VCodeDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    VCodeDelegate(const QHash<QString, QString>& table, Qt::Alignment alignment, QObject* parent);

    static QString lookUp(const QHash<QString, QString>& table, const QString& code);

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;

private:
    const QHash<QString, QString>& m_oTable;
    const Qt::Alignment m_nAlignment;
};

// "买卖" of an order.
class VDirectionDelegate final : public VCodeDelegate
{
    Q_OBJECT

public:
    explicit VDirectionDelegate(QObject* parent = nullptr);
    static QString words(const QString& code);
};

// "开平" of an order.
class VOffsetDelegate final : public VCodeDelegate
{
    Q_OBJECT

public:
    explicit VOffsetDelegate(QObject* parent = nullptr);
    static QString words(const QString& code);
};

// "报单状态" of an order.
class VOrderStatusDelegate final : public VCodeDelegate
{
    Q_OBJECT

public:
    explicit VOrderStatusDelegate(QObject* parent = nullptr);
    static QString words(const QString& code);
};

// "禁止开仓类型": who imposed a ban.
class VBanOpenTypeDelegate final : public VCodeDelegate
{
    Q_OBJECT

public:
    explicit VBanOpenTypeDelegate(QObject* parent = nullptr);
    static QString words(const QString& code);
};

// "持仓多空" of a position.
class VPosiDirectionDelegate final : public VCodeDelegate
{
    Q_OBJECT

public:
    explicit VPosiDirectionDelegate(QObject* parent = nullptr);
    static QString words(const QString& code);
};

// "投机套保" of a position: speculation, arbitrage or hedge.
class VHedgeFlagDelegate final : public VCodeDelegate
{
    Q_OBJECT

public:
    explicit VHedgeFlagDelegate(QObject* parent = nullptr);
    static QString words(const QString& code);
};

// "持仓日期" of a position: today's or an earlier one.
class VInstDateDelegate final : public VCodeDelegate
{
    Q_OBJECT

public:
    explicit VInstDateDelegate(QObject* parent = nullptr);
    static QString words(const QString& code);
};

// "交易日" of a ban: the cell holds milliseconds since the epoch; shown as the
// local date.
class VBanOpenTimeDelegate final : public QItemDelegate
{
    Q_OBJECT

public:
    explicit VBanOpenTimeDelegate(QObject* parent = nullptr);
    static QString words(const QString& milliseconds);

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;
};
