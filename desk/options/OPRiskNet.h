#pragma once

#include "IOptionPanel.h"

class QComboBox;
class QLineEdit;

// The default risk-server address ("IpPort" of the user configuration),
// chosen among the known ones ("IpPorts"). Written at once by its button, so
// neither OK nor Cancel has anything to do; a write that fails is told in a
// box, and the field keeps the address the file holds.
class OPRiskNet final : public IOptionPanel
{
    Q_OBJECT

public:
    explicit OPRiskNet(QWidget* parent = nullptr);
    ~OPRiskNet() override;

    QString title() override;
    QString description() override;
    bool loadOption() override;
    bool saveOption() override;

public slots:
    void on_btn_set_default_clicked();

private:
    QLineEdit* ld_default_net = nullptr;
    QComboBox* cb_nets = nullptr;
};
