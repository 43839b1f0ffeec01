#include "scene_graph_memory.h"

#include <QByteArray>
#include <QtGlobal>

void applyLeanSceneGraphDefaults()
{
    // Qt Quick's texture atlas is made at full size (2048 x 1024, 8 MB) for
    // the first small picture, and under a software renderer it lives in
    // main memory; the home shows a handful of icons. A smaller atlas keeps
    // that to 1 MB; pictures that do not fit get textures of their own.
    if (qEnvironmentVariableIsEmpty("QSG_ATLAS_WIDTH") && qEnvironmentVariableIsEmpty("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
    // A decoded picture stays beside its texture for as long as a view
    // shows it (under a software renderer both lie in main memory: every
    // logo twice). With this Qt lets the decoded copy go once the texture
    // is made; the window's scene graph is kept while it lives (persistent
    // by default), so the texture is not made again from a missing copy.
    if (!qEnvironmentVariableIsSet("QSG_TRANSIENT_IMAGES"))
        qputenv("QSG_TRANSIENT_IMAGES", "1");
}
