/*
 * Binds VSQLConfig to the file "systemdb.db": open and session pass that name. loadStyles reads
 * the rows of group "Styles" and setStyleEncrypted marks one of them.
 */
#include "VSystemDb.h"

VSystemDb::VSystemDb(QString folder, QObject* parent)
    : VSQLConfig(std::move(folder), parent)
{
}

VSystemDb::~VSystemDb() = default;

bool VSystemDb::open()
{
    return VSQLConfig::open(QStringLiteral("systemdb.db"));
}

VSQLConfig::Session VSystemDb::session()
{
    return VSQLConfig::session(QStringLiteral("systemdb.db"));
}

bool VSystemDb::loadStyles(QList<StyleParam>& list)
{
    // On a failed query the list is left untouched.
    if (!query(QStringLiteral("select * from cfgsystem where groupname = ?"), {QStringLiteral("Styles")}))
        return false;
    // Each row is read at the cursor, then next() advances it; rows are appended, and the list is
    // not cleared first.
    for (int row = 0, rows = rowCount(); row < rows; ++row) {
        StyleParam style;
        style.paramname = value(QStringLiteral("paramname")).toString();
        style.paramvalue = value(QStringLiteral("paramvalue")).toString();
        style.encrypt = value(QStringLiteral("encrypt")).toBool();
        list.append(style);
        next();
    }
    return true;
}

bool VSystemDb::setStyleEncrypted(const QString& paramname)
{
    // True only when at least one row changed, so an unknown paramname gives false.
    return execute(QStringLiteral("update cfgsystem set encrypt = '1' where groupname = ? and paramname = ?"),
                   {QStringLiteral("Styles"), paramname})
        > 0;
}
