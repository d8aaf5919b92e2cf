#pragma once

#include "MDialog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

class QProcess;
class QPushButton;
class QStandardItemModel;
class QTableView;

// Speed test of the risk servers in cfgconnect: per row one bandwidth and one
// latency run of "PSTools/psping" beside the program, at the same time; the
// averages are shown and, once every row's two runs are done, written to
// netspeed and netdelayed.
class OPNetSpeen final : public MDialog
{
    Q_OBJECT

public:
    enum Column { Name, Speed, Delay, ColumnCount };

    explicit OPNetSpeen(QWidget* parent = nullptr);
    ~OPNetSpeen() override;

    // The program each run starts.
    static QString pspingPath();
    // Processes of the run under way, bandwidth ones first (for tests).
    QList<QProcess*> runningProcesses() const;

signals:
    void sendUpdateSignal();

public slots:
    void on_btn_start_clicked();
    void on_btn_close_clicked();
    void readData(int row);
    void readDData(int row);
    // Ends and forgets the processes of the run; safe to call at any time.
    void stopCmd();

private:
    enum Kind { Bandwidth, Latency };
    // One psping process of a run.
    struct Probe
    {
        QProcess* process = nullptr;
        QByteArray output;
        bool done = false;
        bool measured = false;
    };

    void loadConnections();
    void createProcesses();
    void startTest();
    void takeOutput(Kind kind, int row, bool ended);
    void finishProbe(Kind kind, int row);
    void completeIfDone();
    void saveResults();
    void setRunning(bool running);
    Probe& probe(Kind kind, int row);

    QTableView* tb_netSpeed = nullptr;
    QPushButton* btn_start = nullptr;
    QStandardItemModel* m_pModel = nullptr;
    bool m_bRunning = false;
    // Set while the processes are being started: a start that fails at once
    // must not end the run before every process was asked to start.
    bool m_bStarting = false;
    // Address and port of each row, in row order.
    QList<QPair<QString, int>> m_oTargets;
    QVector<Probe> m_oBandwidth;
    QVector<Probe> m_oLatency;
};
