#include "app_resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initCompiledImages()
{
    Q_INIT_RESOURCE(vistrel);
}

void InitAppResources()
{
    static const bool done = (initCompiledImages(), true);
    (void)done;
}
