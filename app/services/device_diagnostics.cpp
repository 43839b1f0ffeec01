#include "services/device_diagnostics.h"

#include <QRegularExpression>

DeviceDiagnostics& DeviceDiagnostics::instance()
{
    static DeviceDiagnostics d;
    return d;
}

QString DeviceDiagnostics::clean(const QString& text)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9:._\\-]{1,40}$"));
    return token.match(text).hasMatch() ? text : QStringLiteral("-");
}

void DeviceDiagnostics::noteRoute(const QString& engine, bool live, const QString& reason)
{
    const QString route = clean(engine) + u'/' + clean(reason);
    if (live)
        _liveRoute = route;
    else
        _vodRoute = route;
}

void DeviceDiagnostics::noteFallback(const QString& reason)
{
    ++_fallbacks;
    _lastFallback = clean(reason);
    if (_flushHook)
        _flushHook();
}

void DeviceDiagnostics::reset()
{
    _liveRoute = QStringLiteral("-");
    _vodRoute = QStringLiteral("-");
    _fallbacks = 0;
    _lastFallback = QStringLiteral("-");
    _flushHook = {};
}
