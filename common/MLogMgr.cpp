#include "MLogMgr.h"

#include "KULogManager.h"
#include "MFunctions.h"

#include <ace/Init_ACE.h>
#include <ace/Log_Msg.h>

#include <QMutexLocker>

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
    const QByteArray t = text.toUtf8(), f = file.toUtf8(), fn = func.toUtf8();
    QMutexLocker lock(&m_oMutex);
    ACE_ERROR((LM_ERROR, "[%T] [%s] [file:%s;func:%s;line:%d]\n", t.constData(), f.constData(),
               fn.constData(), line));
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
    const QByteArray t = text.toUtf8();
    QMutexLocker lock(&m_oMutex);
    // Every kind is written at LM_ERROR; the tag in the line tells them apart.
    ACE_ERROR((LM_ERROR, "[%T][%s][%s] [line:%d]\n", tag, t.constData(), line));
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

void MLogMgr::loadSysData()
{
    const SettingsReader& reader = settingsReader();
    if (!reader)
        return;
    const QVariantList values = reader(QStringLiteral("Log"), {QStringLiteral("debug"),
                                                              QStringLiteral("info"),
                                                              QStringLiteral("error")});
    // A missing row is an invalid value, which reads as off.
    const auto on = [&values](int i) { return i < values.size() && values.at(i).toBool(); };
    setDebug(on(0));
    setInfo(on(1));
    setError(on(2));
}
