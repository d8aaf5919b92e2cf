#pragma once

#include <QString>

class VLocalDb;

// Passwords of the settings pages ("Email", "Market"), kept in the secret
// store (service "Tollen settings", key "<group>/Password") instead of the
// settings table, whose "Password" row stays empty. Every reader and writer
// goes through here.
class VSettingsSecret final
{
public:
    // The stored password of the group. A non-empty "Password" row left in
    // the table by an older version is moved into the store once and blanked
    // (its bytes wiped from the file). False when the store does not answer;
    // the row is then left as it is and nothing is read from it.
    // waitMs bounds each wait for the store (negative: the common time-out).
    static bool read(VLocalDb& db, const QString& group, QString* password, int waitMs = -1);
    // False when the store does not answer: nothing is stored then.
    static bool write(const QString& group, const QString& password);

    static QString storeKey(const QString& group);
};
