#pragma once

#include "MWidget.h"

class QLabel;

// Minimal stand-in of the main window: a window that main can load, title and
// show, with the two message slots the dispatcher wires. Replaced by the real
// main window with the monitoring views.
class VMainForm final : public MWidget
{
    Q_OBJECT

public:
    explicit VMainForm(QWidget* parent = nullptr);
    ~VMainForm() override;

    void loadSysData();

public slots:
    void doShowErrMsg(const QString& message);
    void doShowInfoMsg(const QString& message);

private:
    QLabel* m_pMessage = nullptr;
};
