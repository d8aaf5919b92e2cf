#pragma once

#include <QString>
#include <QVector>

class QDockWidget;
class QMainWindow;
class QWidget;
class VDockWidget;

// The twelve docks of the main window. Saved layouts find a dock by its
// object name, so names, titles and the dock set are fixed for every layout
// file, whichever panels a dock holds. Shared by the main window and the
// build step that writes the default layout file.
class VDockArrangement final
{
public:
    // In the order the docks are created.
    enum Dock {
        Account,
        Settlement,
        Msg,
        InvPst,
        Order,
        WaitOrder,
        BanOpen,
        TdAcct,
        QryMsg,
        QrySettement,
        QryTransTrading,
        QryMoreTrading,
        DockCount
    };

    static QString objectName(Dock dock);
    static QString title(Dock dock);

    // The dock of one panel, in the content window, holding the panel.
    static VDockWidget* createDock(Dock dock, QWidget* panel, QMainWindow* content);
    // The starting arrangement of the docks (indexed by Dock) in the content
    // window: accounts at the top left, three tab groups to their right, the
    // four history docks in one tab group across the bottom.
    static void arrange(QMainWindow* content, const QVector<QDockWidget*>& docks);
};
