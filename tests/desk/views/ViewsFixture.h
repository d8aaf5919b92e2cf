#pragma once

// The program folder of SettingsFixture with the callback side registered,
// as main registers it before it makes the main window.

#include "QStringPrinter.h"
#include "SettingsFixture.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "WidgetTestEnv.h"

#include <QFile>

class ViewsFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        VDispatcher::instance()->setBZRiskRsp(&rsp);
    }

    void TearDown() override
    {
        // A case that gave its own request side, or ended early, leaves none behind.
        VDispatcher::instance()->setBZRisk(nullptr);
        VDispatcher::instance()->setBZRiskRsp(nullptr);
        SettingsFixture::TearDown();
    }

    static QByteArray readFile(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    VBZRiskRsp rsp;
};
