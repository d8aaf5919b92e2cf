/*
 * Runs one update check. start builds the reply parser and the fetcher as children of this object,
 * connects the fetch's end to doCheckFinish and sends the running version. doCheckFinish then
 * compares versions, applies the trust rules and asks the user. It then starts the updater with
 * the link, style sheet, checksum and secure flag, and ends the event loop only after the updater
 * has started.
 */
#include "SysUpdate.h"

#include "AnalysisUpdate.h"
#include "CheckDownLoad.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "StartProcess.h"
#include "UpdateTrust.h"

#include <QApplication>
#include <QStringList>


SysUpdate::SysUpdate(QObject* parent) : QObject(parent) {}

void SysUpdate::setUpdateUrl(const QString& url)
{
    m_sUpdateUrl = url;
}

void SysUpdate::setVersion(const QString& version)
{
    m_sVersion = version;
}

void SysUpdate::start()
{
    m_pAnalysisUpdate = new AnalysisUpdate(this);
    m_pCheckDownLoad = new CheckDownLoad(this);
    m_pCheckDownLoad->setAnalysisUpdate(m_pAnalysisUpdate);
    m_pCheckDownLoad->setUpdateUrl(m_sUpdateUrl);
    connect(m_pCheckDownLoad, &CheckDownLoad::finish, this, &SysUpdate::doCheckFinish);
    m_pCheckDownLoad->check(m_sVersion);
}

bool SysUpdate::isNewVersion(const QString& offered, const QString& running)
{
    const QStringList offeredParts = offered.split('.', Qt::SkipEmptyParts);
    const QStringList runningParts = running.split('.', Qt::SkipEmptyParts);
    if (offeredParts.size() < 3 || runningParts.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        // A part that is not a number counts as 0.
        const qlonglong o = offeredParts.at(i).toLongLong();
        const qlonglong r = runningParts.at(i).toLongLong();
        if (o != r)
            return o > r;
    }
    return false;
}

void SysUpdate::doCheckFinish(const QString& link)
{
    if (link.isEmpty()) {
        MLOG_ERROR("检查更新版本获取到的URL为空");
        return;
    }
    const UpdateInfo info = m_pAnalysisUpdate->updateInfo();
    if (!isNewVersion(info.version, m_sVersion)) {
        MLOG_INFO(QString("版本:%1 已是最新版无需更新").arg(m_sVersion));
        return;
    }
    // Only a Trusted verdict gets as far as the user's question.
    const UpdateTrust::Verdict verdict = UpdateTrust::check(m_pCheckDownLoad->isSecureReply(), link, info.sha256);
    if (verdict != UpdateTrust::Trusted) {
        MLOG_ERROR(UpdateTrust::refusal(verdict));
        return;
    }

    const QString question = QString("%1发布新版本：%2 更新会退出当前系统，是否立即更新").arg(info.date, info.version);
    if (!MMsgDlg::question(question, info.remark, MMsgDlg::Yes, MMsgDlg::Yes, MMsgDlg::No, false)) {
        MLOG_INFO(QString("当前版本:%1 新版本:%2 用户取消更新").arg(m_sVersion, info.version));
        return;
    }
    MLOG_INFO(QString("开始下载:当前版本:%1 新版本:%2").arg(m_sVersion, info.version));

    const QString folder = QCoreApplication::applicationDirPath();
    const QString updater = folder + "/update";
    // The updater reads these back in this order: link, style sheet, checksum, then the flag. The
    // flag is passed every time because a Trusted verdict already requires a secure reply.
    const QStringList arguments{link, qApp->styleSheet(), info.sha256, UpdateTrust::kSecureReplyFlag};
    if (!startProcess(updater, arguments, folder)) {
        // The program runs on: ending it would leave the user with nothing.
        MLOG_ERROR(QString("启动更新程序失败:%1").arg(updater));
        return;
    }
    // Reached only when the updater has started.
    QCoreApplication::exit(0);
}
