#include "CheckDownLoad.h"

#include "AnalysisUpdate.h"
#include "KULogManager.h"
#include "MLogMgr.h"
#include "UpdateTrust.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

CheckDownLoad::CheckDownLoad(QObject* parent) : QObject(parent) {}

void CheckDownLoad::setAnalysisUpdate(AnalysisUpdate* analysis)
{
    m_pAnalysisUpdate = analysis;
}

void CheckDownLoad::setUpdateUrl(const QString& url)
{
    m_sUpdateUrl = url;
}

void CheckDownLoad::setTimeout(int ms)
{
    m_nTimeoutMs = ms;
}

void CheckDownLoad::check(const QString&)
{
    if (m_sUpdateUrl.isEmpty()) {
        MLOG_ERROR("得到检查的更新的URL为空、反回");
        return;
    }
    const QUrl url(m_sUpdateUrl);
    // A plain reply can never be trusted, so it is not even asked for.
    if (url.scheme() != QLatin1String("https")) {
        MLOG_ERROR(UpdateTrust::refusal(UpdateTrust::ReplyNotSecure));
        return;
    }
    // Made only for a request: a network manager starts Qt's network
    // monitoring threads, which a check with nothing to ask does not need.
    if (m_pManager == nullptr) {
        m_pManager = new QNetworkAccessManager(this);
        connect(m_pManager, &QNetworkAccessManager::finished, this, &CheckDownLoad::replyFinished);
    }
    QNetworkRequest request{url};
    // Never followed: the reply must come from the address whose scheme is trusted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_oBody.clear();
    m_sFailure.clear();
    QNetworkReply* reply = m_pManager->get(request);
    // Qt stops reading the socket while its buffer is full: memory stays bounded.
    reply->setReadBufferSize(kMaxReplyBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBytes)
            giveUp(reply, QString("回复长度%1字节超过%2字节").arg(length.toLongLong()).arg(kMaxReplyBytes));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readPart(reply); });
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this,
            [this, reply] { giveUp(reply, QString("%1秒内未完成").arg(m_nTimeoutMs / 1000.0)); });
    timer->start(m_nTimeoutMs);
}

bool CheckDownLoad::isSecureReply() const
{
    return m_bSecureReply;
}

void CheckDownLoad::readPart(QNetworkReply* reply)
{
    if (!m_sFailure.isEmpty())
        return;
    m_oBody += reply->read(kMaxReplyBytes + 1 - m_oBody.size());
    if (m_oBody.size() > kMaxReplyBytes)
        giveUp(reply, QString("回复超过%1字节").arg(kMaxReplyBytes));
}

void CheckDownLoad::giveUp(QNetworkReply* reply, const QString& why)
{
    if (!m_sFailure.isEmpty() || reply->isFinished())
        return;
    m_sFailure = why;
    m_oBody.clear();
    // Ends the reply at once; replyFinished logs the reason.
    reply->abort();
}

void CheckDownLoad::replyFinished(QNetworkReply* reply)
{
    // The check runs once at start-up: its outcome reaches the log file when
    // it is known, not at this library's next timed flush.
    struct WrittenAtEnd
    {
        ~WrittenAtEnd() { KULogManager::instance()->flush(); }
    } const written;
    reply->deleteLater();
    readPart(reply);
    if (!m_sFailure.isEmpty()) {
        MLOG_ERROR(QString("检查更新失败:%1").arg(m_sFailure));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        MLOG_ERROR(QString("检查更新失败:HTTP状态%1").arg(status.toInt()));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        MLOG_ERROR(QString("检查更新失败:%1").arg(reply->errorString()));
        return;
    }
    const QString data = QString::fromUtf8(m_oBody);
    m_oBody.clear();
    if (data.isEmpty()) {
        MLOG_ERROR("检查更新获取到的数据为空");
        return;
    }
    m_bSecureReply = reply->url().scheme() == QLatin1String("https");
    m_pAnalysisUpdate->setData(data);
    m_pAnalysisUpdate->start();
    emit finish(m_pAnalysisUpdate->updateInfo().link);
}
