/*
 * Holds preferences as JSON values in memory and keeps them in one file. Setters and removals go
 * through put, which updates the values and their encoded bytes under the lock, marks the store
 * dirty and asks for a write. handOver passes the encoded members to the shared writer thread;
 * flush does the same and waits for the result. The constructor loads the file before anything
 * else can use the store, and both the quit step and the destructor flush it.
 */
#include "services/prefs.h"
#include "services/app_paths.h"
#include "services/prefs_writer.h"
#include "utils/quit_flush.h"

#include "utils/ordered_json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>

namespace {
QString g_instancePath;
std::atomic<Prefs*> g_installed{nullptr};

QString defaultPath()
{
    if (!g_instancePath.isEmpty())
        return g_instancePath;
    return AppPaths::platformDirs().applicationSupport + QStringLiteral("/prefs.json");
}

void appendJsonValue(QByteArray& out, const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        orderedjson::appendString(out, v.toString());
        return;
    case QJsonValue::Bool:
        out.append(v.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The limit is 2^53, up to which a double holds every whole number exactly. So 5.0 is
        // written as 5, while 0.1 gets 17 digits, enough to read back the same double. JSON has no
        // form for infinity or NaN, hence null.
        if (!std::isfinite(d))
            out.append("null");
        else if (d == std::floor(d) && std::fabs(d) <= 9.007199254740992e15)
            out.append(QByteArray::number(static_cast<qint64>(d)));
        else
            out.append(QByteArray::number(d, 'g', 17));
        return;
    }
    case QJsonValue::Array: {
        out.append('[');
        const QJsonArray arr = v.toArray();
        bool first = true;
        for (const QJsonValue& e : arr) {
            if (!first)
                out.append(',');
            first = false;
            appendJsonValue(out, e);
        }
        out.append(']');
        return;
    }
    case QJsonValue::Object:
        out.append(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        return;
    default:
        out.append("null");
        return;
    }
}

// One member of the values object: "key":value.
QByteArray encodeEntry(const QString& key, const QJsonValue& value)
{
    QByteArray out;
    orderedjson::appendString(out, key);
    out.append(':');
    appendJsonValue(out, value);
    return out;
}

// The file form {"v":1,"values":{...}} from the encoded members. Written by
// hand from members encoded as they change, so that a write costs a copy of
// the bytes rather than a new encoding of every value.
std::string serialize(const QHash<QString, QByteArray>& encoded, qsizetype bytesHint)
{
    std::string out;
    // The hint is the size of the last written file. The 32 extra bytes cover the 19 of the fixed
    // wrapper and a little growth, so the string seldom has to grow.
    out.reserve(size_t(bytesHint) + 32);
    out.append("{\"v\":1,\"values\":{");
    bool first = true;
    for (auto it = encoded.cbegin(); it != encoded.cend(); ++it) {
        if (!first)
            out.push_back(',');
        first = false;
        out.append(it.value().constData(), size_t(it.value().size()));
    }
    out.append("}}");
    return out;
}
}


Prefs::Prefs(QString filePath, QObject* parent)
    : QObject(parent), _path(std::move(filePath)), _encodedPath(QFile::encodeName(_path).toStdString())
{
    load();
    // The quit writes pending changes last, after everything that writes
    // into a store at quit.
    _quitStep = QuitFlush::add(QuitStage::prefs, QStringLiteral("prefs ") + _path, [this]() { flush(); });
}

Prefs::~Prefs()
{
    // The quit step holds this, so it is removed before the store goes. The flush then also waits
    // for the last write handed over, whose callback uses this too.
    QuitFlush::remove(_quitStep);
    flush();
}

Prefs& Prefs::instance()
{
    if (Prefs* p = g_installed.load())
        return *p;
    static Prefs* shared = new Prefs(defaultPath());
    return *shared;
}

// The path is read once, when instance() first builds the shared store, so a later call does not
// move that store.
void Prefs::setInstancePath(const QString& filePath) { g_instancePath = filePath; }

// An installed store goes before the shared one and is not owned; null brings the shared one back.
void Prefs::installInstance(Prefs* prefs) { g_installed.store(prefs); }

void Prefs::removeLeftovers()
{
    // A write makes "<file>.XXXXXX" beside the file and renames it into
    // place; an end between the two leaves it behind.
    const QFileInfo file(_path);
    const QDir dir = file.absoluteDir();
    const QString prefix = file.fileName() + QLatin1Char('.');
    static const QRegularExpression temporary(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QStringList names = dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // The wildcard lets any six characters through, so the pattern narrows them to letters and
        // digits: prefs.json.aB3xZ9 is removed, prefs.json.my-bak stays.
        if (temporary.match(name.mid(prefix.size())).hasMatch() && QFile::remove(dir.filePath(name)))
            qDebug().noquote() << "[Prefs] removed an unfinished write:" << name;
    }
}

void Prefs::load()
{
    // A write of this file handed over by another store lands first.
    PrefsWriter::shared().waitIdle(_encodedPath);
    // Must follow the wait above, or the temporary file of a write still under way would be taken
    // for a leftover.
    removeLeftovers();
    QFile f(_path);
    if (!f.exists())
        return;
    // Keep a file that cannot be used for inspection and start empty, so that
    // the next write does not replace what it held.
    auto setAside = [this](const char* why) {
        const QString aside = _path + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        // QFile::rename does not replace an existing file, so the target name is freed first.
        QFile::remove(aside);
        if (!QFile::rename(_path, aside))
            qWarning() << "[Prefs] cannot set the preferences file aside";
        qWarning() << "[Prefs] preferences file" << why << "; set aside, starting empty";
    };
    if (!f.open(QIODevice::ReadOnly)) {
        setAside("unreadable");
        return;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        setAside("damaged");
        return;
    }
    const QJsonObject obj = doc.object();
    // A file {"a":1} has no such member and is taken as the values themselves, while {"values":3}
    // has one of the wrong type and counts as damaged.
    const QJsonValue wrapped = obj.value(QStringLiteral("values"));
    if (!wrapped.isUndefined() && !wrapped.isObject()) {
        setAside("damaged");
        return;
    }
    // A plain object of values is accepted as well.
    const QJsonObject values = wrapped.isObject() ? wrapped.toObject() : obj;
    // Members are encoded for writing on the first write, not here.
    _values.reserve(values.size());
    // Inserted directly and not through put, so loading neither marks the store dirty nor emits
    // changed.
    for (auto it = values.begin(); it != values.end(); ++it)
        _values.insert(it.key(), it.value());
}

std::optional<QString> Prefs::getString(const QString& key) const
{
    QReadLocker l(&_lock);
    const auto it = _values.constFind(key);
    if (it == _values.cend() || !it->isString())
        return std::nullopt;
    return it->toString();
}

std::optional<qint64> Prefs::getInt(const QString& key) const
{
    QReadLocker l(&_lock);
    const auto it = _values.constFind(key);
    if (it == _values.cend() || !it->isDouble())
        return std::nullopt;
    const double d = it->toDouble();
    // 5.0 gives 5, but 5.5 counts as no integer. The range check also keeps the cast below within
    // what qint64 can hold.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.007199254740992e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<bool> Prefs::getBool(const QString& key) const
{
    QReadLocker l(&_lock);
    const auto it = _values.constFind(key);
    if (it == _values.cend() || !it->isBool())
        return std::nullopt;
    return it->toBool();
}

std::optional<QStringList> Prefs::getStringList(const QString& key) const
{
    QReadLocker l(&_lock);
    const auto it = _values.constFind(key);
    if (it == _values.cend() || !it->isArray())
        return std::nullopt;
    QStringList out;
    const QJsonArray arr = it->toArray();
    out.reserve(arr.size());
    for (const QJsonValue& v : arr) {
        // One element of another type voids the whole list; no partial list is returned.
        if (!v.isString())
            return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

QString Prefs::stringOr(const QString& key, const QString& fallback) const { return getString(key).value_or(fallback); }
qint64 Prefs::intOr(const QString& key, qint64 fallback) const { return getInt(key).value_or(fallback); }
bool Prefs::boolOr(const QString& key, bool fallback) const { return getBool(key).value_or(fallback); }

bool Prefs::contains(const QString& key) const
{
    QReadLocker l(&_lock);
    return _values.contains(key);
}

QStringList Prefs::keys() const
{
    QReadLocker l(&_lock);
    return _values.keys();
}

void Prefs::put(const QString& key, const QJsonValue& value)
{
    {
        QWriteLocker l(&_lock);
        // Only the first old value in a change is kept, since that is the one to return to.
        // Undefined records a key that did not exist, so putting it back removes the key.
        if (_undo && !_undo->contains(key))
            _undo->insert(key, _values.value(key, QJsonValue(QJsonValue::Undefined)));
        if (value.isUndefined()) {
            if (!_values.remove(key))
                return;
            _encoded.remove(key);
        } else {
            auto it = _values.find(key);
            if (it != _values.end() && *it == value)
                return;
            _values.insert(key, value);
            _encoded.insert(key, encodeEntry(key, value));
        }
        _dirty = true;
    }
    // Both run after the lock is released, because scheduleFlush takes it itself and a slot
    // connected to changed may read the store.
    scheduleFlush();
    emit changed(key);
}

void Prefs::setString(const QString& key, const QString& value) { put(key, QJsonValue(value)); }
// Stored as a double, so whole numbers are exact up to 2^53, the limit getInt checks as well.
void Prefs::setInt(const QString& key, qint64 value) { put(key, QJsonValue(static_cast<double>(value))); }
void Prefs::setBool(const QString& key, bool value) { put(key, QJsonValue(value)); }

void Prefs::setStringList(const QString& key, const QStringList& value)
{
    // An empty list is stored as a missing key, so getStringList later gives nullopt and not an
    // empty list.
    if (value.isEmpty()) {
        put(key, QJsonValue(QJsonValue::Undefined));
        return;
    }
    put(key, QJsonValue(QJsonArray::fromStringList(value)));
}

void Prefs::remove(const QString& key) { put(key, QJsonValue(QJsonValue::Undefined)); }

void Prefs::removeAll(const QStringList& keys)
{
    for (const QString& k : keys)
        remove(k);
}

void Prefs::clear()
{
    QStringList all = keys();
    for (const QString& k : all)
        remove(k);
}

void Prefs::scheduleFlush()
{
    // Without an event loop on this thread (or when asked), write at once.
    QThread* owner = thread();
    const bool loopRunning = QCoreApplication::instance() && owner && owner->eventDispatcher();
    if (!_coalesce || !loopRunning) {
        flush();
        return;
    }
    QWriteLocker l(&_lock);
    // Ten changes in one turn of the event loop queue one handOver, which takes them all; it
    // clears the flag so that the next change queues again.
    if (_flushScheduled)
        return;
    _flushScheduled = true;
    l.unlock();
    QMetaObject::invokeMethod(this, [this] { handOver(); }, Qt::QueuedConnection);
}

bool Prefs::handOver()
{
    QHash<QString, QByteArray> encoded;
    {
        QWriteLocker l(&_lock);
        _flushScheduled = false;
        if (!_dirty)
            return false;
        // put adds and removes keys in both maps, so _encoded holds a subset of the keys and equal
        // sizes mean it is complete. After loading 40 values and changing one, it has 1 entry and
        // the other 39 are encoded here.
        if (_encoded.size() != _values.size()) {
            for (auto it = _values.cbegin(); it != _values.cend(); ++it)
                if (!_encoded.contains(it.key()))
                    _encoded.insert(it.key(), encodeEntry(it.key(), it.value()));
        }
        // Shared, not copied: the next change here copies it if the writer
        // still holds it.
        encoded = _encoded;
        _dirty = false;
        // The file is made and written on the writer thread, from what the
        // write holds alone.
        const qint64 hint = _outcome->bytes.load();
        // Submitted while the lock is held, so that two threads hand over their states in the
        // order they were taken and _handedOver belongs to the newest.
        _handedOver = PrefsWriter::shared().submit(
            _encodedPath, [encoded = std::move(encoded), hint] { return serialize(encoded, hint); },
            [this, outcome = _outcome](bool ok, std::size_t bytes) {
                // (The store waits for its writes before it goes, so `this`
                // is alive while one of them reports.)
                noteWrite(ok);
                if (!ok)
                    return;
                outcome->bytes.store(qMax<qint64>(1, qint64(bytes)));
                outcome->writes.fetch_add(1);
            });
    }
    return true;
}

void Prefs::noteWrite(bool ok)
{
    // exchange returns the previous state, so only a change of state goes on: fail, fail, success
    // signals true once and then false once. The signal is queued to reach the thread of the
    // store, as this runs from the writer's callback.
    if (_outcome->failing.exchange(!ok) == !ok)
        return;
    if (ok)
        qDebug() << "[Prefs] the preferences file can be written again";
    QMetaObject::invokeMethod(this, [this, ok] { emit writesFailingChanged(!ok); }, Qt::QueuedConnection);
}

bool Prefs::applyAndWrite(const std::function<void()>& change)
{
    if (_undo) { // inside another change: that one writes and undoes
        change();
        return true;
    }
    QHash<QString, QJsonValue> before;
    // before lives on this stack frame, so _undo is cleared on every way out, the exception
    // included.
    _undo = &before;
    try {
        change();
    } catch (...) {
        _undo = nullptr;
        throw;
    }
    _undo = nullptr;
    if (flush())
        return true;
    // Goes through put, so each key that really goes back emits changed again and the restored
    // state is scheduled for writing.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        put(it.key(), it.value());
    qWarning().noquote() << "[Prefs] a change was not written and is undone:" << before.keys().join(QLatin1Char(','));
    return false;
}

bool Prefs::flush()
{
    // A write handed over earlier that failed is made again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool submitted = handOver();
        std::uint64_t seq = 0;
        {
            QReadLocker l(&_lock);
            seq = _handedOver;
        }
        // Zero means nothing was ever handed over, so there is nothing to wait for.
        if (seq == 0 || PrefsWriter::shared().wait(_encodedPath, seq))
            return true;
        {
            // handOver cleared the flag before the result was known; setting it again lets the
            // next round, or a later flush, submit the values once more.
            QWriteLocker l(&_lock);
            _dirty = true;
        }
        // A failure of a write submitted in this round is final for this call. If nothing was
        // dirty, the failure belongs to an earlier write, and the second round submits it anew.
        if (submitted)
            break;
    }
    qWarning() << "[Prefs] write failed";
    return false;
}
