#pragma once

#include "MWidget.h"
#include "VAccountScope.h"
#include "VDockArrangement.h"

#include <QVector>

class QDockWidget;
class QMenu;
class QToolButton;
class VBanOpenView;
class VMainContent;
class VAccountView;
class VMsgView;
class VOrderView;
class VPanel;
class VQryMoreRiskMsg;
class VQryMoreSettement;
class VQryMoreTrading;
class VQryMoreTransTrading;
class VInvPstView;
class VSettlementView;
class VTdAcctView;
class VUserMenu;
class VWaitOrderView;

// The main window: an inner main window carrying the twelve dock panels,
// the title-bar menu for the layout and the font size, the connection state
// display in the status bar. Made by main before the login, loaded and shown
// after it; everything here runs on the GUI thread.
//
// A dock whose panel has not been built yet holds an empty panel, so the dock
// set, and with it the layout format, is the same from the start.
class VMainForm final : public MWidget
{
    Q_OBJECT

public:
    explicit VMainForm(QWidget* parent = nullptr);
    ~VMainForm() override;

    // After the login: the user's layout, then the risk-message panel's policy.
    void loadSysData();
    // Shrinks the window to the screen's free area when the screen is smaller
    // (a 1280 x 800 laptop), so that its title buttons stay within reach.
    void fitToScreen();
    // Called by the accounts panel for each account row it adds or removes.
    void addAccount(const QString& account);
    void removeAccount(const QString& account);

    VAccountView* accountView() const { return m_pAccountView; }
    // The tree's current account and descendant test, for the panels that
    // filter by it.
    VAccountScope accountScope() const;
    VSettlementView* settlementView() const { return m_pSettlementView; }
    VMsgView* msgView() const { return m_pMsgView; }
    VOrderView* orderView() const { return m_pOrderView; }
    VWaitOrderView* waitOrderView() const { return m_pWaitOrderView; }
    VBanOpenView* banOpenView() const { return m_pBanOpenView; }
    VInvPstView* invPstView() const { return m_pInvPstView; }
    // The market feed's figures and ticks to the panels that show them.
    Q_INVOKABLE void connectMarketFeed(QObject* feed);
    VTdAcctView* tdAcctView() const { return m_pTdAcctView; }
    // The same for the dispatcher, which knows the panels by their slots.
    Q_INVOKABLE QObject* tdAcctPanel() const;

    // The inner main window, a dock and the panel a dock holds.
    VMainContent* mainContent() const { return m_pContent; }
    QDockWidget* dock(VDockArrangement::Dock which) const { return m_oDocks[which]; }
    VPanel* dockPanel(VDockArrangement::Dock which) const { return m_oPanels[which]; }
    QToolButton* menuButton() const { return m_pMenuButton; }
    QMenu* mainMenu() const { return m_pMainMenu; }
    VUserMenu* userMenu() const { return m_pUserMenu; }

    // Takes the layout as the user sees it, for the save at the end: the
    // close hides a floating panel with the window, and the close of every
    // window may close it on its own first. Only the first since the window
    // showed counts; nothing while it is hidden.
    void holdShownLayout();

    // Appends a rule to the application's style sheet; the last rule wins.
    static void appendStyleSheet(const QString& rule);
    // The font rules name the Windows family; on this system it stands for
    // the installed CJK font. Once, at start-up.
    static void mapFontFamily();

public slots:
    void doShowUserMenu();
    void doShowErrMsg(const QString& message);
    void doShowInfoMsg(const QString& message);
    void saveLayout();
    void defLayout();
    void loadLayout();
    void showMainMenu();
    void useFontNormal();
    void useFontMid();
    void useFontBig();
    void onQryMoreMsg();
    void onQryMoreSettlement();
    void onQryMoreTrans();
    void onQryMoreTrad();

protected:
    // Saves the panels' header states while a box can still be shown: the
    // panels' destructors, in the release, may only log. Holds the layout
    // and takes the floating panels along.
    void closeEvent(QCloseEvent* event) override;
    // A close is not the program's end: shown again, the panels save again.
    void showEvent(QShowEvent* event) override;

private:
    void initForm();
    void createPanels();
    void connectPanels();
    void createMainMenu();
    void restoreUserLayout();
    // Applies a layout; empty or refused bytes leave the arrangement as it is.
    void applyLayout(const QByteArray& layout);

    VMainContent* m_pContent = nullptr;
    QVector<VPanel*> m_oPanels;
    QVector<QDockWidget*> m_oDocks;
    VAccountView* m_pAccountView = nullptr;
    VSettlementView* m_pSettlementView = nullptr;
    VQryMoreRiskMsg* m_pQryMoreRiskMsg = nullptr;
    VQryMoreSettement* m_pQryMoreSettement = nullptr;
    VQryMoreTransTrading* m_pQryMoreTransTrading = nullptr;
    VQryMoreTrading* m_pQryMoreTrading = nullptr;
    VMsgView* m_pMsgView = nullptr;
    VOrderView* m_pOrderView = nullptr;
    VWaitOrderView* m_pWaitOrderView = nullptr;
    VBanOpenView* m_pBanOpenView = nullptr;
    VInvPstView* m_pInvPstView = nullptr;
    VTdAcctView* m_pTdAcctView = nullptr;
    QToolButton* m_pMenuButton = nullptr;
    QMenu* m_pMainMenu = nullptr;
    // A window of its own (a popup), deleted by the destructor.
    VUserMenu* m_pUserMenu = nullptr;
    bool m_bLayoutLoaded = false;
    // Empty while the window shows: the destructor then saves the layout in place.
    QByteArray m_oShownLayout;
    // The floating panels the close took along.
    QVector<QDockWidget*> m_oFloatingGone;
};
