#pragma once

#include "IOptionPanel.h"

class QCheckBox;
class QRegExpValidator;
class VEdit;

// The idle lock: group "System", keys "AutoLock" and "AutoLockTime"; written
// only once the check box has changed (loading a stored "on" counts).
class OPSystem final : public IOptionPanel
{
    Q_OBJECT

public:
    explicit OPSystem(QWidget* parent = nullptr);
    ~OPSystem() override;

    QString title() override;
    QString description() override;
    bool loadOption() override;
    bool saveOption() override;

protected:
    Settings shownSettings() const override;

private slots:
    void doStateChanged(int state);

private:
    QCheckBox* chbAutoLock = nullptr;
    VEdit* edAutoLock = nullptr;
    bool m_bChanged = false;
};
