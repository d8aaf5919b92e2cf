#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>

// Hands out the ids that every request to the risk servers and the market
// front carries. Ids run 1 .. 1,000,000 and then start again at 1.
class VRequst final : public QObject
{
    Q_OBJECT

public:
    static VRequst* instance();
    static void release();

    // Safe from any thread: no two callers get the same id.
    int nextId();
    // The next id as decimal text; it does not wrap by itself, the next
    // nextId() does.
    QByteArray nextIdString();

private:
    explicit VRequst(QObject* parent = nullptr);

    static constexpr int kLastId = 1000000;
    std::atomic<int> m_iNextId{1};
};
