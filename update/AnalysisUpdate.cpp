/*
 * Turns the update reply text into UpdateInfo records. setData stores a non-empty text, start
 * parses it as JSON with MJson, fills the top-level record and appends one record per entry of the
 * "other" list, and updateInfo returns the top-level record. setData must come before start, or
 * start only logs that there is nothing to parse. Parse errors are logged with the line that
 * MJson::lineAt finds for the error offset.
 */
#include "AnalysisUpdate.h"

#include "MJson.h"
#include "MLogMgr.h"

#include <QVariantMap>

namespace {

// Every value is taken as text; a missing key gives an empty one.
UpdateInfo infoFrom(const QVariantMap& map)
{
    UpdateInfo info;
    info.version = map.value("version").toString();
    info.date = map.value("date").toString();
    info.name = map.value("name").toString();
    info.link = map.value("link").toString();
    info.remark = map.value("remark").toString();
    info.sha256 = map.value("sha256").toString();
    return info;
}

} // namespace

AnalysisUpdate::AnalysisUpdate(QObject* parent) : QObject(parent) {}

void AnalysisUpdate::setData(const QString& data)
{
    if (data.isEmpty()) {
        MLOG_ERROR("设置解析数据为空");
        return;
    }
    m_sData = data;
}

void AnalysisUpdate::start()
{
    if (m_sData.isEmpty()) {
        MLOG_ERROR("解析的数据为空");
        return;
    }
    try {
        const QByteArray json = m_sData.toUtf8();
        QVariant document;
        QString error;
        qint64 offset = 0;
        if (!MJson::parse(json, document, &error, &offset)) {
            MLOG_ERROR(QString("解析更新的json错误:errNo=%1 error=%2 json=%3")
                           .arg(MJson::lineAt(json, offset))
                           .arg(error, m_sData));
            return;
        }
        // A document that is not an object gives an empty map, so every field comes out as empty
        // text rather than as a failure.
        const QVariantMap top = document.toMap();
        m_oUpdateInfo = infoFrom(top);
        for (const QVariant& other : top.value("other").toList())
            m_oOtherInfos.append(infoFrom(other.toMap()));
    } catch (...) {
        MLOG_ERROR(QString("解析更新的json异常:json=%1").arg(m_sData));
    }
}

UpdateInfo AnalysisUpdate::updateInfo() const
{
    return m_oUpdateInfo;
}
