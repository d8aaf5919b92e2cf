#pragma once

#include "IOptionPanel.h"

#include <array>

class QCheckBox;

// The log switches: group "Log", keys "debug", "info", "error".
class OPLog final : public IOptionPanel
{
    Q_OBJECT

public:
    explicit OPLog(QWidget* parent = nullptr);
    ~OPLog() override;

    QString title() override;
    QString description() override;
    bool loadOption() override;
    bool saveOption() override;

protected:
    Settings shownSettings() const override;

private:
    // ck_debug, ck_info, ck_error.
    std::array<QCheckBox*, 3> m_oSwitches{};
};
