#include "VApplication.h"

#include "VLockWidget.h"

namespace {

// The input that counts as the user being there: not wheels, releases or hovering.
bool isUserActivity(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::KeyPress;
}

} // namespace

VApplication::VApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void VApplication::setLockWidget(VLockWidget* lockWidget)
{
    m_pLockWidget = lockWidget;
    if (lockWidget != nullptr) {
        m_bAutoLock = lockWidget->autoLock();
        m_nAutoLockTime = lockWidget->autoLockTime();
    }
}

bool VApplication::notify(QObject* receiver, QEvent* event)
{
    if (m_bAutoLock && m_nAutoLockTime > 0 && isUserActivity(event->type()) && m_pLockWidget != nullptr)
        m_pLockWidget->resetIdle();
    return QApplication::notify(receiver, event);
}
