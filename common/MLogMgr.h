#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <map>

// The program's log front end: one per program or library that carries it
// (tollen_desk, pakrenew, update). Lines, in the forms of ACE's log, are held
// by KULogManager and written into its current file under "../log" beside
// the program at its flushes, at the exit and after a crash dump. Lines are
// UTF-8, the text of the system they are read on.
class MLogMgr final
{
public:
    // Reads the values of the given keys of one settings group; invalid
    // values for missing rows. read: false when the settings could not be
    // read at all (another program holds the file), which is not a missing row.
    using SettingsReader = std::function<QVariantList(const QString& group, const QStringList& keys, bool* read)>;

    static MLogMgr* instance();
    static void release();

    void outPut(QString text, QString file, QString func, int line);
    void outDebug(QString text, QString file, QString func, int line);
    void outInfo(QString text, QString file, QString func, int line);
    void outError(QString text, QString file, QString func, int line);

    void setDebug(bool on);
    void setInfo(bool on);
    void setError(bool on);
    bool isDebug() const;
    bool isInfo() const;
    bool isError() const;

    // Reads the switches of settings group "Log" through the reader the
    // desktop program installs; does nothing where none is installed.
    // Switches that could not be read stay as they are (at first the
    // defaults: debug off, info and error on); false then.
    // The reader is installed before other threads start (static set-up).
    bool loadSysData();
    static void setSettingsReader(SettingsReader reader);

    void init();

    static QMutex m_oMutex;
    static std::map<void*, MLogMgr*> map;

private:
    MLogMgr();
    ~MLogMgr();
    MLogMgr(const MLogMgr&) = delete;
    MLogMgr& operator=(const MLogMgr&) = delete;

    void setUp(const char* folderSuffix);
    static void writeTagged(const char* tag, const QString& text, int line);

    std::atomic<bool> m_bDebug{false};
    std::atomic<bool> m_bInfo{true};
    std::atomic<bool> m_bError{true};
};

// Callers pass their own file, function and line.
#define MLOG_DEBUG(text) \
    MLogMgr::instance()->outDebug((text), QString::fromUtf8(__FILE__), QString::fromUtf8(Q_FUNC_INFO), __LINE__)
#define MLOG_INFO(text) \
    MLogMgr::instance()->outInfo((text), QString::fromUtf8(__FILE__), QString::fromUtf8(Q_FUNC_INFO), __LINE__)
#define MLOG_ERROR(text) \
    MLogMgr::instance()->outError((text), QString::fromUtf8(__FILE__), QString::fromUtf8(Q_FUNC_INFO), __LINE__)
#define MLOG_OUTPUT(text) \
    MLogMgr::instance()->outPut((text), QString::fromUtf8(__FILE__), QString::fromUtf8(Q_FUNC_INFO), __LINE__)
