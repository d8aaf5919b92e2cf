#pragma once

#include <QThread>

// Minimal stand-in of the market subscription thread: it idles until asked to
// stop. Replaced by the real thread with the market-data feed.
class VBZMarketThread final : public QThread
{
    Q_OBJECT

public:
    explicit VBZMarketThread(QObject* parent = nullptr);
    // Ends the cycle and waits for it, so that nothing outlives the object.
    ~VBZMarketThread() override;

    bool init();

protected:
    void run() override;
};
