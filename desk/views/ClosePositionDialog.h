#pragma once

#include "KunoRiskRecords.h"
#include "MDialog.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The modal dialog "平仓" of one position: yesterday's and today's volume,
// each with a spin box preset to all of it, and "平昨", "平今" and "全平".
// Each close is one limit order at the close price of the instrument's
// latest tick, sent through the request facade, which waits for the server.
// A successful close closes the dialog. GUI thread only.
class ClosePositionDialog : public MDialog
{
    Q_OBJECT

public:
    ClosePositionDialog(int closableVolume, int todayVolume, int yesterdayVolume, const QString& instrument,
                        const QString& direction, const QString& account, const QString& broker,
                        QWidget* parent = nullptr);
    ~ClosePositionDialog() override;

    // The order of one part: every field but the price and the volume is
    // this dialog's. False (and the order untouched beyond zero) when an id
    // does not fit its field.
    bool buildOrder(char offsetFlag, int volume, double price, kuno::risk::InputOrder& order) const;
    // The price a close is sent at, from the cached tick; 0 or less when
    // there is no usable price.
    double closePrice() const;

    QLabel* lb_instrument = nullptr;
    QLabel* lb_valueYd = nullptr;
    QLabel* lb_direc = nullptr;
    QLabel* lb_valueTd = nullptr;
    QSpinBox* sp_valueYd = nullptr;
    QSpinBox* sp_valueTd = nullptr;
    QPushButton* btn_closeYd = nullptr;
    QPushButton* btn_closeTd = nullptr;
    QPushButton* btn_closeAll = nullptr;

protected:
    // The request facade's reqInputOrder; a seam for tests.
    virtual int sendOrder(const kuno::risk::InputOrder& order, QString& err);

private slots:
    void on_btn_closeYd_clicked();
    void on_btn_closeTd_clicked();
    void on_btn_closeAll_clicked();

private:
    void setupUi();
    void fillForm();
    // "平昨" or "平今" alone: the volume checked, the order logged and sent.
    void closeOne(QSpinBox* volumeBox, char offsetFlag, const char* volumeError, const char* what);
    // One part of "全平": 0 when sent and accepted, or when there is nothing
    // to close.
    int closePart(QSpinBox* volumeBox, char offsetFlag);
    // The price, or the error box and the log line when there is none.
    bool priceOrRefuse(double& price);
    // Copies the ids into the order; false when one does not fit its field.
    bool copyIds(kuno::risk::InputOrder& order) const;

    QString m_sBroker;
    QString m_sAccount;
    int m_iClosableVolume = 0;
    int m_iTodayVolume = 0;
    int m_iYesterdayVolume = 0;
    QString m_sInstrument;
    QString m_sDirection;
};
