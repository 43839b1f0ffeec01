#pragma once

// The one entry point between the host's engine layer and the application
// library. The host loads libApp.so with QLibrary, resolves `olvo_app_main`
// and calls it once on the GUI thread, after the QGuiApplication and the main
// window exist and before the event loop runs:
//
//   int olvo_app_main(QQuickWindow* window, BinaryMessenger* messenger);
//
// `window` is the host's main window (the application puts its content into
// it); `messenger` is the application's end of the host channels. Both stay
// alive until the event loop has ended. The entry starts the application's
// start-up and returns at once: 0 when it started, anything else makes the
// host exit with that status. The host never calls application code
// otherwise.

class QQuickWindow;
class BinaryMessenger;

#define OLVO_APP_ENTRY_SYMBOL "olvo_app_main"

extern "C" {
using OlvoAppEntry = int (*)(QQuickWindow* window, BinaryMessenger* messenger);
}
