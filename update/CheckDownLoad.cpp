#include "CheckDownLoad.h"

#include "AnalysisUpdate.h"
#include "MLogMgr.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

CheckDownLoad::CheckDownLoad(QObject* parent) : QObject(parent) {}

void CheckDownLoad::setAnalysisUpdate(AnalysisUpdate* analysis)
{
    m_pAnalysisUpdate = analysis;
}

void CheckDownLoad::setUpdateUrl(const QString& url)
{
    m_sUpdateUrl = url;
}

void CheckDownLoad::check(const QString&)
{
    if (m_sUpdateUrl.isEmpty()) {
        MLOG_ERROR("得到检查的更新的URL为空、反回");
        return;
    }
    // Made only for a request: a network manager starts Qt's network
    // monitoring threads, which a check with nothing to ask does not need.
    if (m_pManager == nullptr) {
        m_pManager = new QNetworkAccessManager(this);
        connect(m_pManager, &QNetworkAccessManager::finished, this, &CheckDownLoad::replyFinished);
    }
    QNetworkRequest request{QUrl(m_sUpdateUrl)};
    // Never followed: the reply must come from the address whose scheme is trusted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_pManager->get(request);
}

bool CheckDownLoad::isSecureReply() const
{
    return m_bSecureReply;
}

void CheckDownLoad::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QString data = QString::fromUtf8(reply->readAll());
    if (data.isEmpty()) {
        MLOG_ERROR("检查更新获取到的数据为空");
        return;
    }
    m_bSecureReply = reply->url().scheme() == QLatin1String("https");
    m_pAnalysisUpdate->setData(data);
    m_pAnalysisUpdate->start();
    emit finish(m_pAnalysisUpdate->updateInfo().link);
}
