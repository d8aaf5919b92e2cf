/*
 * Downloads an update installer in a small progress dialog, saves it, then runs it and exits.
 * start checks the link with UpdateTrust, derives a safe file name, opens a QSaveFile in the
 * download folder and sends the request. httpReadyRead feeds each chunk to the SHA-256 hash and
 * the file, under a byte cap and a stall timer. httpFinished checks the transfer, the length and
 * the hash, then flushes and commits before install starts the file. Every failure goes through
 * fail, which stops the transfer, logs the cause and queues an error box followed by exit(1).
 */
#include "DownLoad.h"

#include "MFailureCause.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "StartProcess.h"
#include "UpdateTrust.h"

#include <QCoreApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>

namespace {

// Owner-only access, set on the download folder and on the installer, so other accounts cannot
// read, replace or run them.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Why a transfer failed, in the program's words; the reply's own text is for the log.
QString transferFailureCause(const QNetworkReply* reply)
{
    // Known network errors are named first. Otherwise the HTTP status is used, and a reply with no
    // status (0) gets the generic text.
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QString("服务器拒绝连接");
    case QNetworkReply::RemoteHostClosedError:
        return QString("服务器断开了连接");
    case QNetworkReply::HostNotFoundError:
        return QString("找不到服务器");
    case QNetworkReply::SslHandshakeFailedError:
        return QString("服务器证书无效");
    default:
        break;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status != 0 ? QString("HTTP状态%1").arg(status) : QString("网络错误");
}

} // namespace

// The dialog's form: a caption above the progress bar.
struct DownLoad::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QProgressBar* progressBar = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("DownLoad"));
        dialog->resize(539, 123);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        verticalLayout->addWidget(label);
        progressBar = new QProgressBar(dialog);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        progressBar->setValue(0);
        verticalLayout->addWidget(progressBar);
        dialog->setWindowTitle(QCoreApplication::translate("DownLoad", "在线更新"));
        label->setText(QCoreApplication::translate("DownLoad", "下载进度"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

// One network manager and one stall timer serve every download. The timer is single-shot and
// restarted on each received chunk, so it measures silence, not the total time.
DownLoad::DownLoad(QWidget* parent) : MDialog(parent), m_pForm(std::make_unique<Form>())
{
    m_pForm->setupUi(this);
    m_pForm->progressBar->setValue(0);
    setMinVisible(false);
    setMaxVisible(false);
    m_pManager = new QNetworkAccessManager(this);
    m_pStallTimer = new QTimer(this);
    m_pStallTimer->setSingleShot(true);
    // The seconds are shown with fractions: a timeout of 1500 ms reads "1.5秒".
    connect(m_pStallTimer, &QTimer::timeout, this,
            [this] { fail(QString("下载失败:%1秒内未收到数据").arg(m_nStallTimeoutMs / 1000.0)); });
}

void DownLoad::setMaxBytes(qint64 bytes)
{
    m_nMaxBytes = bytes;
}

void DownLoad::setStallTimeout(int ms)
{
    m_nStallTimeoutMs = ms;
}

DownLoad::~DownLoad()
{
    // Aborts a running reply and drops the unfinished file, so no reply signal reaches a destroyed
    // dialog.
    stopDownload();
}

QString DownLoad::downloadFolder()
{
    // cleanPath collapses the "..": an application in /opt/app/bin downloads into
    // /opt/app/download.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../download");
}

QString DownLoad::fileNameOf(const QString& link)
{
    // Split before decoding, so that an encoded "/" never makes a path.
    const QString path = QUrl(link).path(QUrl::FullyEncoded);
    const QString last = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1).toLatin1());
    QString name;
    for (const QChar c : last) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-')
            name += c;
    }
    // No hidden files, and neither "." nor "..".
    if (name.startsWith('.'))
        return QString();
    // Empty when no allowed character survives; start treats an empty name as a refusal.
    return name;
}

void DownLoad::start(const QString& link, const QString& sha256, bool replySecure)
{
    // Reset first, so a refused link leaves the bar at zero.
    m_pForm->progressBar->setValue(0);
    if (link.isEmpty()) {
        MLOG_ERROR("检查更新的URL为空");
        return;
    }
    // Trust is decided before anything touches the disk. Any verdict other than Trusted fails with
    // that verdict's refusal text.
    const UpdateTrust::Verdict verdict = UpdateTrust::check(replySecure, link, sha256);
    if (verdict != UpdateTrust::Trusted) {
        fail(UpdateTrust::refusal(verdict));
        return;
    }
    const QString name = fileNameOf(link);
    if (name.isEmpty()) {
        MLOG_ERROR("更新下载程序获取到的文件名为空");
        return;
    }
    // Never into the program folder: a link must not pick a program to replace.
    const QString folder = downloadFolder();
    // A folder that could not be made shows up as the open failure below.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, kOwnerOnly);
    // QSaveFile writes to a temporary file and puts it under the final name only on commit, so an
    // aborted download leaves no partial installer under that name.
    m_pFile = std::make_unique<QSaveFile>(QDir(folder).filePath(name));
    if (!m_pFile->open(QIODevice::WriteOnly)) {
        MLOG_ERROR(QString("文件 %1 打开失败").arg(name));
        m_pFile.reset();
        return;
    }
    m_sFileName = name;
    // Lowercased because it is compared with toHex output, which is lowercase.
    m_sSha256 = sha256.toLower();
    startRequest(QUrl(link));
}

void DownLoad::startRequest(const QUrl& link)
{
    QNetworkRequest request(link);
    // A redirect fails the download: the checked address is the one used.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_pReply = m_pManager->get(request);
    // Qt stops reading the socket while this much waits: memory stays bounded
    // however fast the server sends.
    m_pReply->setReadBufferSize(1024 * 1024);
    // m_pReply is checked because fail may already have cleared it. An announced length over the
    // cap aborts before any of the body is read.
    connect(m_pReply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_pReply)
            return;
        const QVariant length = m_pReply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_nMaxBytes)
            fail(QString("下载失败:文件长度%1字节超过上限%2字节").arg(length.toLongLong()).arg(m_nMaxBytes));
    });
    connect(m_pReply, &QNetworkReply::readyRead, this, &DownLoad::httpReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &DownLoad::httpFinished);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &DownLoad::downloadProgress);
    // Started with the request, so a server that never answers also counts as a stall.
    m_pStallTimer->start(m_nStallTimeoutMs);
}

void DownLoad::httpReadyRead()
{
    // After fail or finish the reply and file are gone, so late signals do nothing.
    if (!m_pFile || !m_pReply)
        return;
    const QByteArray data = m_pReply->readAll();
    if (data.isEmpty())
        return;
    m_pStallTimer->start(m_nStallTimeoutMs);
    // Every received byte counts toward the cap, including those no longer written after a write
    // failure.
    m_nReceived += data.size();
    if (m_nReceived > m_nMaxBytes) {
        fail(QString("下载失败:文件超过上限%1字节").arg(m_nMaxBytes));
        return;
    }
    // The hash covers all received data whether or not the file took it. After a write failure,
    // data is still hashed but not written, and failureOf reports the failure.
    m_oHash.addData(data);
    if (m_bWriteFailed)
        return;
    // A short write leaves the file no text of its own; errno has the cause.
    errno = 0;
    if (m_pFile->write(data) != data.size()) {
        m_bWriteFailed = true;
        m_nWriteError = errno;
    } else {
        m_nWritten += data.size();
    }
}

void DownLoad::downloadProgress(qint64 received, qint64 total)
{
    m_pForm->progressBar->setMaximum(static_cast<int>(total));
    m_pForm->progressBar->setValue(static_cast<int>(received));
}

QString DownLoad::failureOf(QNetworkReply* reply, QString* detail) const
{
    // Checks run in a fixed order: network error, status, write failure, then length. The first
    // that applies is returned, and empty text means success. detail is set only for network and
    // write failures.
    if (reply->error() != QNetworkReply::NoError) {
        *detail = reply->errorString();
        return transferFailureCause(reply);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With redirects not followed, a 301 ends here as "HTTP状态301". A missing status (0) fails too.
    if (status != 200)
        return QString("HTTP状态%1").arg(status);
    if (m_bWriteFailed) {
        *detail = m_nWriteError != 0 ? qt_error_string(m_nWriteError) : m_pFile->errorString();
        return writeFailureCause(m_nWriteError);
    }
    // The length on the wire says nothing of a body that was decompressed.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && reply->rawHeader("Content-Encoding").isEmpty() && length.toLongLong() != m_nWritten)
        return QString("只收到%1字节,应有%2字节").arg(m_nWritten).arg(length.toLongLong());
    return QString();
}

void DownLoad::httpFinished()
{
    if (!m_pReply)
        return;
    // finished can arrive with data still unread, so it is read here. That read may call fail,
    // which clears m_pReply, hence the second check.
    httpReadyRead();
    if (!m_pReply)
        return;   // given up while reading the rest
    m_pStallTimer->stop();
    // m_pReply is cleared before any fail, so stopDownload does not abort a reply that has already
    // finished. deleteLater is used because this runs inside the reply's own signal.
    QNetworkReply* reply = m_pReply;
    m_pReply = nullptr;
    reply->deleteLater();

    QString detail;
    const QString failure = failureOf(reply, &detail);
    if (!failure.isEmpty()) {
        fail(QString("下载失败:%1").arg(failure), detail);
        return;
    }
    // An empty expected hash skips this comparison. Whether an empty hash is acceptable was
    // already decided by UpdateTrust in start.
    if (!m_sSha256.isEmpty() && m_oHash.result().toHex() != m_sSha256.toLatin1()) {
        fail("安装程序校验失败,已取消安装");
        return;
    }
    // QSaveFile only buffers, and a flush that fails inside commit() can
    // still rename a short installer into place: the rest is written and
    // checked here first.
    errno = 0;
    const bool flushed = m_pFile->flush();
    if (!flushed)
        m_pFile->flush();   // a short write gives no reason, the next write the system's
    // errno is taken after both flushes, so it holds the system's reason when there is one.
    const int systemError = errno;
    // The on-disk size must match what write accepted. If 1000 bytes were accepted but the file
    // holds 900, the reason reads "只写入900字节,应有1000字节".
    if (!flushed || m_pFile->error() != QFileDevice::NoError || m_pFile->size() != m_nWritten) {
        const QString reason = m_pFile->error() != QFileDevice::NoError
                                   ? m_pFile->errorString()
                                   : QString("只写入%1字节,应有%2字节").arg(m_pFile->size()).arg(m_nWritten);
        // Discards the temporary file, so commit can no longer put it in place.
        m_pFile->cancelWriting();
        fail(QString("下载失败:%1").arg(writeFailureCause(systemError)), reason);
        return;
    }
    errno = 0;
    // errno is cleared so the cause reported is the one the rename or final write left.
    if (!m_pFile->commit()) {
        fail(QString("下载失败:%1").arg(writeFailureCause(errno)), m_pFile->errorString());
        return;
    }
    // Closes the saved file before it is started.
    m_pFile.reset();
    install();
}

void DownLoad::install()
{
    const QString path = QDir(downloadFolder()).filePath(m_sFileName);
    QFile::setPermissions(path, kOwnerOnly);
    MLOG_INFO(QString("下载完成，开始安装 %1").arg(m_sFileName));
    // The installer runs with the application folder as its working directory. The program exits
    // with 1 if it cannot start and with 0 once it has started.
    if (!startProcess(path, {}, QCoreApplication::applicationDirPath())) {
        MLOG_ERROR(QString("启动安装程序失败:%1").arg(path));
        QCoreApplication::exit(1);
        return;
    }
    QCoreApplication::exit(0);
}

void DownLoad::fail(const QString& text, const QString& detail)
{
    // The transfer is stopped first, so no further reply signal arrives. The message box is
    // queued, so it opens only after the current handler returns, and closing it exits with 1.
    stopDownload();
    MLOG_ERROR(detail.isEmpty() ? text : QString("%1(%2)").arg(text, detail));
    QMetaObject::invokeMethod(
        this,
        [text] {
            MMsgDlg::error(text, false, 0);
            QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);
}

void DownLoad::stopDownload()
{
    m_pStallTimer->stop();
    if (m_pReply) {
        QNetworkReply* reply = m_pReply;
        m_pReply = nullptr;
        // abort emits finished at once; disconnecting first keeps that signal from reaching
        // httpFinished and the other handlers.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // Not committed: the partial file goes with it.
    m_pFile.reset();
}

void DownLoad::reject()
{
    // Closing the dialog stops the transfer and drops the partial file before the dialog closes.
    stopDownload();
    MDialog::reject();
}
