#pragma once

#include "NetConnectInfo.h"
#include "VSQLConfig.h"

#include <QList>
#include <QStringList>

// The local settings file "localdb.db": settings groups in cfgsystem and
// the risk-server addresses in cfgconnect.
class VLocalDb final : public VSQLConfig
{
    Q_OBJECT

public:
    explicit VLocalDb(QString folder, QObject* parent = nullptr);
    ~VLocalDb() override;

    bool open();
    Session session();
    // A missing row reads as an invalid value; for the groups "Market" and
    // "RiskRemind" the read also creates the row, empty (unless writes are
    // known to be held back). With read, also
    // whether the file could be read at all: where it could not (another
    // program holds it, say) the invalid value is no value, not a missing row.
    QVariant getValue(const QString& group, const QString& key, bool* read = nullptr);
    // One whole use of the file (open, read, close): the values of the keys
    // of one group, in the order asked, as getValue reads them; read is false
    // when any of them could not be read, held too when another program holds
    // the file. While the file is known held nothing is tried: the use would
    // only wait in vain, and the busy watch tells when the hold ends. With
    // cause, also the driver's text of what kept the values back, taken within
    // the use (the last error is another thread's once it has opened).
    QVariantList getValues(const QString& group, const QStringList& keys, bool* read = nullptr,
                           bool* held = nullptr, QString* cause = nullptr);
    // Changes an existing row only. False when the statement did not run
    // (see lastError; writesBusy() when another program holds the file).
    bool setValue(const QString& group, const QString& key, const QString& value);
    // Changes the row, or adds it when the group lacks the key. False when
    // the accessor is not open or the statement fails (see lastError).
    bool storeValue(const QString& group, const QString& key, const QString& value);
    // Appends the rows, fastest measured first (equal speeds oldest first);
    // with rowids, also each row's database id, in the same order.
    bool loadConnections(QList<NetConnectInfo>& list, QList<qint64>* rowids = nullptr);

private:
    using VSQLConfig::open;
    using VSQLConfig::session;
};
