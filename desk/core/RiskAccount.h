#pragma once

#include <QMetaType>
#include <QString>

class QStandardItem;

// One account of the account tree as the views keep it.
struct RiskAccount
{
    QString AcctID;
    QString AcctName;
    int opCode = 0;   // 0 add, 1 modify, 2 delete, 3 move
    QString key;
    QString ParentAcctID;
    QStandardItem* treeRow = nullptr;   // not owned; set by the account view
    QString BIDS;                       // id path from the top, joined by "|"
};

Q_DECLARE_METATYPE(RiskAccount)
