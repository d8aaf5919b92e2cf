/*
 * Measures bandwidth and latency to every cfgconnect row with psping. Start creates two QProcess
 * objects per row and starts them all, and each process's output and end are routed back by kind
 * and row. takeOutput puts the figure after "Average = " into the table. When every probe is done,
 * completeIfDone shows 0 for missing results, stops the processes and writes rounded figures back
 * by address and port. Stop, close or reject kill the processes through stopCmd.
 */
#include "OPNetSpeen.h"

#include "MLogMgr.h"
#include "NetConnectInfo.h"
#include "VLocalDb.h"
#include "VOptionStore.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Shown in a cell while its run has produced no average yet.
const QString kWaiting = QStringLiteral("测速中...");
const QString kAverage = QStringLiteral("Average = ");
// A killed process is reaped within this time, so none is left behind.
constexpr int kReapMs = 2000;

} // namespace

OPNetSpeen::OPNetSpeen(QWidget* parent) : MDialog(parent)
{
    setObjectName("OPNetSpeen");
    resize(347, 184);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    tb_netSpeed = new QTableView(this);
    tb_netSpeed->setObjectName("tb_netSpeed");
    auto* line = new QFrame(this);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btn_start = new QPushButton("开始", this);
    btn_start->setObjectName("btn_start");
    btn_start->setFixedHeight(26);
    auto* btn_close = new QPushButton("退出", this);
    btn_close->setObjectName("btn_close");
    btn_close->setFixedHeight(26);
    horizontalLayout_2->addWidget(btn_start);
    horizontalLayout_2->addWidget(btn_close);
    verticalLayout->addWidget(tb_netSpeed);
    verticalLayout->addWidget(line);
    verticalLayout->addLayout(horizontalLayout_2);
    setWindowTitle("Dialog");
    QMetaObject::connectSlotsByName(this);

    setResizable(false);
    setMinVisible(false);
    setMaxVisible(false);
    setWindowTitle("网络测速");
    m_pModel = new QStandardItemModel(this);
    tb_netSpeed->verticalHeader()->hide();
    tb_netSpeed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tb_netSpeed->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rejecting the dialog also kills any running probes.
    connect(this, &QDialog::rejected, this, &OPNetSpeen::stopCmd);
    // Fills the table at once, so the last stored figures show before any run.
    loadConnections();
}

OPNetSpeen::~OPNetSpeen()
{
    // Before the children go: a process dying now must reach no slot.
    stopCmd();
}

QString OPNetSpeen::pspingPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/PSTools/psping");
}

QList<QProcess*> OPNetSpeen::runningProcesses() const
{
    QList<QProcess*> processes;
    for (const QVector<Probe>* probes : {&m_oBandwidth, &m_oLatency})
        for (const Probe& p : *probes)
            processes.append(p.process);
    return processes;
}

void OPNetSpeen::loadConnections()
{
    // clear also drops the header labels, so they are set again. m_oTargets is rebuilt in the same
    // row order, which ties model row, target and probe index together.
    m_pModel->clear();
    m_pModel->setHorizontalHeaderLabels({"连接名称", "网速 kb/s", "延时 ms"});
    m_oTargets.clear();
    QList<NetConnectInfo> connections;
    VLocalDb& db = VOptionStore::localDb();
    // When the database cannot open, the table stays empty and start does nothing.
    if (const auto use = db.session())
        db.loadConnections(connections);
    else
        VOptionStore::reportOpenFailure();
    for (int row = 0; row < connections.size(); ++row) {
        const NetConnectInfo& c = connections[row];
        m_pModel->setItem(row, Name, new QStandardItem(c.connname));
        m_pModel->setItem(row, Speed, new QStandardItem(QString::number(c.netspeed)));
        m_pModel->setItem(row, Delay, new QStandardItem(QString::number(c.netdelayed)));
        m_oTargets.append({c.address, c.port});
    }
    tb_netSpeed->setModel(m_pModel);
}

void OPNetSpeen::setRunning(bool running)
{
    m_bRunning = running;
    btn_start->setText(running ? "停止" : "开始");
}

void OPNetSpeen::on_btn_start_clicked()
{
    // A second press ends the run and reloads the stored figures, dropping any partial ones shown.
    if (m_bRunning) {
        setRunning(false);
        stopCmd();
        loadConnections();
        return;
    }
    // Nothing to measure: no run, so none that could never end.
    if (m_oTargets.isEmpty())
        return;
    setRunning(true);
    createProcesses();
    startTest();
}

void OPNetSpeen::on_btn_close_clicked()
{
    stopCmd();
    close();
}

void OPNetSpeen::createProcesses()
{
    // stopCmd empties both vectors first, so resize yields fresh probes with done and measured
    // both false.
    stopCmd();
    const int rows = m_oTargets.size();
    m_oBandwidth.resize(rows);
    m_oLatency.resize(rows);
    for (int row = 0; row < rows; ++row) {
        for (Kind kind : {Bandwidth, Latency}) {
            auto* process = new QProcess(this);
            probe(kind, row).process = process;
            // kind and row are captured, so each process reaches its own probe through the same
            // handlers.
            connect(process, &QProcess::readyReadStandardOutput, this, [this, kind, row] {
                kind == Bandwidth ? readData(row) : readDData(row);
            });
            connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                    [this, kind, row] { finishProbe(kind, row); });
            // A process that fails to start emits no finished signal, so only that error ends its
            // probe here.
            connect(process, &QProcess::errorOccurred, this, [this, kind, row](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    finishProbe(kind, row);
            });
        }
    }
}

void OPNetSpeen::startTest()
{
    m_bStarting = true;
    for (int row = 0; row < m_oBandwidth.size(); ++row) {
        // A row with port 9000 gives "address:9000", passed as a single argument.
        const QString target = QStringLiteral("%1:%2").arg(m_oTargets[row].first).arg(m_oTargets[row].second);
        // Arguments as a list: an address never reaches a shell.
        m_oBandwidth[row].process->start(pspingPath(), {"-b", "-l", "1500", "-n", "15000", target});
        m_oLatency[row].process->start(pspingPath(), {"-l", "1500", "-n", "300", "-h", "10", target});
    }
    m_bStarting = false;
    // If every start failed at once, the run ends here, since the finish calls were held back
    // until now.
    completeIfDone();
}

OPNetSpeen::Probe& OPNetSpeen::probe(Kind kind, int row)
{
    return kind == Bandwidth ? m_oBandwidth[row] : m_oLatency[row];
}

void OPNetSpeen::readData(int row)
{
    if (row < 0 || row >= m_oBandwidth.size())
        return;
    takeOutput(Bandwidth, row, false);
    completeIfDone();
}

void OPNetSpeen::readDData(int row)
{
    if (row < 0 || row >= m_oLatency.size())
        return;
    takeOutput(Latency, row, false);
    completeIfDone();
}

void OPNetSpeen::finishProbe(Kind kind, int row)
{
    // A probe already done ignores further reports, so an average once read stays as read.
    if (row < 0 || row >= m_oBandwidth.size() || probe(kind, row).done)
        return;
    // Passing ended as true lets an average on a final line without a newline count.
    takeOutput(kind, row, true);
    // Ended without an average: that result is missing.
    probe(kind, row).done = true;
    completeIfDone();
}

void OPNetSpeen::takeOutput(Kind kind, int row, bool ended)
{
    Probe& p = probe(kind, row);
    if (p.done)
        return;
    // Output accumulates, since a chunk may end mid-line or split the marker.
    p.output += p.process->readAllStandardOutput();
    const QString text = QString::fromLocal8Bit(p.output);
    if (kind == Latency)
        MLOG_DEBUG(text);
    const int column = kind == Bandwidth ? Speed : Delay;
    // Example: "... Average = 12.5 MB/s\n" gives rest "12.5 MB/s\n", line "12.5 MB/s" and first
    // piece "12.5"; MB makes it 12800 kb/s.
    const int at = text.indexOf(kAverage);
    if (at < 0) {
        m_pModel->setItem(row, column, new QStandardItem(kWaiting));
        return;
    }
    // The figure counts once its line is whole, or the output has ended.
    const QString rest = text.mid(at + kAverage.size());
    const int lineEnd = rest.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0 && !ended)
        return;
    // With no newline, left(-1) keeps the whole rest, which happens only once output has ended.
    const QString line = rest.left(lineEnd);
    double value = line.section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toDouble();
    if (kind == Bandwidth && line.contains(QLatin1String("MB")))
        value *= 1024;
    m_pModel->setItem(row, column, new QStandardItem(QString::number(value, 'g', 6)));
    // measured marks a real figure; completeIfDone writes 0 only where there is none.
    p.measured = true;
    p.done = true;
}

void OPNetSpeen::completeIfDone()
{
    // Held back during startup and after a stop, so neither a failure while starting nor a late
    // read ends the run.
    if (m_bStarting || !m_bRunning)
        return;
    for (const QVector<Probe>* probes : {&m_oBandwidth, &m_oLatency})
        for (const Probe& p : *probes)
            if (!p.done)
                return;
    // A result that never came is saved, and shown, as 0.
    for (int row = 0; row < m_oBandwidth.size(); ++row) {
        if (!m_oBandwidth[row].measured)
            m_pModel->setItem(row, Speed, new QStandardItem(QStringLiteral("0")));
        if (!m_oLatency[row].measured)
            m_pModel->setItem(row, Delay, new QStandardItem(QStringLiteral("0")));
    }
    // Running is cleared and the processes stopped before the save, so none of them re-enters this
    // code.
    setRunning(false);
    stopCmd();
    saveResults();
}

namespace {

// The columns hold whole kb/s and ms, and are read back as integers: a
// figure is rounded, not cut at its decimal point by the reader.
int wholeNumber(const QString& shown)
{
    bool number = false;
    const double value = shown.toDouble(&number);
    // !(value > 0) also rejects NaN. The waiting text is not a number and gives 0; "12.5" rounds
    // to 13 and "-3" gives 0.
    if (!number || !(value > 0))
        return 0;
    // Clamped before the cast, since a double beyond int range has no defined conversion.
    return static_cast<int>(qMin<double>(std::round(value), std::numeric_limits<int>::max()));
}

} // namespace

void OPNetSpeen::saveResults()
{
    VOptionStore::store([this](VLocalDb& db) {
        // Rows are matched by address and port, so stored rows sharing both end up with the last
        // such row's figures.
        for (int row = 0; row < m_oTargets.size() && row < m_pModel->rowCount(); ++row) {
            const QVariantList values = {wholeNumber(m_pModel->item(row, Speed)->text()),
                                         wholeNumber(m_pModel->item(row, Delay)->text()), m_oTargets[row].first,
                                         m_oTargets[row].second};
            if (db.execute(QStringLiteral("update cfgconnect set netspeed=?, netdelayed=? where address=? and port=?"),
                           values) < 0)
                return false;
        }
        return true;
    });
    // Sent whether or not the store succeeded.
    emit sendUpdateSignal();
}

void OPNetSpeen::stopCmd()
{
    for (QVector<Probe>* probes : {&m_oBandwidth, &m_oLatency}) {
        for (Probe& p : *probes) {
            // Disconnected first, so the killed process's finished or error signal reaches no slot
            // of this dialog.
            p.process->disconnect(this);
            if (p.process->state() != QProcess::NotRunning) {
                p.process->kill();
                p.process->waitForFinished(kReapMs);
            }
            // Later: this may run inside one of the process's own signals.
            p.process->deleteLater();
        }
        // Afterwards runningProcesses returns an empty list until the next run creates new probes.
        probes->clear();
    }
}
