#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class VSQLConfig;

// Settings a part of the desk reads once per run. While another program
// holds the file such a read gives no values and the part goes on with its
// defaults; the read runs again once the hold has ended, so that the user's
// values take effect without a restart. One log line per ended hold says so.
// The accessor's thread only (the GUI thread).
class VSettingsReread final : public QObject
{
    Q_OBJECT

public:
    // Runs read, which applies what it read of the local settings and says
    // whether the file could be read; where it could not, runs it again at
    // the end of the hold, and of each later one, until it could, for as long
    // as context lives.
    static void readNow(QObject* context, std::function<bool()> read);

private:
    explicit VSettingsReread(VSQLConfig& db);
    void readAgain();

    struct Reader
    {
        QPointer<QObject> context;
        std::function<bool()> read;
    };
    std::vector<Reader> m_oWaiting;
};
