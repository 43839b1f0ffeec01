/*
 * Drives one libmpv core from the UI thread without blocking it: each awaited call packs its
 * arguments into a lambda, queues it on the `EngineLock` and resumes with the answer. Events
 * travel the other way, from libmpv's `wakeup` through a queued call to `drain` and `handleEvent`,
 * which turns them into signals. Queued calls, render holds and the engine share a `Box`, so work
 * still under way stays valid after the engine object has gone. Teardown has a fixed order: render
 * contexts let go, event delivery stops, and only then is the core destroyed.
 */
#include "services/mpv_engine.h"

#include "services/mpv_safety.h"
#include "utils/bounded_wait.h"
#include "utils/olvo_perf.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <QCoroTimer>

#include <mpv/client.h>

#include <clocale>
#include <list>
#include <mutex>
#include <vector>

// State that must outlive the engine object. Queued calls and render holds each keep a shared
// pointer to it, and read `handle` only when they run, so they find null once the core is
// destroyed.
struct MpvEngine::Box {
    std::atomic<mpv_handle*> handle{nullptr};
    // True while a `drain` is queued but has not started; it folds a burst of wakeups into one
    // queued call.
    std::atomic<bool> wakeQueued{false};
    quint64 id = 0;
    // Kept here because the last render hold may have to queue the release when no engine is left
    // to ask.
    EngineLock* lock = nullptr;
    // Render holds; `releaseWanted` once the instance went while some
    // were left (the last one to go releases the core).
    std::mutex renderMutex;
    // Guarded by `renderMutex` together with `releaseWanted`: a hold's end and the engine's end
    // look at both in one step, so exactly one side destroys the core.
    int renderHolds = 0;
    bool releaseWanted = false;
};

namespace {
std::atomic<quint64> g_nextId{1};
// Raised in `create` where the coroutine resumes and lowered on the engine thread, hence atomic.
std::atomic<int> g_liveCores{0};

// Engines by id, touched on the UI thread only; a wakeup that arrives after
// its engine went away finds nothing here.
QHash<quint64, MpvEngine*>& registry()
{
    static QHash<quint64, MpvEngine*> r;
    return r;
}

// An mpv_node tree built from a QVariant, owning its storage.
class NodeBuilder {
public:
    // The returned node points into this builder's storage, so it may be used only while the
    // builder lives. Lists and maps recurse, which makes nested values work to any depth.
    mpv_node build(const QVariant& v)
    {
        mpv_node n{};
        switch (v.typeId()) {
        case QMetaType::Bool:
            n.format = MPV_FORMAT_FLAG;
            n.u.flag = v.toBool() ? 1 : 0;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            n.format = MPV_FORMAT_INT64;
            n.u.int64 = v.toLongLong();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            n.format = MPV_FORMAT_DOUBLE;
            n.u.double_ = v.toDouble();
            break;
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList list = v.toList();
            // `items` must stay valid while the nested `build` calls below add their own arrays.
            // For [[1, 2], 3] the inner list appends a second entry to `_nodes` while the outer
            // one is being filled; a std::list leaves existing elements in place, where a vector
            // could move them.
            auto& items = _nodes.emplace_back(list.size());
            for (int i = 0; i < list.size(); ++i)
                items[i] = build(list.at(i));
            auto& l = _lists.emplace_back();
            l.num = int(items.size());
            l.values = items.data();
            l.keys = nullptr;
            n.format = MPV_FORMAT_NODE_ARRAY;
            n.u.list = &l;
            break;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = v.toMap();
            auto& items = _nodes.emplace_back(map.size());
            // Keys and values are parallel arrays: `keys[i]` names `items[i]`, as libmpv expects
            // of a node map.
            auto& keys = _keys.emplace_back(map.size());
            int i = 0;
            for (auto it = map.begin(); it != map.end(); ++it, ++i) {
                items[i] = build(it.value());
                keys[i] = str(it.key());
            }
            auto& l = _lists.emplace_back();
            l.num = int(items.size());
            l.values = items.data();
            l.keys = keys.data();
            n.format = MPV_FORMAT_NODE_MAP;
            n.u.list = &l;
            break;
        }
        // Types not listed above go as their text; an invalid variant becomes an empty string.
        default:
            n.format = MPV_FORMAT_STRING;
            n.u.string = str(v.toString());
        }
        return n;
    }

private:
    // Each string gets its own list element, so pointers handed out earlier stay good as more are
    // added.
    char* str(const QString& s) { return _strings.emplace_back(s.toUtf8()).data(); }
    std::list<QByteArray> _strings;
    std::list<std::vector<mpv_node>> _nodes;
    std::list<std::vector<char*>> _keys;
    std::list<mpv_node_list> _lists;
};

// Makes a deep copy, so the node may be freed or reused by libmpv as soon as this returns.
QVariant fromNode(const mpv_node& n)
{
    switch (n.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING: return QString::fromUtf8(n.u.string);
    case MPV_FORMAT_FLAG: return bool(n.u.flag);
    case MPV_FORMAT_INT64: return qlonglong(n.u.int64);
    case MPV_FORMAT_DOUBLE: return n.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < n.u.list->num; ++i)
            list.append(fromNode(n.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < n.u.list->num; ++i)
            map.insert(QString::fromUtf8(n.u.list->keys[i]), fromNode(n.u.list->values[i]));
        return map;
    }
    // MPV_FORMAT_NONE lands here too, so a missing value reads as an invalid QVariant.
    default: return {};
    }
}

// The builder lives until the call returns, which keeps the node's pointers valid for as long as
// libmpv reads them. A negative result is a libmpv error.
int setNode(mpv_handle* h, const char* name, const QVariant& value, bool asOption)
{
    NodeBuilder b;
    mpv_node n = b.build(value);
    return asOption ? mpv_set_option(h, name, MPV_FORMAT_NODE, &n) : mpv_set_property(h, name, MPV_FORMAT_NODE, &n);
}

// FFmpeg option maps keep our protocol list whatever the caller passes.
QVariant guardedValue(const QString& name, const QVariant& value)
{
    // Names other than these two pass through with their type unchanged.
    if (name != QLatin1String("demuxer-lavf-o") && name != QLatin1String("stream-lavf-o"))
        return value;
    QMap<QString, QString> opts;
    // Accepts both forms a caller may use, a map or key-value text, and brings them to one map
    // before the protocol list is applied.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = value.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            opts.insert(it.key(), it.value().toString());
    } else {
        opts = MpvSafety::parseKeyValues(value.toString());
    }
    QVariantMap out;
    const auto guarded = MpvSafety::withProtocolWhitelist(opts);
    for (auto it = guarded.begin(); it != guarded.end(); ++it)
        out.insert(it.key(), it.value());
    // The result is a map even when text came in. `applyProperty` and `create` rely on that to
    // send it as a node rather than a string.
    return out;
}

MpvEndReason endReasonOf(int r)
{
    switch (r) {
    case MPV_END_FILE_REASON_EOF: return MpvEndReason::eof;
    case MPV_END_FILE_REASON_STOP: return MpvEndReason::stop;
    case MPV_END_FILE_REASON_QUIT: return MpvEndReason::quit;
    case MPV_END_FILE_REASON_ERROR: return MpvEndReason::error;
    case MPV_END_FILE_REASON_REDIRECT: return MpvEndReason::redirect;
    default: return MpvEndReason::unknown;
    }
}
} // namespace

QString MpvEngineOptions::defaultUserAgent()
{
    // A variable holding only white space counts as unset.
    const QString env = qEnvironmentVariable("OLVO_USER_AGENT").trimmed();
    if (!env.isEmpty())
        return env;
    return QStringLiteral("Mozilla/5.0 (Linux; Android 11) AppleWebKit/537.36 Chrome/120.0.0.0 Safari/537.36");
}

MpvEngine::MpvEngine(std::shared_ptr<Box> box, EngineLock* lock) : _box(std::move(box)), _lock(lock), _id(_box->id)
{
    // Registered before the callback is set, so that the first wakeup already finds the engine by
    // its id.
    registry().insert(_id, this);
    mpv_set_wakeup_callback(_box->handle.load(), &MpvEngine::wakeup, _box.get());
    drain(); // events that came before the callback was set
}

MpvEngine::~MpvEngine()
{
    if (!_disposing) {
        // Never leak an instance: release it in the background, in line.
        detach();
        // There is no waiting in a destructor, so holds still left take over the release.
        // Otherwise the static coroutine gets the lock and the box by value and uses nothing of
        // the object being destroyed.
        if (!leaveCoreToHolds())
            releaseUnderLock(_lock, _box);
    }
}

bool MpvEngine::leaveCoreToHolds()
{
    // The check and the flag share one lock. Were they apart, the last hold could go in between,
    // see no wish to release, and the core would never be destroyed.
    std::lock_guard<std::mutex> lock(_box->renderMutex);
    if (_box->renderHolds == 0)
        return false;
    // Destroying the core now would abort the process.
    _box->releaseWanted = true;
    qWarning().noquote() << "[Mpv] a render context still holds the instance; it goes with the context";
    return true;
}

void MpvEngine::detach()
{
    _disposing = true;
    // Drains already queued look the id up and now find nothing.
    registry().remove(_id);
    // The callback holds a bare `Box` pointer, so it must be cleared while the box is still alive.
    if (mpv_handle* h = _box->handle.load())
        mpv_set_wakeup_callback(h, nullptr, nullptr);
}

QCoro::Task<void> MpvEngine::releaseUnderLock(EngineLock* lock, std::shared_ptr<Box> box)
{
    auto destroy = [box] {
        // The exchange lets only the first of several release requests destroy the core, and calls
        // that run later see null.
        if (mpv_handle* h = box->handle.exchange(nullptr)) {
            mpv_terminate_destroy(h);
            --g_liveCores;
        }
    };
    auto pending = lock->run(std::move(destroy));
    co_await pending;
}

mpv_handle* MpvEngine::handle() const { return _box->handle.load(); }

int MpvEngine::liveCores() { return g_liveCores.load(); }

QCoro::Task<std::unique_ptr<MpvEngine>> MpvEngine::create(MpvEngineOptions o, EngineLock* lock)
{
    if (!lock)
        lock = &EngineLock::instance();
    // libmpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    const QString ua = o.userAgent.isEmpty() ? MpvEngineOptions::defaultUserAgent() : o.userAgent;
    // (Arguments of awaited calls are named locals: g++ 12 can destroy
    // temporaries inside a co_await expression twice.)
    auto make = [o, ua]() -> mpv_handle* {
        mpv_handle* h = mpv_create();
        if (!h)
            return nullptr;
        // The result is not checked below, so an option that libmpv refuses is passed over and
        // creation goes on.
        auto set = [h](const char* k, const QString& v) { return mpv_set_option_string(h, k, v.toUtf8().constData()); };
        set("config", QStringLiteral("no"));
        set("terminal", QStringLiteral("no"));
        set("idle", QStringLiteral("yes"));
        set("input-default-bindings", QStringLiteral("no"));
        set("input-vo-keyboard", QStringLiteral("no"));
        set("osc", QStringLiteral("no"));
        set("load-scripts", QStringLiteral("no"));
        set("ytdl", QStringLiteral("no"));
        set("load-stats-overlay", QStringLiteral("no"));
        set("load-osd-console", QStringLiteral("no"));
        set("load-auto-profiles", QStringLiteral("no"));
        set("vo", o.vo);
        if (!o.ao.isEmpty())
            set("ao", o.ao);
        set("hwdec", o.hwdec);
        set("user-agent", ua);
        set("demuxer-max-bytes", QString::number(o.demuxerMaxBytes));
        set("demuxer-max-back-bytes", QString::number(o.demuxerMaxBytes));
        // Certificates are checked against the system's trusted roots.
        set("tls-verify", QStringLiteral("yes"));
        const QString ca = MpvSafety::systemCaFile();
        if (!ca.isEmpty())
            set("tls-ca-file", ca);
        // An empty map still goes through the guard, so the protocol list is in place even when
        // `extra` sets neither option.
        setNode(h, "demuxer-lavf-o", guardedValue(QStringLiteral("demuxer-lavf-o"), QVariantMap{}), true);
        setNode(h, "stream-lavf-o", guardedValue(QStringLiteral("stream-lavf-o"), QVariantMap{}), true);
        // Applied after the defaults, so an entry here replaces the value set above.
        for (const auto& [k, v] : o.extra) {
            const QByteArray key = k.toUtf8();
            const QVariant guarded = guardedValue(k, v);
            // `extra` holds text, so only the two guarded options come back as maps. The rest go
            // as strings for libmpv to parse.
            if (guarded.typeId() == QMetaType::QVariantMap)
                setNode(h, key.constData(), guarded, true);
            else
                set(key.constData(), v);
        }
        // Options have to be set before this point. A core that fails here is destroyed at once
        // and was never counted in `g_liveCores`.
        if (mpv_initialize(h) < 0) {
            mpv_terminate_destroy(h);
            return nullptr;
        }
        mpv_request_log_messages(h, o.logLevel.toUtf8().constData());
        return h;
    };
    auto pending = lock->run(std::move(make));
    mpv_handle* h = co_await pending;
    if (!h)
        co_return std::unique_ptr<MpvEngine>();
    ++g_liveCores;
    auto box = std::make_shared<Box>();
    box->handle = h;
    box->id = g_nextId++;
    box->lock = lock;
    co_return std::unique_ptr<MpvEngine>(new MpvEngine(box, lock));
}

QCoro::Task<bool> MpvEngine::runRaw(std::function<bool(mpv_handle*)> op)
{
    // Checked when asked; the null test in the lambda is made again when it runs, since the core
    // may be gone by then.
    if (_disposing)
        co_return false;
    auto box = _box;
    auto call = [box, op = std::move(op)]() -> bool {
        mpv_handle* h = box->handle.load();
        return h ? op(h) : false;
    };
    auto pending = _lock->run(std::move(call));
    const bool ok = co_await pending;
    co_return ok;
}

namespace {
// Sets one property (already guarded) on the engine thread.
bool applyProperty(mpv_handle* h, const QByteArray& key, const QVariant& v)
{
    // Text uses the string call, so libmpv parses it into the property's own type; "50" works for
    // a numeric property.
    if (v.typeId() == QMetaType::QString)
        return mpv_set_property_string(h, key.constData(), v.toString().toUtf8().constData()) >= 0;
    return setNode(h, key.constData(), v, false) >= 0;
}
} // namespace

QCoro::Task<bool> MpvEngine::setProperty(QString name, QVariant value)
{
    const QVariant v = guardedValue(name, value);
    const QByteArray key = name.toUtf8();
    std::function<bool(mpv_handle*)> call = [key, v](mpv_handle* h) { return applyProperty(h, key, v); };
    auto pending = runRaw(std::move(call));
    const bool ok = co_await pending;
    co_return ok;
}

QCoro::Task<int> MpvEngine::setProperties(QList<QPair<QString, QString>> properties)
{
    if (_disposing)
        co_return 0;
    // Converted and guarded before queueing, so the engine thread works on its own copy.
    std::vector<std::pair<QByteArray, QVariant>> list;
    list.reserve(properties.size());
    for (const auto& [name, value] : properties)
        list.emplace_back(name.toUtf8(), guardedValue(name, QVariant(value)));
    auto box = _box;
    auto call = [box, list = std::move(list)]() -> int {
        mpv_handle* h = box->handle.load();
        int set = 0;
        for (const auto& [key, v] : list) {
            // Stops at the first refusal: with three properties and the second refused, the answer
            // is 1 and the third is not tried. A missing core gives 0.
            if (!h || !applyProperty(h, key, v))
                break;
            ++set;
        }
        return set;
    };
    auto pending = _lock->run(std::move(call));
    const int set = co_await pending;
    co_return set;
}

QCoro::Task<QVariant> MpvEngine::getProperty(QString name)
{
    if (_disposing)
        co_return QVariant();
    auto box = _box;
    const QByteArray key = name.toUtf8();
    auto call = [box, key]() -> QVariant {
        mpv_handle* h = box->handle.load();
        if (!h)
            return {};
        mpv_node n;
        // On failure `n` is left unfilled, so it must be neither read nor freed.
        if (mpv_get_property(h, key.constData(), MPV_FORMAT_NODE, &n) < 0)
            return {};
        QVariant v = fromNode(n);
        // libmpv allocated the node's contents; `fromNode` has already copied what is needed.
        mpv_free_node_contents(&n);
        return v;
    };
    auto pending = _lock->run(std::move(call));
    QVariant value = co_await pending;
    co_return value;
}

QCoro::Task<bool> MpvEngine::command(QStringList args)
{
    std::function<bool(mpv_handle*)> call = [args](mpv_handle* h) {
        // Owns the UTF-8 text that `argv` points to, so it has to live until `mpv_command`
        // returns. Arguments stay separate, so spaces and quotes in them need no escaping.
        std::vector<QByteArray> bytes;
        bytes.reserve(args.size());
        std::vector<const char*> argv;
        for (const QString& a : args)
            argv.push_back(bytes.emplace_back(a.toUtf8()).constData());
        // libmpv finds the end of the arguments by this null.
        argv.push_back(nullptr);
        return mpv_command(h, argv.data()) >= 0;
    };
    auto pending = runRaw(std::move(call));
    const bool ok = co_await pending;
    co_return ok;
}

QCoro::Task<bool> MpvEngine::open(QString url, QList<QPair<QString, QString>> headers, std::optional<double> startSecs)
{
    if (!MpvSafety::isAllowedUrl(url)) {
        qWarning() << "[engine] refused a stream URL of a non-network scheme";
        co_return false;
    }
    QVariantList fields;
    for (const auto& [name, value] : headers) {
        // A line break inside a name or value would start another header line, so such a pair is
        // left out and the others are still sent.
        if (name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r') || value.contains(u'\n'))
            continue;
        // Each header is its own list element, so a comma in a value, as in "Accept: a,b", does
        // not split it.
        fields.append(name + QStringLiteral(": ") + value);
    }
    std::function<bool(mpv_handle*)> call = [url, fields, startSecs](mpv_handle* h) {
        // Properties outlast a file, so headers and start are set on every open, even when empty;
        // otherwise the last stream's values would apply to this one.
        setNode(h, "http-header-fields", fields, false);
        // A start of 12.5 becomes "12.500"; without one, "none" clears an earlier position.
        const QByteArray start = startSecs ? QByteArray::number(*startSecs, 'f', 3) : QByteArray("none");
        mpv_set_property_string(h, "start", start.constData());
        const QByteArray u = url.toUtf8();
        const char* argv[] = {"loadfile", u.constData(), "replace", nullptr};
        // True means the command was accepted. Loading goes on afterwards, and its outcome arrives
        // as `fileLoadedEvent` or `endFile`.
        return mpv_command(h, argv) >= 0;
    };
    auto pending = runRaw(std::move(call));
    const bool ok = co_await pending;
    co_return ok;
}

QCoro::Task<bool> MpvEngine::stop()
{
    // The core was created with "idle" set to "yes", so it stays up after a stop and can open
    // another file.
    QStringList args{QStringLiteral("stop")};
    auto pending = command(std::move(args));
    const bool ok = co_await pending;
    co_return ok;
}

QCoro::Task<bool> MpvEngine::setPause(bool paused)
{
    QString name = QStringLiteral("pause");
    QVariant value(paused);
    auto pending = setProperty(std::move(name), std::move(value));
    const bool ok = co_await pending;
    co_return ok;
}

QCoro::Task<bool> MpvEngine::seek(double seconds, bool absolute)
{
    // `seek(-10, false)` sends "seek", "-10.000", "relative". QString::number writes a decimal
    // point in any locale.
    QStringList args{QStringLiteral("seek"), QString::number(seconds, 'f', 3),
                     absolute ? QStringLiteral("absolute") : QStringLiteral("relative")};
    auto pending = command(std::move(args));
    const bool ok = co_await pending;
    co_return ok;
}

QCoro::Task<bool> MpvEngine::setVolume(double volume)
{
    QString name = QStringLiteral("volume");
    QVariant value(volume);
    auto pending = setProperty(std::move(name), std::move(value));
    const bool ok = co_await pending;
    co_return ok;
}

// Copies of the returned pointer share one hold; the count goes down when the last copy goes. The
// deleter owns a reference to the box, so a hold may outlive the engine.
MpvEngine::RenderHold MpvEngine::holdForRender()
{
    std::shared_ptr<Box> box = _box;
    {
        std::lock_guard<std::mutex> lock(box->renderMutex);
        ++box->renderHolds;
    }
    // Any thread: the render thread lets go after freeing its context.
    return RenderHold(box.get(), [box](void*) {
        bool last = false;
        bool release = false;
        {
            std::lock_guard<std::mutex> lock(box->renderMutex);
            last = --box->renderHolds == 0;
            // With one hold left when `dispose` gives up, `releaseWanted` is set, and that hold's
            // end brings the count from 1 to 0 and makes `release` true.
            release = last && box->releaseWanted;
        }
        if (!last)
            return;
        QObject* app = QCoreApplication::instance();
        if (!app)
            return;
        // The engine may be deleted before the queued call runs, so it is looked up by id on the
        // UI thread instead of being captured.
        const quint64 id = box->id;
        QMetaObject::invokeMethod(app, [id, box, release] {
            if (release)
                releaseUnderLock(box->lock, box);
            else if (MpvEngine* e = registry().value(id))
                emit e->renderUsersGone();
        }, Qt::QueuedConnection);
    });
}

int MpvEngine::renderHolds() const
{
    // Holds can end on the render thread, so even a read takes the lock.
    std::lock_guard<std::mutex> lock(_box->renderMutex);
    return _box->renderHolds;
}

void MpvEngine::prepareProcess()
{
    // The graphics API can be chosen only before the first window.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Once a window exists the choice is left as it is.
    if (!gui || QGuiApplication::topLevelWindows().isEmpty())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // On Unix, constructing the application object sets the locale from the environment, so this
    // has to come after it.
    std::setlocale(LC_NUMERIC, "C");
}

QCoro::Task<void> MpvEngine::dispose()
{
    if (_disposing)
        co_return;
    // Sent before the holds are counted, so a listener that lets go directly spares the wait
    // below.
    emit aboutToDispose();
    // A render context must be freed before its engine (at most 2 s). It
    // is freed on the render thread, which says so through a queued call.
    if (renderHolds() > 0) {
        OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("player.dispose_surface"));
        // Shared, because the waiting coroutine can still be suspended on it when the time runs
        // out.
        auto gone = std::make_shared<bounded::Latch>();
        // The last hold may end on another thread just before this line. Its signal still comes
        // through the UI loop, so it cannot arrive before the connection is made. The engine must
        // also stay registered until the wait is over, or the signal would not find it.
        const QMetaObject::Connection link = connect(this, &MpvEngine::renderUsersGone, this, [gone] { gone->fire(); });
        bounded::Work work = [gone]() -> QCoro::Task<void> {
            bounded::LatchAwaiter aw{gone};
            co_await aw;
        };
        auto waiting = bounded::wait(std::move(work), 2000);
        co_await waiting;
        disconnect(link);
        gone->fire(); // ends the wait of a bound that ran out
    }
    // The wait above lets the UI loop run, so another `dispose` may have finished the job in the
    // meantime.
    if (_disposing)
        co_return;
    detach();
    if (leaveCoreToHolds())
        co_return;
    OlvoPerfSpan coreSpan = OlvoPerf::begin(QStringLiteral("player.dispose_core"));
    auto pending = releaseUnderLock(_lock, _box);
    co_await pending;
}

void MpvEngine::observe(const QString& name)
{
    if (_disposing)
        return;
    // `handleEvent` goes by property name, so this id only keeps the requests apart inside libmpv.
    const quint64 id = _nextObserveId++;
    // Observing only queues a request inside libmpv; it never blocks.
    mpv_observe_property(handle(), id, name.toUtf8().constData(), MPV_FORMAT_NODE);
}

// Called by libmpv on a thread of its own choosing, where calling back into libmpv is not allowed;
// it therefore only sets a flag and posts to the UI loop.
void MpvEngine::wakeup(void* ctx)
{
    auto* box = static_cast<Box*>(ctx);
    // A drain is already on its way and will pick up this event too.
    if (box->wakeQueued.exchange(true))
        return;
    const quint64 id = box->id;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [id] {
        if (MpvEngine* e = registry().value(id))
            e->drain();
    }, Qt::QueuedConnection);
}

void MpvEngine::drain()
{
    // Cleared before reading, not after. An event that comes in while the loop ends then queues a
    // new drain; clearing last could swallow its wakeup and leave it unread.
    _box->wakeQueued = false;
    // Tested on each round because a slot run by `handleEvent` may start `dispose`.
    while (!_disposing) {
        mpv_handle* h = _box->handle.load();
        if (!h)
            return;
        // A timeout of 0 returns at once. The event belongs to libmpv and is valid only until the
        // next call, so `handleEvent` copies what it passes on.
        mpv_event* ev = mpv_wait_event(h, 0);
        if (ev->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(ev);
    }
}

void MpvEngine::handleEvent(void* event)
{
    auto* ev = static_cast<mpv_event*>(event);
    switch (ev->event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        auto* p = static_cast<mpv_event_property*>(ev->data);
        const QString name = QString::fromUtf8(p->name);
        // A property that is unavailable comes without a node and is reported as an invalid
        // QVariant.
        const QVariant v = p->format == MPV_FORMAT_NODE ? fromNode(*static_cast<mpv_node*>(p->data)) : QVariant();
        // Stored before the signal, so a slot that asks `lastValue` gets the new value.
        _values.insert(name, v);
        emit propertyChanged(name, v);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        auto* m = static_cast<mpv_event_log_message*>(ev->data);
        // Scrubbed once here, so the debug output and the signal both carry the same scrubbed
        // text.
        const QString text = MpvSafety::scrubEngineText(QString::fromUtf8(m->text).trimmed());
        const QString level = QString::fromUtf8(m->level);
        qDebug().noquote() << "[mpv]" << level << QString::fromUtf8(m->prefix) << text;
        emit logMessage(level, text);
        break;
    }
    case MPV_EVENT_START_FILE: emit startFile(); break;
    case MPV_EVENT_FILE_LOADED: emit fileLoadedEvent(); break;
    case MPV_EVENT_PLAYBACK_RESTART: emit playbackRestart(); break;
    case MPV_EVENT_END_FILE: {
        auto* e = static_cast<mpv_event_end_file*>(ev->data);
        const MpvEndReason reason = endReasonOf(e->reason);
        // `error` has a meaning only for the error reason; other endings pass an empty text.
        emit endFile(reason, reason == MpvEndReason::error ? QString::fromUtf8(mpv_error_string(e->error)) : QString());
        break;
    }
    case MPV_EVENT_IDLE: emit idle(); break;
    default: break;
    }
}
