// A secret store that never answers: it owns the secret service's name on the
// session bus and takes every call to any of its objects without a reply, as
// a keyring that hangs does. Writes the file named by its argument once the
// name is owned; ends with the bus.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QFile>

#include <cstdio>

namespace {

class Swallower final : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return QString(); }
    // Handled, never answered: the caller waits for its own time-out.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <ready file>\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    Swallower swallower;
    if (!bus.isConnected() || !bus.registerVirtualObject(QStringLiteral("/"), &swallower, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "silent secret store: cannot take the bus name\n");
        return 1;
    }
    QFile ready(QString::fromLocal8Bit(argv[1]));
    if (!ready.open(QIODevice::WriteOnly))
        return 1;
    ready.close();
    return app.exec();
}
