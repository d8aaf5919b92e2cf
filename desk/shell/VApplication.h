#pragma once

#include <QApplication>
#include <QPointer>

class VLockWidget;

// The desktop program's application object. It watches every event so that
// user input restarts the idle lock's count.
class VApplication final : public QApplication
{
    Q_OBJECT

public:
    VApplication(int& argc, char** argv);

    // Qt's own dialogs and buttons (file and print dialogs, standard
    // buttons) in Chinese, from Qt's translations; false (logged) when they
    // cannot be loaded, and they stay in English.
    bool loadQtTranslations();

    // Takes the lock widget's settings as they stand now; null unregisters.
    void setLockWidget(VLockWidget* lockWidget);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QPointer<VLockWidget> m_pLockWidget;
    bool m_bAutoLock = false;
    int m_nAutoLockTime = 0;   // milliseconds
};
