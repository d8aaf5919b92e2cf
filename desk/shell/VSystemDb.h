/*
 * Declares VSystemDb. The base class's open and session are made private, so callers cannot name
 * another file.
 */
#pragma once

#include "StyleParam.h"
#include "VSQLConfig.h"

#include <QList>

// The style rows of "systemdb.db".
class VSystemDb final : public VSQLConfig
{
    Q_OBJECT

public:
    explicit VSystemDb(QString folder, QObject* parent = nullptr);
    ~VSystemDb() override;

    bool open();
    Session session();
    bool loadStyles(QList<StyleParam>& list);
    bool setStyleEncrypted(const QString& paramname);

private:
    using VSQLConfig::open;
    using VSQLConfig::session;
};
