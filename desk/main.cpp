#include "TollenResources.h"
#include "VApplication.h"
#include "VDeskMain.h"

int main(int argc, char* argv[])
{
    initTollenResources();
    VApplication app(argc, argv);
    VDeskMain desk;
    return desk.run(app);
}
