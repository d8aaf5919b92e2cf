#pragma once

#include <QObject>
#include <QString>

class AnalysisUpdate;
class CheckDownLoad;

// One update check: fetch, compare, ask, hand over to the updater.
class SysUpdate final : public QObject
{
    Q_OBJECT

public:
    explicit SysUpdate(QObject* parent = nullptr);

    void setUpdateUrl(const QString& url);
    void setVersion(const QString& version);
    void start();

    // Dotted versions, empty parts dropped; the first three parts decide, in
    // order; fewer than three parts is never newer.
    static bool isNewVersion(const QString& offered, const QString& running);

public slots:
    void doCheckFinish(const QString& link);

private:
    CheckDownLoad* m_pCheckDownLoad = nullptr;
    AnalysisUpdate* m_pAnalysisUpdate = nullptr;
    QString m_sUpdateUrl;
    QString m_sVersion;
};
