// Vantu_Player: opens the main window, answers the host channels and lets
// the engine layer run the application library in it.
#include "app_engine.h"
#include "host_span.h"
#include "main_window.h"
#include "plugin_registry.h"
#include "scene_graph_memory.h"

#include "channels/binary_messenger.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
    // The process before main: the program and its libraries loaded.
    HostSpan("host.main").end();
#ifdef __GLIBC__
    // Large blocks (decoded pictures, their textures under software GL)
    // are mapped on their own and go back to the system when freed. By
    // default glibc raises this bound after the first large free, and the
    // pictures of a closed screen then stay in the heap as free space.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    applyLeanSceneGraphDefaults();
    // The media engine renders through OpenGL; the choice must precede the
    // first window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Without this the first QQuickWindow makes a throw-away GL context on
    // this thread only to choose between the threaded and the basic render
    // loop (it turns the threaded loop down for Mesa before 17 and for the
    // old "Chromium" pass-through renderer). Loading the GL driver for that
    // costs some 40 ms before the application even loads; skipped, the
    // driver loads once, on the render thread, when the window first shows.
    if (qEnvironmentVariableIsEmpty("QT_OPENGL_NO_SANITY_CHECK"))
        qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");

    HostSpan appSpan("host.application");
    QGuiApplication app(argc, argv);
    appSpan.end();
    QCoreApplication::setApplicationName(QStringLiteral("OlvoPlayer"));
    // No organisation name: it would be the same as the application's, and
    // Qt's own folders (the QML cache among them) would lie one folder
    // deeper than the application's ("OlvoPlayer/OlvoPlayer").
    QCoreApplication::setApplicationVersion(QStringLiteral(OLVO_APP_VERSION));
    QGuiApplication::setQuitOnLastWindowClosed(true); // closing the window ends the program

    int status = 0;
    {
        HostSpan windowSpan("host.window");
        InProcessMessenger messenger;
        MainWindow window;
        PluginRegistry plugins(&messenger.hostSide());
        window.setUp(messenger.hostSide(), plugins);
        windowSpan.end();

        AppEngine engine;
        HostSpan engineSpan("host.engine");
        status = engine.start(AppEngine::defaultLibraryPath(), &window, &messenger.appSide());
        engineSpan.end();
        if (status != 0) {
            std::fprintf(stderr, "Vantu_Player: the application did not start (%d): %s\n", status,
                         qPrintable(engine.errorText()));
            return status;
        }
        // The application shows the window once its first view is in it
        // (so the first expose, with the render thread's GL set-up, no
        // longer holds back the start-up steps).
        status = app.exec();
    }
    return status;
}
