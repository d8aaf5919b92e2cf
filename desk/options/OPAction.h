#pragma once

#include "MDialog.h"

class OPNetConnect;
class QComboBox;
class VEdit;

// Small dialog that adds a server row (mode 0) or modifies one (mode 1) and
// hands the values straight to the server list page.
class OPAction final : public MDialog
{
    Q_OBJECT

public:
    OPAction(QWidget* parent, OPNetConnect* page, int mode, const QString& name, const QString& address,
             const QString& port, const QString& status, const QString& remark);
    ~OPAction() override;

signals:
    // Declared for the page's interface; the dialog calls the page directly.
    void dlgReturnModify(QString name, QString address, QString port, QString status, QString remark);
    void dlgReturnAdd(QString name, QString address, QString port, QString status, QString remark);

private slots:
    void on_btn_cancel_clicked();
    void on_btn_sure_clicked();

private:
    VEdit* ed_connname = nullptr;
    VEdit* ed_address = nullptr;
    VEdit* ed_port = nullptr;
    QComboBox* cb_status = nullptr;
    VEdit* ed_remark = nullptr;

    int m_nMode = 0;
    OPNetConnect* m_pPage = nullptr;
};
