// Vantu_Player: opens the main window, answers the host channels and lets
// the engine layer run the application library in it.
#include "app_engine.h"
#include "main_window.h"
#include "plugin_registry.h"

#include "channels/binary_messenger.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

int main(int argc, char** argv)
{
    // The media engine renders through OpenGL; the choice must precede the
    // first window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OlvoPlayer"));
    // No organisation name: it would be the same as the application's, and
    // Qt's own folders (the QML cache among them) would lie one folder
    // deeper than the application's ("OlvoPlayer/OlvoPlayer").
    QCoreApplication::setApplicationVersion(QStringLiteral(OLVO_APP_VERSION));
    QGuiApplication::setQuitOnLastWindowClosed(true); // closing the window ends the program

    int status = 0;
    {
        InProcessMessenger messenger;
        MainWindow window;
        PluginRegistry plugins(&messenger.hostSide());
        window.setUp(messenger.hostSide(), plugins);

        AppEngine engine;
        status = engine.start(AppEngine::defaultLibraryPath(), &window, &messenger.appSide());
        if (status != 0) {
            std::fprintf(stderr, "Vantu_Player: the application did not start (%d): %s\n", status,
                         qPrintable(engine.errorText()));
            return status;
        }
        window.show();
        status = app.exec();
    }
    return status;
}
