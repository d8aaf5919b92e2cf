#pragma once

#include "MWidget.h"

#include <QPointer>

class QLabel;
class VAccountView;
class VMainContent;
class VStateCube;

// Minimal stand-in of the main window: a window that main can load, title and
// show, with the two message slots the dispatcher wires, the account tree in
// a dock and the connection state display in its status bar. Replaced by the
// real main window with the monitoring views.
class VMainForm final : public MWidget
{
    Q_OBJECT

public:
    explicit VMainForm(QWidget* parent = nullptr);
    ~VMainForm() override;

    void loadSysData();
    VAccountView* accountView() const { return m_pAccountView; }
    // The account tree's new and removed ids, for the panels that list them.
    void addAccount(const QString& account);
    void removeAccount(const QString& account);

public slots:
    void doShowErrMsg(const QString& message);
    void doShowInfoMsg(const QString& message);

private:
    QLabel* m_pMessage = nullptr;
    VMainContent* m_pContent = nullptr;
    VAccountView* m_pAccountView = nullptr;
    // Shown in the status bar, owned by main.
    QPointer<VStateCube> m_pStateCube;
};
