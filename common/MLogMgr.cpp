#include "MLogMgr.h"

#include "KULogManager.h"
#include "MFunctions.h"

#include <ace/Init_ACE.h>
#include <ace/Log_Msg.h>

#include <QByteArray>
#include <QMutexLocker>

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <utility>

QMutex MLogMgr::m_oMutex;
std::map<void*, MLogMgr*> MLogMgr::map;

namespace {

// Plain pointer on purpose: the manager must outlive static destruction,
// since other threads may still log while the process exits.
MLogMgr* g_pInstance = nullptr;

MLogMgr::SettingsReader& settingsReader()
{
    static MLogMgr::SettingsReader reader;
    return reader;
}

// A line's text as UTF-8, up to a zero character as a C string would end.
QByteArray asText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return bytes;
}

// The local time of day to the microsecond, "hh:mm:ss.uuuuuu" (the form of
// ACE's %T). The lines are formatted here and held by the back end until
// its next flush, rather than each written to the file by ACE on its own.
void appendClock(QByteArray& out)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // The time of day changes once a second: converted once a second.
    thread_local time_t second = -1;
    thread_local char clock[16] = {};
    if (now.tv_sec != second) {
        tm local{};
        ::localtime_r(&now.tv_sec, &local);
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        second = now.tv_sec;
    }
    char micros[16];
    std::snprintf(micros, sizeof micros, ".%06ld", static_cast<long>(now.tv_usec));
    out += clock;
    out += micros;
}

} // namespace

MLogMgr::MLogMgr()
{
    // The log manager is this module's one owner of ACE: it starts it here
    // and lets it go when it is released.
    ACE::init();
    setUp("../log");
}

MLogMgr::~MLogMgr()
{
    ACE::fini();
}

void MLogMgr::setUp(const char* folderSuffix)
{
    ACE_LOG_MSG->priority_mask(LM_ERROR | LM_INFO, ACE_Log_Msg::PROCESS);
    ACE_Log_Msg::enable_debug_messages();
    KULogManager* backEnd = KULogManager::instance();
    backEnd->setSuspended(false);
    backEnd->open((exeDir() + folderSuffix).c_str(), "Tollen");
}

MLogMgr* MLogMgr::instance()
{
    QMutexLocker lock(&m_oMutex);
    if (!g_pInstance)
        g_pInstance = new MLogMgr;
    return g_pInstance;
}

void MLogMgr::release()
{
    MLogMgr* released = nullptr;
    {
        QMutexLocker lock(&m_oMutex);
        std::swap(released, g_pInstance);
    }
    // Destroyed outside the mutex: the last ACE::fini ends the back end,
    // which waits for its maintenance thread, which may be waiting for the mutex.
    delete released;
}

void MLogMgr::init()
{
    QMutexLocker lock(&m_oMutex);
    // ACE is held by this object since its construction.
    ACE_LOG_MSG->set_flags(ACE_Log_Msg::STDERR);
    setUp("../log/");
}

void MLogMgr::outPut(QString text, QString file, QString func, int line)
{
    const QByteArray t = asText(text), f = asText(file), fn = asText(func);
    QByteArray out;
    out.reserve(t.size() + f.size() + fn.size() + 64);
    QMutexLocker lock(&m_oMutex);
    out += '[';
    appendClock(out);
    out += "] [" + t + "] [file:" + f + ";func:" + fn + ";line:" + QByteArray::number(line) + "]\n";
    KULogManager::instance()->append(out.constData(), static_cast<std::size_t>(out.size()));
}

void MLogMgr::outDebug(QString text, QString, QString, int line)
{
    if (m_bDebug)
        writeTagged("DEBUG", text, line);
}

void MLogMgr::outInfo(QString text, QString, QString, int line)
{
    if (m_bInfo)
        writeTagged("INFO ", text, line);
}

void MLogMgr::outError(QString text, QString, QString, int line)
{
    if (m_bError)
        writeTagged("ERROR", text, line);
}

void MLogMgr::writeTagged(const char* tag, const QString& text, int line)
{
    const QByteArray t = asText(text);
    QByteArray out;
    out.reserve(t.size() + 48);
    QMutexLocker lock(&m_oMutex);
    out += '[';
    appendClock(out);
    out += "][" + QByteArray(tag) + "][" + t + "] [line:" + QByteArray::number(line) + "]\n";
    KULogManager::instance()->append(out.constData(), static_cast<std::size_t>(out.size()));
}

void MLogMgr::setDebug(bool on) { m_bDebug = on; }
void MLogMgr::setInfo(bool on) { m_bInfo = on; }
void MLogMgr::setError(bool on) { m_bError = on; }
bool MLogMgr::isDebug() const { return m_bDebug; }
bool MLogMgr::isInfo() const { return m_bInfo; }
bool MLogMgr::isError() const { return m_bError; }

void MLogMgr::setSettingsReader(SettingsReader reader)
{
    settingsReader() = std::move(reader);
}

bool MLogMgr::loadSysData()
{
    const SettingsReader& reader = settingsReader();
    if (!reader)
        return true;
    bool read = false;
    const QVariantList values = reader(QStringLiteral("Log"),
                                       {QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("error")}, &read);
    if (!read)
        return false;
    // A missing row is an invalid value, which reads as off.
    const auto on = [&values](int i) { return i < values.size() && values.at(i).toBool(); };
    setDebug(on(0));
    setInfo(on(1));
    setError(on(2));
    return true;
}
