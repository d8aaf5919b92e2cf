#pragma once

#include "MDialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;
class QUrl;

// The updater's dialog: downloads the installer into "../download/" beside
// the program folder with a progress bar, checks it and starts it. Ends the
// event loop with 0 once the installer runs, with 1 when the download fails,
// is refused or does not match its checksum; nothing of a failed or closed
// download is left behind.
class DownLoad final : public MDialog
{
    Q_OBJECT

public:
    explicit DownLoad(QWidget* parent = nullptr);
    ~DownLoad() override;

    // sha256: the installer's checksum from the update reply, or empty.
    // replySecure: the update reply came over https.
    void start(const QString& link, const QString& sha256 = QString(), bool replySecure = false);

    // The file name a link downloads to: its last path component, reduced to
    // [A-Za-z0-9._-]; empty when nothing usable is left or it starts with a dot.
    static QString fileNameOf(const QString& link);
    // Where downloads go: "../download" beside the program folder.
    static QString downloadFolder();

    // Far above any installer; "maxDownloadMB" in "../config/update_se.ini" changes it.
    static constexpr qint64 kDefaultMaxBytes = 2048LL * 1024 * 1024;
    // A download that is longer is refused or stopped. Set before start.
    void setMaxBytes(qint64 bytes);
    // A download that receives nothing for this long is given up.
    void setStallTimeout(int ms);

public slots:
    // Closing the dialog stops the download and discards what arrived.
    void reject() override;

private slots:
    void httpFinished();
    void httpReadyRead();
    void downloadProgress(qint64 received, qint64 total);

private:
    struct Form;

    void startRequest(const QUrl& link);
    // Why the download failed, in the program's words, with the library's
    // text for the log in *detail; empty when it did not.
    QString failureOf(QNetworkReply* reply, QString* detail) const;
    void install();
    // Logs the text with the detail (a library's words), discards the
    // download, shows the text in an error box and ends the event loop with
    // 1; queued, so it may run before the loop.
    void fail(const QString& text, const QString& detail = QString());
    void stopDownload();

    std::unique_ptr<Form> m_pForm;
    QNetworkAccessManager* m_pManager = nullptr;
    QPointer<QNetworkReply> m_pReply;
    std::unique_ptr<QSaveFile> m_pFile;
    QString m_sFileName;
    QString m_sSha256;
    QCryptographicHash m_oHash{QCryptographicHash::Sha256};
    qint64 m_nWritten = 0;
    qint64 m_nReceived = 0;
    qint64 m_nMaxBytes = kDefaultMaxBytes;
    bool m_bWriteFailed = false;
    int m_nWriteError = 0;   // errno of the failed write
    QTimer* m_pStallTimer = nullptr;
    int m_nStallTimeoutMs = 60000;
};
