#pragma once

#include "MDialog.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;

// Modal message box on the frameless dialog base: an icon, a text that scrolls
// when it outgrows the screen, an optional HTML detail pane, OK/cancel (or
// yes/no) buttons and an optional auto-close that counts down on the OK button.
// The static functions return true only when the OK button closed the box.
class MMsgDlg : public MDialog {
    Q_OBJECT
public:
    // Button captions, also used to pick the default button.
    enum ButtonCode { Ok = 0, Cancel = 1, Yes = 2, No = 3 };
    enum IconKind { Info = 0, Success = 1, Warning = 2, Error = 3, Question = 4 };

    explicit MMsgDlg(QWidget* parent = nullptr);
    ~MMsgDlg() override;

    // The text is shown as plain text: it may come from a server. The detail is
    // HTML that the caller builds (escaping what it takes from outside).
    void setMessage(const QString& text, const QString& detail, const QString& title, int okCode,
                    int cancelCode, int defaultCode, bool autoClose, int milliseconds, bool showDetail,
                    int iconKind);

    static bool information(const QString& text, bool autoClose, int milliseconds, const QString& title = QString());
    static bool information(const QString& text, const QString& detail, bool autoClose, int milliseconds,
                            bool showDetail, const QString& title = QString());
    static bool success(const QString& text, bool autoClose, int milliseconds, const QString& title = QString());
    static bool success(const QString& text, const QString& detail, bool autoClose, int milliseconds,
                        bool showDetail, const QString& title = QString());
    static bool warning(const QString& text, bool autoClose, int milliseconds, const QString& title = QString());
    static bool warning(const QString& text, const QString& detail, bool autoClose, int milliseconds,
                        bool showDetail, const QString& title = QString());
    static bool error(const QString& text, bool autoClose, int milliseconds, const QString& title = QString());
    static bool error(const QString& text, const QString& detail, bool autoClose, int milliseconds,
                      bool showDetail, const QString& title = QString());
    static bool question(const QString& text, int defaultCode, int okCode, int cancelCode,
                         const QString& title = QString());
    static bool question(const QString& text, const QString& detail, int defaultCode, int okCode, int cancelCode,
                         bool showDetail, const QString& title = QString());

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void onDetail();
    void onOk();
    void onCancel();

private:
    void setupUi();
    void setIconKind(int kind);
    void adjustSizes();
    void buildLayout();
    static bool run(int iconKind, const QString& defaultTitle, const QString& text, const QString& detail,
                    const QString& title, int okCode, int cancelCode, int defaultCode, bool autoClose,
                    int milliseconds, bool showDetail);

    QFrame* m_pContentFrame = nullptr;
    QFrame* m_pButtonFrame = nullptr;
    QPushButton* m_pOkButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    QPushButton* m_pDetailButton = nullptr;
    QLabel* m_pTextLabel = nullptr;
    QScrollArea* m_pScrollArea = nullptr;
    QTextEdit* m_pDetailPane = nullptr;
    QLabel* m_pIconLabel = nullptr;
    int m_nCountdownTimer = 0;
    int m_nCountdown = 0;
};
