#pragma once

// Keeps the screen awake while a video plays: the desktop's
// org.freedesktop.ScreenSaver Inhibit call, held while any owner asks for
// it and released with UnInhibit when the last one lets go. Without a
// session bus, or when the call fails, nothing happens.

#include <QObject>
#include <QSet>

class ScreenWakeLock : public QObject {
    Q_OBJECT
public:
    static ScreenWakeLock& instance();

    void hold(const void* owner);
    void release(const void* owner);
    bool held() const { return !_owners.isEmpty(); }

private:
    ScreenWakeLock() = default;
    void inhibit();
    void uninhibit();

    QSet<const void*> _owners;
    quint32 _cookie = 0;
    bool _asked = false; // an Inhibit is in flight or granted
};
