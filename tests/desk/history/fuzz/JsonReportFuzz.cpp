// Arbitrary bytes as the jsonData of a server's answer: the JSON adapter, the
// instrument list built from it, and the four history reports over it (their
// prices formatted with the decimals of the instruments just read). Run by
// scripts/checks/fuzz-readers.sh under AddressSanitizer and
// UndefinedBehaviorSanitizer.

#include "KunoRiskRecords.h"
#include "MJson.h"
#include "MLogMgr.h"
#include "VBZData.h"
#include "VBZMarketThread.h"
#include "VQryMoreRiskMsg.h"
#include "VQryMoreSettement.h"
#include "VQryMoreTrading.h"
#include "VQryMoreTransTrading.h"

#include <QTextCodec>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTextCodec* const gbk = [] {
        // The log manager takes stderr for its file: the fuzzer's reports
        // stay on the terminal, and parse errors write no lines.
        const int terminal = ::dup(STDERR_FILENO);
        MLogMgr::instance()->setError(false);
        MLogMgr::instance()->setInfo(false);
        MLogMgr::instance()->setDebug(false);
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
        return QTextCodec::codecForName("GBK");
    }();

    kuno::risk::ReqBZDataInfo answer;
    answer.jsonData.assign(reinterpret_cast<const char*>(data), size);
    // The servers' texts are GBK, as the panels read them.
    const QByteArray json = gbk->toUnicode(QByteArray::fromStdString(answer.jsonData)).toUtf8();

    QVariant value;
    QString error;
    qint64 offset = -1;
    if (MJson::parse(json, value, &error, &offset)) {
        // What is written out reads back as the same value.
        const QByteArray written = MJson::serialize(value);
        QVariant again;
        if (!MJson::parse(written, again) || MJson::serialize(again) != written)
            std::abort();
    } else {
        MJson::lineAt(json, offset);
    }

    // A cache of its own for each input, so the instruments do not pile up.
    const QPointer<VBZData> shared = g_pBZData;
    auto cache = std::make_unique<VBZData>();
    g_pBZData = cache.get();
    static VBZMarketThread* const market = new VBZMarketThread;
    market->doBZTdInstrumentJsonData(answer);

    const VQryMoreHeader header{QStringLiteral("8001"), QStringLiteral("2026-12-01"), QStringLiteral("2026-12-11")};
    const QDateTime now(QDate(2026, 12, 11), QTime(15, 30));
    VQryMoreRiskMsg::report(value, header, now);
    VQryMoreSettement::report(value, header, now);
    VQryMoreTrading::report(value, header, now);
    VQryMoreTransTrading::report(value, header, now);

    g_pBZData = shared;
    return 0;
}
