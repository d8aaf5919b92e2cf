/*
 * Application object that loads Qt's Chinese translations. In notify, each mouse press, mouse move
 * or key press restarts the registered lock widget's idle count, but only while auto-lock is on
 * with a positive time.
 */
#include "VApplication.h"

#include "MLogMgr.h"
#include "VLockWidget.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The input that counts as the user being there: not wheels, releases or hovering.
bool isUserActivity(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::KeyPress;
}

} // namespace

VApplication::VApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VApplication::loadQtTranslations()
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(this);
    // Loads qtbase for zh_CN from Qt's translations folder. On a failed load or install the
    // translator is deleted again, so none stays parented to the application.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)
        || !installTranslator(translator)) {
        MLOG_ERROR(QStringLiteral("加载Qt中文翻译失败: %1/qtbase_zh_CN.qm").arg(folder));
        delete translator;
        return false;
    }
    return true;
}

void VApplication::setLockWidget(VLockWidget* lockWidget)
{
    m_pLockWidget = lockWidget;
    if (lockWidget != nullptr) {
        // Copied once here: later changes on the lock widget count only after another
        // setLockWidget call.
        m_bAutoLock = lockWidget->autoLock();
        m_nAutoLockTime = lockWidget->autoLockTime();
    }
}

bool VApplication::notify(QObject* receiver, QEvent* event)
{
    // Runs for every event; the event is still delivered whether or not the idle count was reset.
    if (m_bAutoLock && m_nAutoLockTime > 0 && isUserActivity(event->type()) && m_pLockWidget != nullptr)
        m_pLockWidget->resetIdle();
    return QApplication::notify(receiver, event);
}
