// Builds an SQLite file from a script of statements, each ending with ";" at
// the end of a line. The file is written beside the target and renamed into
// place, so a failed run never leaves half a database.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

namespace {

bool runScript(const QString& scriptPath, const QString& dbPath, QString& error)
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = script.errorString();
        return false;
    }
    const QString text = QString::fromUtf8(script.readAll());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(dbPath);
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    QSqlQuery statement(db);
    db.transaction();
    QString pending;
    for (const QString& line : text.split('\n')) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        pending += line + '\n';
        if (!line.trimmed().endsWith(';'))
            continue;
        if (!statement.exec(pending)) {
            error = statement.lastError().text() + "\n" + pending;
            return false;
        }
        pending.clear();
    }
    return db.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tollen_seeddb SCRIPT.sql OUTPUT.db\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString building = output + ".new";
    QFile::remove(building);
    QString error;
    const bool ok = runScript(QString::fromLocal8Bit(argv[1]), building, error);
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    if (!ok || (QFile::exists(output) && !QFile::remove(output)) || !QFile::rename(building, output)) {
        std::fprintf(stderr, "tollen_seeddb: %s\n", qPrintable(error.isEmpty() ? output : error));
        QFile::remove(building);
        return 1;
    }
    return 0;
}
