#pragma once

#include <QByteArray>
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
    // How long a check may take in all before it is given up.
    void setTimeout(int ms);
    // The running version is not sent: the server learns nothing of it.
    void check(const QString& version);
    // A reply longer than this is not an update description.
    static constexpr int kMaxReplyBytes = 64 * 1024;

    // Whether the last reply came over https, through Qt's certificate checks.
    bool isSecureReply() const;

signals:
    void finish(const QString& link);

public slots:
    void replyFinished(QNetworkReply* reply);

private:
    void readPart(QNetworkReply* reply);
    // Aborts the reply; it then ends with the reason logged.
    void giveUp(QNetworkReply* reply, const QString& why);

    QNetworkAccessManager* m_pManager = nullptr;
    AnalysisUpdate* m_pAnalysisUpdate = nullptr;
    QString m_sUpdateUrl;
    bool m_bSecureReply = false;
    // One check at a time: the body so far and why it was given up.
    QByteArray m_oBody;
    QString m_sFailure;
    int m_nTimeoutMs = 30000;
};
