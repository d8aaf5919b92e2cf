/*
 * Key/value settings stored in table cfgsystem (group, name, value) and server entries stored in
 * cfgconnect, in the file localdb.db. Everything runs through the statement helpers of VSQLConfig.
 * getValues wraps several getValue reads in one session of the file and stops at the first
 * failure. storeValue combines update and insert, while setValue only updates.
 */
#include "VLocalDb.h"

namespace {
QString fileName()
{
    return QStringLiteral("localdb.db");
}
} // namespace

VLocalDb::VLocalDb(QString folder, QObject* parent)
    : VSQLConfig(std::move(folder), parent)
{
}

VLocalDb::~VLocalDb() = default;

bool VLocalDb::open()
{
    return VSQLConfig::open(fileName());
}

VSQLConfig::Session VLocalDb::session()
{
    return VSQLConfig::session(fileName());
}

QVariant VLocalDb::getValue(const QString& group, const QString& key, bool* read)
{
    // The two placeholders are bound in order: group, then key.
    const bool ran = query(QStringLiteral("select paramvalue from cfgsystem where groupname=? and paramname=?"),
                           {group, key});
    // read tells only whether the statement ran. A run that finds no row still sets it true.
    if (read != nullptr)
        *read = ran;
    if (!ran)
        return {};
    if (rowCount() > 0)
        return value(QStringLiteral("paramvalue"));
    // While another program holds writes back the row is left to a later
    // read: trying would only wait in vain, holding the accessor.
    if ((group == QLatin1String("Market") || group == QLatin1String("RiskRemind")) && !writesBusy())
        query(QStringLiteral("insert into cfgsystem values(?,?,'')"), {group, key});
    return {};
}

QVariantList VLocalDb::getValues(const QString& group, const QStringList& keys, bool* read, bool* held,
                                 QString* cause)
{
    QVariantList values;
    bool all = false;
    // A file already known to be held skips the session entirely, and every value comes back
    // invalid.
    bool kept = knownBusy();
    QString failure;
    if (!kept) {
        const Session use = VSQLConfig::session(fileName(), &failure);
        all = use.isOpen();
        // One wait per use: the keys after one the file kept back are not
        // tried, so another thread that needs the accessor waits no longer.
        for (int i = 0; all && i < keys.size(); ++i)
            values.append(getValue(group, keys.at(i), &all));
        // Still within the use: no other statement has told the hold's end,
        // nor replaced the statement's error.
        kept = !all && knownBusy();
        // The error text is taken only when a session was opened and a read failed.
        if (use && !all)
            failure = lastError();
    }
    if (cause != nullptr)
        *cause = failure;
    // The list always has one entry per key, in key order. Unread keys are invalid QVariants.
    while (values.size() < keys.size())
        values.append(QVariant());
    if (read != nullptr)
        *read = all;
    if (held != nullptr)
        *held = kept;
    return values;
}

bool VLocalDb::setValue(const QString& group, const QString& key, const QString& value)
{
    return query(QStringLiteral("update cfgsystem set paramvalue=? where groupname=? and paramname=?"),
          {value, group, key});
}

bool VLocalDb::storeValue(const QString& group, const QString& key, const QString& value)
{
    if (!isOpen())
        return false;
    // A nonzero count decides the result: positive is success, anything else is false. Only zero
    // changed rows falls through to the insert.
    const int changed = execute(QStringLiteral("update cfgsystem set paramvalue=? where groupname=? and paramname=?"),
                                {value, group, key});
    if (changed != 0)
        return changed > 0;
    // The insert must add exactly one row to count as success.
    return execute(QStringLiteral("insert into cfgsystem (groupname, paramname, paramvalue) values(?,?,?)"),
                   {group, key, value}) == 1;
}

bool VLocalDb::loadConnections(QList<NetConnectInfo>& list, QList<qint64>* rowids)
{
    // The rowid gets its own alias so it does not clash with the columns that "*" brings.
    if (!query(QStringLiteral("select rowid as tollen_rowid, * from cfgconnect order by netspeed desc, rowid")))
        return false;
    // Rows are appended to whatever the list already holds. value() reads the current row, and
    // next() at the end of the body moves to the following one.
    for (int row = 0, rows = rowCount(); row < rows; ++row) {
        NetConnectInfo info;
        info.connname = value(QStringLiteral("connname")).toString();
        info.address = value(QStringLiteral("address")).toString();
        info.port = value(QStringLiteral("port")).toInt();
        info.netspeed = value(QStringLiteral("netspeed")).toInt();
        info.netdelayed = value(QStringLiteral("netdelayed")).toInt();
        info.status = value(QStringLiteral("status")).toInt();
        info.remark = value(QStringLiteral("remark")).toString();
        list.append(info);
        if (rowids != nullptr)
            rowids->append(value(QStringLiteral("tollen_rowid")).toLongLong());
        next();
    }
    return true;
}
