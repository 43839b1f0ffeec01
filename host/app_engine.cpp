/*
 * Loads the application library, looks up its entry symbol and hands control to it. start()
 * returns whatever the entry returns; a failure before that leaves its reason in `_error`.
 */
#include "app_engine.h"

#include "engine/app_entry.h"
#include "host_span.h"

#include <QCoreApplication>

QString AppEngine::defaultLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so");
}

int AppEngine::start(const QString& libraryPath, QQuickWindow* window, BinaryMessenger* messenger)
{
    _library.setFileName(libraryPath);
    HostSpan loading("host.load_library");
    const bool loaded = _library.load();
    // Ended before the result is checked, so the span covers the load alone, failed or not.
    loading.end();
    if (!loaded) {
        _error = _library.errorString();
        return 127;
    }
    const auto entry = reinterpret_cast<OlvoAppEntry>(_library.resolve(OLVO_APP_ENTRY_SYMBOL));
    if (!entry) {
        _error = QStringLiteral("no entry %1 in %2").arg(QLatin1String(OLVO_APP_ENTRY_SYMBOL), libraryPath);
        return 127;
    }
    return entry(window, messenger);
}
