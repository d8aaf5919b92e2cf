#pragma once

#include "UpdateInfo.h"

#include <QList>
#include <QObject>
#include <QString>

// Reads the update reply: the offered version at the top level and the
// list "other", which is kept but not used.
class AnalysisUpdate final : public QObject
{
    Q_OBJECT

public:
    explicit AnalysisUpdate(QObject* parent = nullptr);

    // An empty text is refused and the stored one kept.
    void setData(const QString& data);
    // Parses the stored text; a failure keeps the current record as it was.
    void start();
    UpdateInfo updateInfo() const;

private:
    QString m_sData;
    UpdateInfo m_oUpdateInfo;
    QList<UpdateInfo> m_oOtherInfos;
};
