/*
 * Runs the updater: checks its arguments, appends the passed style sheet, applies an optional size
 * limit, then shows the download dialog until its event loop ends.
 */
#include "UpdaterMain.h"

#include "CrashDump.h"
#include "DownLoad.h"
#include "ExitGuard.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "UpdateTrust.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

void appendStyleSheet(const QString& text)
{
    qApp->setStyleSheet(qApp->styleSheet() + text);
}

int runUpdater(QApplication& app, const QStringList& arguments)
{
    QCoreApplication::setApplicationName("kuno_trad_update");
    // Makes "../config/update_se.ini" resolve beside the program folder, whatever folder the
    // updater was started from.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    ExitGuard guard([] {
        MLOG_DEBUG("KUNO交易系统退出...");
        MLOG_DEBUG("..........释放资源开始.............");
        MLOG_DEBUG("..........释放资源完成.............");
        MLogMgr::release();
    });

    MLOG_DEBUG("KUNO交易系统启动...");
    CrashDump::install("trader", "1.1.4");
    MLOG_DEBUG("设置dump文件...");

    // The link and the style sheet must be at positions 1 and 2.
    if (arguments.size() < 3) {
        MLOG_ERROR("KUNO交易系统启动...");
        MMsgDlg::error("不能直接启动本系统", false, 0, "参数错误");
        return 0;
    }

    appendStyleSheet(arguments.at(2));
    DownLoad dialog;
    const QSettings config(QStringLiteral("../config/update_se.ini"), QSettings::IniFormat);
    // A missing or non-numeric value reads as 0, which keeps the default limit; a value of 500
    // gives 524288000 bytes.
    const qint64 maxMB = config.value(QStringLiteral("maxDownloadMB")).toLongLong();
    if (maxMB > 0)
        dialog.setMaxBytes(maxMB * 1024 * 1024);
    // value() yields empty text for an absent argument, which means no checksum and a reply not
    // marked secure.
    dialog.start(arguments.at(1), arguments.value(3), arguments.value(4) == UpdateTrust::kSecureReplyFlag);
    dialog.show();
    return app.exec();
}
