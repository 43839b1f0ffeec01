/*
 * Carries calls to the native player engine and its events back, as coroutines over one method
 * channel and one event channel. The operations send an argument map through call(), or through
 * callVod(), which renames platform errors, and read the reply into a small struct or drop it.
 * Events come the other way: the subscription opened in the constructor feeds route(), which emits
 * the signals and records the first hello. Both directions share that record: create() waits for
 * it before it sends anything, while the other operations do not check it.
 */
#include "media3/media3_bridge.h"

#include "core/host_messenger.h"
#include "utils/engine_op_trace.h"
#include "utils/player_timers.h"

#include <QVariantList>

#include <algorithm>

// text() reads _reason, so _reason must stay declared before _what in the class: members are
// initialised in declaration order.
Media3Unavailable::Media3Unavailable(QString reason) : _reason(std::move(reason)), _what(text().toUtf8()) {}

// what() carries only the code, passed through media3Token; the native message is left out and has
// to be read through message().
Media3PlatformError::Media3PlatformError(QString code, QString message)
    : _code(std::move(code)), _message(std::move(message)),
      _what((QStringLiteral("Media3PlatformError(") + media3Token(_code, 64) + QLatin1Char(')')).toUtf8())
{
}

Media3VodException::Media3VodException(QString code) : _code(std::move(code)), _what(text().toUtf8()) {}

QString Media3VodOpenArgs::text() const
{
    return QStringLiteral("Media3VodOpenArgs(sid=%1, oid=%2, %3, start=%4ms)")
        .arg(open.sessionId)
        .arg(open.openId)
        .arg(open.mediaType)
        .arg(startPositionMs);
}

MethodChannelMedia3Bridge& MethodChannelMedia3Bridge::instance()
{
    // Created at first use and never destroyed: events may arrive at any time.
    static auto* bridge = [] {
        auto* b = new MethodChannelMedia3Bridge(HostMessenger::get(), &PlayerTimers::real());
        b->setVodParser(media3VodEventVariant);
        return b;
    }();
    return *bridge;
}

MethodChannelMedia3Bridge::MethodChannelMedia3Bridge(BinaryMessenger* messenger, PlayerTimers* timers, QObject* parent)
    : QObject(parent), _messenger(messenger), _timers(timers), _alive(std::make_shared<bool>(true))
{
    EventCallbacks callbacks;
    // The callback holds a weak reference: a shared one would keep the flag alive, and its check
    // would pass even after the bridge is gone.
    std::weak_ptr<bool> alive = _alive;
    callbacks.onEvent = [this, alive](const QVariant& raw) {
        if (alive.lock())
            route(raw);
    };
    // Stream errors and a refused listen are ignored: the bridge then
    // simply hears nothing.
    callbacks.onError = [](const MethodResponse&) {};
    _subscription = EventChannel(_messenger, QString::fromLatin1(Media3Channels::events)).listen(QVariant(), std::move(callbacks));
}

MethodChannelMedia3Bridge::~MethodChannelMedia3Bridge()
{
    // The flag goes first, so an event delivered during or after the cancel finds it expired and
    // does not reach route().
    _alive.reset();
    _subscription.cancel();
}

void MethodChannelMedia3Bridge::route(const QVariant& raw)
{
    // The two parsers see the same raw value independently, so one value can produce both signals,
    // the VOD one first.
    if (_vodParser) {
        if (auto vod = _vodParser(raw))
            emit vodEvent(*vod);
    }
    const auto live = parseMedia3Event(raw);
    if (!live)
        return;
    // The flag is set before the signal, so code woken by it already sees helloSeen() true. A
    // later hello emits no helloReceived but still goes out as a liveEvent.
    if (live->is<Media3Hello>() && !_helloSeen) {
        _helloSeen = true;
        emit helloReceived();
    }
    emit liveEvent(*live);
}

QCoro::Task<bool> MethodChannelMedia3Bridge::waitForHello()
{
    // Nothing suspends between this check and the connect below, so a hello on this thread cannot
    // slip in between.
    if (_helloSeen)
        co_return true;
    OneShotWait wait;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &MethodChannelMedia3Bridge::helloReceived, this, [wait] { wait.finish(true); });
    // Signal and timer finish the same wait: a hello after 300 ms gives true, silence for 2000 ms
    // gives false.
    auto timer = _timers->start(kHelloWaitMs, false, [wait] { wait.finish(false); });
    const bool seen = co_await wait;
    timer->cancel();
    QObject::disconnect(*connection);
    // A hello may arrive after the timer has finished the wait but before the coroutine resumes;
    // the flag still counts it.
    co_return seen || _helloSeen;
}

QCoro::Task<QVariant> MethodChannelMedia3Bridge::call(QString method, QVariant args)
{
    const MethodChannel channel(_messenger, QString::fromLatin1(Media3Channels::method));
    auto task = channel.invoke(method, args);
    const MethodResponse response = co_await task;
    if (response.isNotImplemented())
        throw Media3Unavailable(QStringLiteral("missing-plugin"));
    if (response.isError())
        throw Media3PlatformError(response.errorCode, response.errorMessage);
    QVariant result = response.result;
    co_return result;
}

QCoro::Task<QVariant> MethodChannelMedia3Bridge::callVod(QString method, QVariant args)
{
    try {
        auto task = call(method, args);
        QVariant result = co_await task;
        co_return result;
    } catch (const Media3PlatformError& e) {
        // Only platform errors are translated. Media3Unavailable passes through unchanged, so VOD
        // callers have to expect both types.
        throw Media3VodException(media3VodErrorCode(e.code()));
    }
}

QCoro::Task<Media3Created> MethodChannelMedia3Bridge::create(EncodableMap createArgs)
{
    auto helloTask = waitForHello();
    const bool hello = co_await helloTask;
    if (!hello)
        throw Media3Unavailable(QStringLiteral("no-hello"));
    auto task = call(QStringLiteral("create"), QVariant::fromValue(createArgs));
    const QVariant reply = co_await task;
    const auto map = Media3Read::map(reply);
    if (!map)
        throw Media3PlatformError(QStringLiteral("CREATE_FAILED"), QStringLiteral("create returned no session"));
    const auto sessionId = Media3Read::intOrNone(map->value(QStringLiteral("sessionId")));
    const auto textureId = Media3Read::intOrNone(map->value(QStringLiteral("textureId")));
    // Both ids are required, while a missing graveyard value reads as 0.
    if (!sessionId || !textureId)
        throw Media3PlatformError(QStringLiteral("CREATE_FAILED"), QStringLiteral("create reply malformed"));
    Media3Created created;
    created.sessionId = int(*sessionId);
    created.textureId = int(*textureId);
    created.graveyard = int(Media3Read::intOr(map->value(QStringLiteral("graveyard")), 0));
    co_return created;
}

namespace {

QVariantMap openMap(const Media3OpenArgs& args)
{
    QVariantMap headers;
    for (auto it = args.headers.begin(); it != args.headers.end(); ++it)
        headers.insert(it.key(), it.value());
    QVariantMap m;
    m.insert(QStringLiteral("sessionId"), args.sessionId);
    m.insert(QStringLiteral("openId"), args.openId);
    m.insert(QStringLiteral("url"), args.url);
    m.insert(QStringLiteral("userAgent"), args.userAgent);
    m.insert(QStringLiteral("headers"), headers);
    m.insert(QStringLiteral("mediaType"), args.mediaType);
    m.insert(QStringLiteral("muted"), args.muted);
    return m;
}

QVariantMap sessionMap(int sessionId)
{
    QVariantMap m;
    m.insert(QStringLiteral("sessionId"), sessionId);
    return m;
}

QVariantMap trackMap(int sessionId, int group, int index, int rev)
{
    QVariantMap m = sessionMap(sessionId);
    m.insert(QStringLiteral("group"), group);
    m.insert(QStringLiteral("index"), index);
    m.insert(QStringLiteral("rev"), rev);
    return m;
}

} // namespace

QCoro::Task<void> MethodChannelMedia3Bridge::open(Media3OpenArgs args)
{
    auto task = call(QStringLiteral("open"), openMap(args));
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::openVod(Media3VodOpenArgs args)
{
    QVariantMap m = openMap(args.open);
    // A negative start is sent as 0. The native method is the same "open" as in open(), which
    // sends none of the keys added here.
    m.insert(QStringLiteral("startPositionMs"), std::max<qint64>(args.startPositionMs, 0));
    m.insert(QStringLiteral("playWhenReady"), args.playWhenReady);
    m.insert(QStringLiteral("loadRetry"), args.loadRetry);
    m.insert(QStringLiteral("live"), false);
    auto task = callVod(QStringLiteral("open"), m);
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::stop(int sessionId)
{
    // Goes through call(), so a failure is a Media3PlatformError even for a VOD session; dispose()
    // and setVolume() do the same.
    auto task = call(QStringLiteral("stop"), sessionMap(sessionId));
    co_await task;
}

QCoro::Task<Media3TeardownInfo> MethodChannelMedia3Bridge::dispose(int sessionId)
{
    auto task = call(QStringLiteral("dispose"), sessionMap(sessionId));
    const QVariant reply = co_await task;
    Media3TeardownInfo info;
    // An empty reply counts as a session already disposed, not as an error. A reply that is no map
    // is read as an empty one, so ms becomes 0.
    if (!reply.isValid() || reply.isNull()) {
        info.already = true;
        co_return info;
    }
    const QVariantMap m = Media3Read::map(reply).value_or(QVariantMap());
    info.ms = int(Media3Read::intOr(m.value(QStringLiteral("ms")), 0));
    info.timedOut = Media3Read::flag(m.value(QStringLiteral("timedOut")));
    info.already = Media3Read::flag(m.value(QStringLiteral("already")));
    co_return info;
}

QCoro::Task<void> MethodChannelMedia3Bridge::setVolume(int sessionId, double volume)
{
    QVariantMap m = sessionMap(sessionId);
    m.insert(QStringLiteral("volume"), volume);
    auto task = call(QStringLiteral("setVolume"), m);
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::play(int sessionId)
{
    auto task = callVod(QStringLiteral("play"), sessionMap(sessionId));
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::pause(int sessionId)
{
    auto task = callVod(QStringLiteral("pause"), sessionMap(sessionId));
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::seekTo(int sessionId, qint64 positionMs, QString mode)
{
    QVariantMap m = sessionMap(sessionId);
    // A position of -250 is sent as 0. An empty or unknown mode is left out of the map, and
    // nothing here reports it to the caller.
    m.insert(QStringLiteral("positionMs"), std::max<qint64>(positionMs, 0));
    if (mode == QLatin1String("exact") || mode == QLatin1String("closestSync") || mode == QLatin1String("previousSync"))
        m.insert(QStringLiteral("mode"), mode);
    auto task = callVod(QStringLiteral("seekTo"), m);
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::selectAudioTrack(int sessionId, int group, int index, int rev)
{
    // The track numbers go out unchecked; an error reply comes back as a Media3VodException, whose
    // isStale() singles out STALE_TRACKS.
    auto task = callVod(QStringLiteral("selectAudioTrack"), trackMap(sessionId, group, index, rev));
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::selectTextTrack(int sessionId, int group, int index, int rev)
{
    auto task = callVod(QStringLiteral("selectTextTrack"), trackMap(sessionId, group, index, rev));
    co_await task;
}

QCoro::Task<void> MethodChannelMedia3Bridge::setTextEnabled(int sessionId)
{
    QVariantMap m = sessionMap(sessionId);
    // The value is fixed: this method has no argument that would send true.
    m.insert(QStringLiteral("enabled"), false);
    auto task = callVod(QStringLiteral("setTextEnabled"), m);
    co_await task;
}
