/*
 * Keeps settings-page passwords in the secret store. read first moves a non-empty legacy table row
 * into the store, blanks it and returns it; otherwise it asks the store. Missing gives an empty
 * password and true, Unavailable gives false.
 */
#include "VSettingsSecret.h"

#include "VLocalDb.h"
#include "VSecretStore.h"

namespace {

const QString kService = QStringLiteral("Tollen settings");
const QString kKey = QStringLiteral("Password");

// The row an older version kept the password in, or empty.
QString legacyRow(VLocalDb& db, const QString& group)
{
    // Without a session, the row reads as empty.
    const auto use = db.session();
    return use ? db.getValue(group, kKey).toString() : QString();
}

bool blankLegacyRow(VLocalDb& db, const QString& group)
{
    const auto use = db.session();
    if (!use)
        return false;
    // Overwrite the freed pages too, so the old text leaves the file.
    db.query(QStringLiteral("PRAGMA secure_delete = ON"));
    // A result of zero or more counts as blanked.
    const bool blanked = db.execute(QStringLiteral("update cfgsystem set paramvalue='' where groupname=? and paramname=?"),
                                    {group, kKey}) >= 0;
    db.query(QStringLiteral("PRAGMA secure_delete = OFF"));
    return blanked;
}

} // namespace

QString VSettingsSecret::storeKey(const QString& group)
{
    // "Email" gives "Email/Password".
    return group + QLatin1Char('/') + kKey;
}

bool VSettingsSecret::read(VLocalDb& db, const QString& group, QString* password, int waitMs)
{
    const QString legacy = legacyRow(db, group);
    if (!legacy.isEmpty()) {
        // If the store write fails, the function returns before blanking, so the row is kept.
        if (!VSecretStore::writeSecret(kService, storeKey(group), legacy, waitMs))
            return false;
        // The blanking result is not checked; the password is returned either way.
        blankLegacyRow(db, group);
        *password = legacy;
        return true;
    }
    QString stored;
    switch (VSecretStore::readSecret(kService, storeKey(group), &stored, waitMs)) {
    case VSecretStore::Answer::Unavailable:
        return false;
    case VSecretStore::Answer::Missing:
        // Never written: no password yet.
        stored.clear();
        break;
    case VSecretStore::Answer::Found:
        break;
    }
    *password = stored;
    return true;
}

bool VSettingsSecret::write(const QString& group, const QString& password)
{
    return VSecretStore::writeSecret(kService, storeKey(group), password);
}
