#include "services/ios_pip_service.h"

#include "channels/method_channel.h"
#include "core/host_messenger.h"
#include "services/live_engine_policy.h"

#include <QVariantMap>

IosPip& IosPip::instance()
{
    static IosPip pip(HostMessenger::get());
    return pip;
}

IosPip::IosPip(BinaryMessenger* messenger) : _messenger(messenger)
{
    if (!_messenger)
        return;
    const MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    channel.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
        onNativeCall(call.method, call.arguments);
        result.success();
    });
}

IosPip::~IosPip()
{
    if (_messenger)
        MethodChannel(_messenger, QString::fromLatin1(kChannel)).setMethodCallHandler({});
}

QCoro::Task<bool> IosPip::start(HeaderList, bool, PositionCallback, PositionCallback, qint64, QString)
{
    // No native picture-in-picture player on this host.
    co_return false;
}

QString IosPip::pipUrl(const QString& openUrl, bool live, const QString& routeUrl)
{
    if (!live)
        return openUrl;
    QString url = LiveEnginePolicy::stripRawTsMarker(routeUrl.trimmed());
    if (url.endsWith(QLatin1String(".ts")))
        url = url.left(url.size() - 3) + QStringLiteral(".m3u8");
    return url;
}

void IosPip::onNativeCall(const QString& method, const QVariant& arguments)
{
    qint64 positionMs = 0;
    const QVariant pos = arguments.toMap().value(QStringLiteral("positionMs"));
    if (pos.typeId() == QMetaType::Int || pos.typeId() == QMetaType::LongLong)
        positionMs = pos.toLongLong();
    PositionCallback taken;
    if (method == QLatin1String("restore"))
        taken = _pendingRestore;
    else if (method == QLatin1String("closed"))
        taken = _pendingClosed;
    else
        return;
    _pendingRestore = nullptr;
    _pendingClosed = nullptr;
    if (taken)
        taken(positionMs);
}
