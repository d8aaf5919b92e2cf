#include "TollenResources.h"
#include "VApplication.h"
#include "VDeskMain.h"

#include <QtGlobal>

int main(int argc, char* argv[])
{
    // Nothing here draws with OpenGL, yet Qt's X11 platform gives every window
    // a GLX visual, which loads the machine's GL driver (with a software
    // renderer some 50 MB resident). Whoever sets the variable keeps the choice.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    initTollenResources();
    VApplication app(argc, argv);
    VDeskMain desk;
    return desk.run(app);
}
