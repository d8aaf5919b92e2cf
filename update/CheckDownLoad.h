#pragma once

#include <QObject>
#include <QString>

class AnalysisUpdate;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches the update reply and hands it to the reader; emits the offered
// link (empty when there is nothing to offer or the reply did not parse).
class CheckDownLoad final : public QObject
{
    Q_OBJECT

public:
    explicit CheckDownLoad(QObject* parent = nullptr);

    void setAnalysisUpdate(AnalysisUpdate* analysis);
    void setUpdateUrl(const QString& url);
    // The running version is not sent: the server learns nothing of it.
    void check(const QString& version);
    // Whether the last reply came over https, through Qt's certificate checks.
    bool isSecureReply() const;

signals:
    void finish(const QString& link);

public slots:
    void replyFinished(QNetworkReply* reply);

private:
    QNetworkAccessManager* m_pManager = nullptr;
    AnalysisUpdate* m_pAnalysisUpdate = nullptr;
    QString m_sUpdateUrl;
    bool m_bSecureReply = false;
};
