#pragma once

#include <QObject>

#include <functional>

class VLoginForm;
class VMainForm;
class VBZRisk;
class VBZRiskRsp;
class VLockWidget;
class VStateCube;
class DeleyedHDThread;

// Registry of the top-level objects main creates, and the start-up wiring
// between them. It owns none of them.
//
// The pointer itself is handed out only on the thread that made the
// dispatcher (the GUI thread, which also releases it). Other threads (the
// market feed's) reach it through visit(), which holds it for the visit: a
// release waits for visits under way, and after the shut-down has begun no
// visit runs any more, so no thread can use the registry or the objects it
// names after they are gone.
class VDispatcher final : public QObject
{
    Q_OBJECT

public:
    // Creates the dispatcher on the first call. After release() it answers
    // null for good: a late caller must not bring a fresh, empty registry
    // back to life. Null on any thread but the one that made it.
    static VDispatcher* instance();
    // Runs use with the dispatcher while it lives and the shut-down has not
    // begun; false when it did not run. Keep the use short: the shut-down
    // waits for it.
    static bool visit(const std::function<void(VDispatcher&)>& use);
    // From here on visits find nothing; waits for those under way. Main
    // calls it before it deletes the objects the registry names.
    static void beginShutdown();
    static void release();

    void setLoginForm(VLoginForm* form) { m_pLoginForm = form; }
    void setMainForm(VMainForm* form) { m_pMainForm = form; }
    void setBZRisk(VBZRisk* risk) { m_pBZRisk = risk; }
    void setBZRiskRsp(VBZRiskRsp* rsp) { m_pBZRiskRsp = rsp; }
    void setLockWidget(VLockWidget* lock) { m_pLockWidget = lock; }
    void setStateCube(VStateCube* cube) { m_pStateCube = cube; }
    void setDelayedThread(DeleyedHDThread* thread) { m_pDelayedThread = thread; }
    // The market-data feed (CtpMarket), known by its signals only.
    void setCtpMarket(QObject* market) { m_pCtpMarket = market; }

    VLoginForm* loginForm() const { return m_pLoginForm; }
    VMainForm* mainForm() const { return m_pMainForm; }
    VBZRisk* bzRisk() const { return m_pBZRisk; }
    VBZRiskRsp* bzRiskRsp() const { return m_pBZRiskRsp; }
    VLockWidget* lockWidget() const { return m_pLockWidget; }
    VStateCube* stateCube() const { return m_pStateCube; }
    DeleyedHDThread* delayedThread() const { return m_pDelayedThread; }
    QObject* ctpMarket() const { return m_pCtpMarket; }

    // Makes the connections; false only when something thrown escaped.
    bool start();
    // Shows a sender's link state texts, connInfo(int,QString), on the state
    // display; false without a display.
    bool connectStateInfo(QObject* sender);
    // The part of the wiring between the request facade and the callback
    // side that steers the login and the account queries.
    static void connectRisk(VBZRisk* risk, VBZRiskRsp* rsp);

private:
    explicit VDispatcher(QObject* parent = nullptr);
    void connectAll();

    VLoginForm* m_pLoginForm = nullptr;
    VMainForm* m_pMainForm = nullptr;
    VBZRisk* m_pBZRisk = nullptr;
    VBZRiskRsp* m_pBZRiskRsp = nullptr;
    VLockWidget* m_pLockWidget = nullptr;
    VStateCube* m_pStateCube = nullptr;
    DeleyedHDThread* m_pDelayedThread = nullptr;
    QObject* m_pCtpMarket = nullptr;
};
