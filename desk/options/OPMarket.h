#pragma once

#include "OPTextSettings.h"

// The market-data login: group "Market" (reading it creates missing rows).
class OPMarket final : public OPTextSettings
{
    Q_OBJECT

public:
    explicit OPMarket(QWidget* parent = nullptr);
    ~OPMarket() override;

    QString title() override;
    QString description() override;
};
