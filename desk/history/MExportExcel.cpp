#include "MExportExcel.h"

#include "MFailureCause.h"
#include "MLogMgr.h"
#include "MSaveFile.h"
#include "MScratchFolder.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QVariant>
#include <QVector>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>

namespace {

bool isNumber(const QVariant& value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

// A cell holds at most this many characters; a longer text is never cut, its
// row is left out and not counted.
constexpr int kCellChars = 32767;

bool fitsCell(const QString& text)
{
    return text.size() <= kCellChars || text.toUcs4().size() <= kCellChars;
}

// The number as a view with that many decimals shows it (50452.76999999918
// becomes 50452.77); as it is without decimals.
double shownNumber(double value, int decimals)
{
    return decimals < 0 ? value : QString::number(value, 'f', decimals).toDouble();
}

} // namespace

MExportExcel::MExportExcel(const QString& fileName, const QString& tableName, QTableView* view)
    : m_sFileName(fileName), m_sTableName(tableName), m_pView(view)
{
}

MExportExcel::~MExportExcel()
{
    qDeleteAll(m_oColumns);
}

void MExportExcel::addColumn(int modelColumn, const QString& name, const QString& type, int decimals)
{
    m_oColumns.append(new ExportColumn{modelColumn, name, type, decimals});
}

int MExportExcel::failed(int result, const QString& reason, const QString& told)
{
    m_sFailure = told.isEmpty() ? reason : told;
    MLOG_ERROR(QStringLiteral("导出Excel文件:%1 失败 :%2").arg(m_sFileName, reason));
    return result;
}

QString MExportExcel::failure() const
{
    return m_sFailure;
}

int MExportExcel::exportTable()
{
    m_sFailure.clear();
    // What the target holds after a failure before the last step, seen
    // after it: the folder may have gone meanwhile.
    const auto kept = [this] { return keptOnFailure(m_sFileName); };
    if (m_oColumns.isEmpty())
        return failed(NoColumns, QStringLiteral("没有要导出的列") + kept());
    if (m_sFileName.isEmpty())
        return failed(CannotWrite, QStringLiteral("没有文件名"));

    // The workbook, and the parts the writer keeps while it works, go to a
    // scratch folder beside the target, on its file system: a full temporary
    // folder plays no part. Its bytes then replace the target whole, so that
    // a file the user has stays whole on a failure. What exports cut off
    // earlier (a kill) left there goes first. The writer takes paths: it is
    // given them through the folder's descriptor, short whatever the
    // target's.
    clearScratchBeside(m_sFileName, ScratchLock::NotHeld);
    MScratchFolder scratch(m_sFileName);
    if (!scratch.isValid())
        return failed(CannotWrite, QStringLiteral("无法建立临时文件夹(%1)").arg(scratch.errorString()) + kept(),
                      writeFailureCause(scratch.error()) + kept());
    const QString draft = scratch.draftPath();
    QByteArray partsDir = QFile::encodeName(scratch.folderPath());
    lxw_workbook_options options{};
    options.tmpdir = partsDir.data();
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(draft).constData(), &options);
    if (workbook == nullptr)
        return failed(CannotWrite, QStringLiteral("无法建立工作簿") + kept());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, m_sTableName.toUtf8().constData());
    if (sheet == nullptr) {
        workbook_close(workbook);
        return failed(CannotMakeSheet, QStringLiteral("无法建立工作表%1").arg(m_sTableName) + kept());
    }

    bool wrote = true;
    for (int i = 0; i < m_oColumns.size(); ++i)
        wrote = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(i), m_oColumns[i]->name.toUtf8().constData(),
                                       nullptr) == LXW_NO_ERROR && wrote;
    if (!wrote) {
        workbook_close(workbook);
        return failed(CannotWrite, QStringLiteral("无法写入列名") + kept());
    }

    // The number format of each column with fixed decimals: "0", "0.00", ...
    QVector<lxw_format*> formats(m_oColumns.size(), nullptr);
    for (int i = 0; i < m_oColumns.size(); ++i) {
        const int decimals = m_oColumns[i]->decimals;
        if (decimals < 0)
            continue;
        formats[i] = workbook_add_format(workbook);
        const QByteArray pattern = decimals == 0 ? QByteArray("0") : "0." + QByteArray(decimals, '0');
        if (formats[i] != nullptr)
            format_set_num_format(formats[i], pattern.constData());
    }

    QAbstractItemModel* model = m_pView != nullptr ? m_pView->model() : nullptr;
    int written = 0;
    int row = 0;
    QVector<QVariant> values(m_oColumns.size());
    for (; model != nullptr && row < model->rowCount(); ++row) {
        if (m_pView->isRowHidden(row))
            continue;
        bool fits = true;
        for (int i = 0; i < m_oColumns.size(); ++i) {
            values[i] = model->index(row, m_oColumns[i]->modelColumn).data(Qt::DisplayRole);
            fits = fits && (isNumber(values[i]) || fitsCell(values[i].toString()));
        }
        if (fits) {
            const lxw_row_t sheetRow = static_cast<lxw_row_t>(written + 1);
            bool ok = true;
            for (int i = 0; i < m_oColumns.size(); ++i) {
                const auto column = static_cast<lxw_col_t>(i);
                // A value that is no number, such as the "--" of a row still
                // without a market value, goes in as text rather than losing the row.
                const lxw_error error =
                    m_oColumns[i]->type == QLatin1String("double") && isNumber(values[i])
                        ? worksheet_write_number(sheet, sheetRow, column,
                                                 shownNumber(values[i].toDouble(), m_oColumns[i]->decimals),
                                                 formats[i])
                        : worksheet_write_string(sheet, sheetRow, column, values[i].toString().toUtf8().constData(),
                                                 nullptr);
                ok = ok && error == LXW_NO_ERROR;
            }
            if (ok)
                ++written;
        }
        if (row % 10 == 0)
            emit exportedRowCount(row);
    }
    emit exportedRowCount(row);

    // The writer's zip errors leave the system's error in errno.
    errno = 0;
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        const int systemError = errno;
        const QString system = systemError != 0 ? QLatin1Char(' ') + qt_error_string(systemError) : QString();
        return failed(CannotWrite,
                      QStringLiteral("写入工作簿失败(%1%2)").arg(QString::fromUtf8(lxw_strerror(closed)), system) + kept(),
                      writeFailureCause(systemError) + kept());
    }
    QFile book(draft);
    errno = 0;
    if (!book.open(QIODevice::ReadOnly)) {
        const QString cause = writeFailureCause(errno);
        return failed(CannotWrite, book.errorString() + kept(), cause + kept());
    }
    // A replaced workbook keeps its mode, as the old file edited in place did.
    QString failure;
    QString told;
    if (!saveWholeFile(m_sFileName, book.readAll(), &failure, QString(), &told))
        return failed(CannotWrite, failure, told);
    return written;
}
