#include "TollenResources.h"
#include "UpdaterMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    initTollenResources();
    QApplication app(argc, argv);
    // The arguments as left after Qt took its own options; 8-bit texts are UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    return runUpdater(app, arguments);
}
