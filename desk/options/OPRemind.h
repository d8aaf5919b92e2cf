#pragma once

#include "IOptionPanel.h"

#include <array>

class QRadioButton;

// The reminder policy: group "RiskRemind", key "Type", "0" to "5" (reading
// it creates a missing row).
class OPRemind final : public IOptionPanel
{
    Q_OBJECT

public:
    explicit OPRemind(QWidget* parent = nullptr);
    ~OPRemind() override;

    QString title() override;
    QString description() override;
    bool loadOption() override;
    bool saveOption() override;

protected:
    Settings shownSettings() const override;

private:
    // One button per policy, the button's index being the stored value.
    std::array<QRadioButton*, 6> m_oChoices{};
};
