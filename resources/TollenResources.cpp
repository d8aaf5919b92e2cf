/*
 * Registers the compiled-in resource set named tollen with Qt's resource system.
 */
#include "TollenResources.h"

#include <QtGlobal>

void initTollenResources() {
    Q_INIT_RESOURCE(tollen);
}
