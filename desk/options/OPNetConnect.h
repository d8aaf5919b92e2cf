#pragma once

#include "IOptionPanel.h"

#include <QList>
#include <QVariantList>

class QStandardItemModel;
class QTableView;

// The risk-server list (table cfgconnect): rows are added, modified and
// deleted in the page and the changes queued; the queue runs when the page
// is saved, in one transaction.
class OPNetConnect final : public IOptionPanel
{
    Q_OBJECT

public:
    enum Column { Name, Address, Port, Speed, Delay, Status, Remark, ColumnCount };

    explicit OPNetConnect(QWidget* parent = nullptr);
    ~OPNetConnect() override;

    QString title() override;
    QString description() override;
    // False when the database cannot be opened.
    bool loadOption() override;
    // False when the database cannot be opened or a change fails; the queue
    // is then kept and nothing of it stored.
    bool saveOption() override;

    // The queued changes, oldest first.
    int pendingCount() const { return m_oPending.size(); }

signals:
    void dlgReturnSpeen(QString, QString);

public slots:
    void on_btn_add_clicked();
    void receiveAddValue(QString name, QString address, QString port, QString status, QString remark);
    void on_btn_delete_clicked();
    void on_btn_modify_clicked();
    void receiveModifyValue(QString name, QString address, QString port, QString status, QString remark);
    void on_btn_speed_clicked();
    void doUpdateSpeed();
    void doCurrentIndexChanged(int index);

private:
    struct Statement
    {
        QString sql;
        QVariantList values;
        // The unsaved row this statement inserts; 0 for the others.
        int newRow = 0;
    };

    QString cellText(int row, int column) const;
    // The queued insert of an unsaved row, or -1.
    int pendingInsertOf(int newRow) const;

    QTableView* tb_netInfo = nullptr;
    QStandardItemModel* m_pModel = nullptr;
    int m_nModifiedRow = -1;
    int m_nLastNewRow = 0;
    bool m_bChanged = false;
    QList<Statement> m_oPending;
};
