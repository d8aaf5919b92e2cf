#pragma once

#include "DeskBuild.h"

#include <QStringList>

class DeleyedHDThread;
class VApplication;
class VBZMarketThread;
class VBZRisk;
class VBZRiskRsp;
class VCloseSignals;
class VDispatcher;
class VLoginForm;
class VMainForm;
class VStateCube;

// The program's start-up and shut-down: builds the top-level objects in their
// fixed order, runs the login, shows the main window and the event loop, and
// on every way out releases everything in the release order.
class VDeskMain final
{
public:
    static constexpr const char* kProduct = "Tollen";
    static constexpr const char* kBuild = kDeskBuild;
    static constexpr const char* kVersion = "1.0.5223";

    VDeskMain() = default;
    VDeskMain(const VDeskMain&) = delete;
    VDeskMain& operator=(const VDeskMain&) = delete;

    // Everything after the application object is made; returns main's result.
    int run(VApplication& app);

    // The debug lines of the steps taken, in order.
    const QStringList& steps() const { return m_oSteps; }

private:
    int runUntilClose(VApplication& app, VCloseSignals& closeSignals);
    // At the close, before the release: what another program's hold kept
    // from its file is written, or the user is told what was not.
    void saveKeptChoices();
    void releaseResources();
    void step(const QString& text, int line);

    VStateCube* m_pStateCube = nullptr;
    VBZMarketThread* m_pMarketThread = nullptr;
    VLoginForm* m_pLoginForm = nullptr;
    VMainForm* m_pMainForm = nullptr;
    VBZRisk* m_pBZRisk = nullptr;
    VBZRiskRsp* m_pBZRiskRsp = nullptr;
    DeleyedHDThread* m_pDelayedThread = nullptr;
    VDispatcher* m_pDispatcher = nullptr;
    bool m_bLogStarted = false;
    QStringList m_oSteps;
};
