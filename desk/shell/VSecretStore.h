#pragma once

#include <QString>

// Remembered login passwords, kept in the desktop's secret store (service
// "Tollen", one entry per user) instead of any file. Each call waits for the
// store's answer; where no store answers, nothing is remembered.
class VSecretStore final
{
public:
    // False when the store has no entry for the user or does not answer.
    static bool readPassword(const QString& user, QString* password);
    static bool writePassword(const QString& user, const QString& password);
    // True also when there was nothing to remove.
    static bool removePassword(const QString& user);

    // Any other entry of the store, by service and key.
    enum class Answer { Found, Missing, Unavailable };
    static Answer readSecret(const QString& service, const QString& key, QString* value);
    static bool writeSecret(const QString& service, const QString& key, const QString& value);

    // How long a call waits for the store (milliseconds).
    static void setTimeout(int ms);
};
