#include "services/screen_wake_lock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}
} // namespace

ScreenWakeLock& ScreenWakeLock::instance()
{
    static ScreenWakeLock* lock = new ScreenWakeLock; // lives for the run
    return *lock;
}

void ScreenWakeLock::hold(const void* owner)
{
    const bool first = _owners.isEmpty();
    _owners.insert(owner);
    if (first)
        inhibit();
}

void ScreenWakeLock::release(const void* owner)
{
    if (!_owners.remove(owner) || !_owners.isEmpty())
        return;
    uninhibit();
}

void ScreenWakeLock::inhibit()
{
    if (_asked)
        return;
    // Only a session that has a bus (a desktop login); never start one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    _asked = true;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Vantu Player") << QStringLiteral("Playing video");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<quint32> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            _asked = false; // no screen saver service: nothing to hold
            return;
        }
        _cookie = reply.value();
        if (_owners.isEmpty())
            uninhibit(); // released while the call was in flight
    });
}

void ScreenWakeLock::uninhibit()
{
    if (!_asked || _cookie == 0)
        return; // never granted, or the grant is still on its way
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << _cookie;
    QDBusConnection::sessionBus().asyncCall(call, 2000);
    _cookie = 0;
    _asked = false;
}
