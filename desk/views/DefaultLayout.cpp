// Writes the default dock layout file: the twelve docks in their starting
// arrangement at the main window's size, as the inner main window saves
// them. Run at build time on the offscreen platform; the argument is the
// file to write.

#include "MSaveFile.h"
#include "VDockArrangement.h"
#include "VDockWidget.h"
#include "VMainContent.h"
#include "VPanel.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <layout file>\n", argv[0]);
        return 2;
    }

    VMainContent content;
    QVector<QDockWidget*> docks;
    for (int dock = 0; dock < VDockArrangement::DockCount; ++dock)
        docks << VDockArrangement::createDock(VDockArrangement::Dock(dock), new VPanel(&content), &content);
    VDockArrangement::arrange(&content, docks);
    content.setContentsMargins(0, 0, 0, 0);
    content.setDockNestingEnabled(true);
    content.resize(1350, 800);
    content.show();
    QApplication::processEvents();

    QString failure;
    if (!saveWholeFile(QString::fromLocal8Bit(argv[1]), content.saveState(0), &failure)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], failure.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
