/*
 * Reads, writes and deletes passwords in the system keychain through QtKeychain jobs, keyed by
 * user name under one fixed service. Blocking calls go through runJob, which spins a local event
 * loop that ignores user input until the job finishes or a timeout passes. After one expiry of the
 * default timeout, every later blocking call returns unanswered without starting a job. The Later
 * variants start a job and return at once, logging failures other than a missing entry and
 * reporting success to an optional callback.
 */
#include "VSecretStore.h"

#include "MLogMgr.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

const QString kService = QStringLiteral("Tollen");
// Default wait in milliseconds for blocking calls; setTimeout changes it for calls started
// afterwards.
std::atomic<int> g_iTimeoutMs{10000};
// Once the store has let a call time out, later calls do not wait again.
std::atomic<bool> g_bSilent{false};

// Filled by the finished handler; done stays false when the wait ran out, and then error and text
// carry no meaning.
struct Answer
{
    bool done = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs one job to its end or the time-out (waitMs, negative: the common
// one). The job deletes itself when it finishes, also when that is after we
// stopped waiting.
std::shared_ptr<Answer> runJob(QKeychain::Job* job, int waitMs = -1)
{
    auto answer = std::make_shared<Answer>();
    // The job is deleted unstarted, and answer stays not done, which callers treat as unavailable.
    if (g_bSilent) {
        delete job;
        return answer;
    }
    job->setAutoDelete(true);
    // A secret must never fall back to a plain settings file.
    job->setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [answer, &loop](QKeychain::Job* finished) {
        answer->done = true;
        answer->error = finished->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
            answer->text = read->textData();
        loop.quit();
    });
    // The handler and the timer both use loop as their context, so neither fires into the
    // destroyed loop after return, while answer is shared so a late finish still has somewhere to
    // write.
    QTimer::singleShot(waitMs < 0 ? g_iTimeoutMs.load() : waitMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that finished inside start() has already set done, so the loop is skipped.
    if (!answer->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Only a timeout at the default wait silences the store; an explicit waitMs that runs out does
    // not.
    if (!answer->done && waitMs < 0)
        g_bSilent = true;
    return answer;
}

// Starts one job and returns: the job logs its own failure and deletes
// itself when the store answers, whenever that is.
void startJob(QKeychain::Job* job, const QString& failure, QObject* context, std::function<void(bool)> done)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [failure](QKeychain::Job* finished) {
        const QKeychain::Error error = finished->error();
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            MLOG_ERROR(QStringLiteral("%1:%2").arg(failure, finished->errorString()));
    });
    if (done)
        QObject::connect(job, &QKeychain::Job::finished, context != nullptr ? context : job,
                         [done](QKeychain::Job* finished) { done(finished->error() == QKeychain::NoError); });
    job->start();
}

} // namespace

VSecretStore::Answer VSecretStore::readSecret(const QString& service, const QString& key, QString* value, int waitMs)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    const auto answer = runJob(job, waitMs);
    if (!answer->done)
        return Answer::Unavailable;
    if (answer->error == QKeychain::EntryNotFound)
        return Answer::Missing;
    if (answer->error != QKeychain::NoError)
        return Answer::Unavailable;
    *value = answer->text;
    return Answer::Found;
}

bool VSecretStore::writeSecret(const QString& service, const QString& key, const QString& value, int waitMs)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(value);
    const auto answer = runJob(job, waitMs);
    return answer->done && answer->error == QKeychain::NoError;
}

bool VSecretStore::readPassword(const QString& user, QString* password)
{
    // Missing and Unavailable both give false; *password is written only on Found.
    return readSecret(kService, user, password) == Answer::Found;
}

bool VSecretStore::writePassword(const QString& user, const QString& password)
{
    return writeSecret(kService, user, password);
}

bool VSecretStore::removePassword(const QString& user)
{
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(user);
    const auto answer = runJob(job);
    // Deleting an entry that does not exist counts as success.
    return answer->done && (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound);
}

void VSecretStore::writePasswordLater(const QString& user, const QString& password, QObject* context,
                                      std::function<void(bool)> done)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(user);
    job->setTextData(password);
    startJob(job, QStringLiteral("系统密钥库不可用，用户%1的密码未保存").arg(user), context, std::move(done));
}

void VSecretStore::removePasswordLater(const QString& user)
{
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(user);
    startJob(job, QStringLiteral("系统密钥库不可用，用户%1的密码未删除").arg(user), nullptr, {});
}

void VSecretStore::setTimeout(int ms)
{
    // Does not undo an earlier silencing.
    g_iTimeoutMs = ms;
}
