#pragma once

#include "OPTextSettings.h"

// The e-mail alert account: group "Email".
class OPEmail final : public OPTextSettings
{
    Q_OBJECT

public:
    explicit OPEmail(QWidget* parent = nullptr);
    ~OPEmail() override;

    QString title() override;
    QString description() override;
};
