#pragma once

#include "KULogManager.h"
#include "MFunctions.h"
#include "MLogMgr.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The lines the program logs from now on. Test programs that read it have a
// program folder, and so a log folder, of their own.
class LogTail final
{
public:
    // Lines held from before are written out first: they are not "since".
    LogTail()
        : m_sPath(QString::fromStdString(
            (MLogMgr::instance(), KULogManager::instance()->flush(), KULogManager::instance()->currentPath())))
        , m_nStart(QFile(m_sPath).size())
    {
    }

    // The raw bytes written since.
    QByteArray bytes() const
    {
        // The back end lives only while a manager does (the updater's exit
        // releases its manager).
        MLogMgr::instance();
        KULogManager::instance()->flush();
        QFile file(m_sPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_nStart);
        return file.readAll();
    }

    // The whole lines written since, tags included.
    QStringList lines() const { return QString::fromUtf8(bytes()).split('\n', Qt::SkipEmptyParts); }

    // Whether a line written since holds the text.
    bool contains(const QString& text) const { return !lines().filter(text).isEmpty(); }

    // The texts of the lines of one tag ("ERROR", "INFO ", "DEBUG").
    QStringList texts(const QString& tag = QStringLiteral("ERROR")) const
    {
        static const QRegularExpression line(QStringLiteral(R"(^\[[^\]]*\]\[([A-Z ]{5})\]\[(.*)\] \[line:\d+\]$)"));
        QStringList found;
        for (const QString& text : lines()) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch() && match.captured(1) == tag)
                found << match.captured(2);
        }
        return found;
    }

private:
    QString m_sPath;
    qint64 m_nStart;
};
