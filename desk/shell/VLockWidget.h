#pragma once

#include "MDialog.h"

#include <QPointer>

#include <memory>

class QTimer;
class QVariant;

// The lock screen. It hides the main window after the configured idle time or
// on the lock command, and shows it again only for the logged-in user's
// password. The application object reports user input through resetIdle().
class VLockWidget final : public MDialog {
    Q_OBJECT
public:
    explicit VLockWidget(QWidget* mainWindow, QWidget* parent = nullptr);
    ~VLockWidget() override;

    void startIdleTimer();
    void stopIdleTimer();
    void resetIdle();

    // The settings as read at construction ("System"/"AutoLock", "AutoLockTime");
    // off while another program holds the file, read again once it lets go.
    bool autoLock() const { return m_bAutoLock; }
    int autoLockTime() const { return m_nAutoLockTime; }   // milliseconds
    bool isLocked() const { return m_bLocked; }

    // Minutes as stored in the settings to milliseconds: 0 (off) for anything
    // that is not a positive number, the longest wait an int holds for more.
    static int lockTimeFromMinutes(const QVariant& minutes);

public slots:
    void lock();
    void unlock();
    void on_btn_unlock_clicked();
    void onTimer();

protected:
    // Escape and the close button must not take the lock screen away.
    void reject() override;

private:
    struct Form;
    // False when the file could not be read: the values stay.
    bool readSettings();

    std::unique_ptr<Form> m_pForm;
    QTimer* m_pIdleTimer = nullptr;
    bool m_bLocked = false;
    int m_nIdleTicks = 0;
    QPointer<QWidget> m_pMainWindow;
    bool m_bIdleWatch = false;   // the desk asked for the idle timer
    bool m_bAutoLock = false;
    int m_nAutoLockTime = 0;
};
