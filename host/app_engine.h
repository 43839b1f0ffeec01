#pragma once

// The host's engine layer: loads the application library at run time and
// hands it the window and the application's end of the messenger through
// its one exported C entry (see engine/app_entry.h).

#include <QLibrary>
#include <QString>

class QQuickWindow;
class BinaryMessenger;

class AppEngine {
public:
    // libApp.so beside the running executable.
    static QString defaultLibraryPath();

    // Loads the library and calls its entry. Returns the entry's status, or
    // 127 when the library or its entry cannot be found (`errorText` says why).
    int start(const QString& libraryPath, QQuickWindow* window, BinaryMessenger* messenger);
    QString errorText() const { return _error; }

private:
    QLibrary _library; // never unloaded: application objects live until exit
    QString _error;
};
