// The entry of the media module (see uViewerModules.h).
#include "viewer/uMMEngines.h"
#include "viewer/uMMWrapper.h"
#include "viewer/uViewerModules.h"

extern "C" Q_DECL_EXPORT TBaseMMWrapper *ZMNewMediaEngine(int kind)
{
    switch (kind) {
    case mmselDS:
        return NewGstMMWrapper();
    case mmselWMP9:
        return NewQtMMWrapper();
    default:
        return nullptr;
    }
}
