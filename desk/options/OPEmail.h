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
    // Refuses a port outside 1-65535 (it would wrap) with a box; an empty
    // port leaves mail off.
    bool saveOption() override;
};
