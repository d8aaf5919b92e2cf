#pragma once

#include <QString>

#include <functional>

class QObject;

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

    // Started and left to finish on their own: the caller never waits, a
    // failure is logged. done (may be empty) runs on the calling thread when
    // the store has answered, unless context has gone by then.
    static void writePasswordLater(const QString& user, const QString& password, QObject* context,
                                   std::function<void(bool stored)> done);
    static void removePasswordLater(const QString& user);

    // Any other entry of the store, by service and key. waitMs bounds this
    // call's wait (milliseconds; negative: the common time-out); a store
    // that misses such a bound is not taken for silent.
    enum class Answer { Found, Missing, Unavailable };
    static Answer readSecret(const QString& service, const QString& key, QString* value, int waitMs = -1);
    static bool writeSecret(const QString& service, const QString& key, const QString& value, int waitMs = -1);

    // How long a call waits for the store (milliseconds).
    static void setTimeout(int ms);
};
