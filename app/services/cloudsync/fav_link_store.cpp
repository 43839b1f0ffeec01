#include "services/cloudsync/fav_link_store.h"
#include "utils/quit_flush.h"

#include "services/cloudsync/identity_codec.h"
#include "services/cloudsync/sync_key.h"
#include "services/prefs.h"
#include "utils/ordered_json.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>

#include <utility>

namespace {

// The text form of a stored element.
QString textForm(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    default: {
        QByteArray out;
        orderedjson::appendValue(out, v);
        return QString::fromUtf8(out);
    }
    }
}

orderedjson::ReadResult readKey(const Prefs& prefs, const QString& key)
{
    const std::optional<QString> text = prefs.getString(key);
    if (!text || text->isEmpty())
        return {};
    return orderedjson::readObject(text->toUtf8());
}

using IdentRows = QList<std::pair<QString, FavIdent>>;

QByteArray identText(const IdentRows& rows)
{
    orderedjson::Members m;
    m.reserve(rows.size());
    for (const auto& [k, f] : rows)
        m.append({k, f.toTuple()});
    return m.isEmpty() ? QByteArray() : orderedjson::writeObject(m);
}

bool sameMeta(const FavRef& a, const FavRef& b)
{
    return a.name == b.name && a.kind == b.kind && a.logo == b.logo && a.token == b.token;
}

} // namespace

FavLinkStore::FavLinkStore(Prefs& prefs, int identSaveDelayMs, QObject* parent)
    : QObject(parent), _prefs(prefs)
{
    _identTimer.setSingleShot(true);
    _identTimer.setInterval(identSaveDelayMs);
    connect(&_identTimer, &QTimer::timeout, this, &FavLinkStore::saveIdentInBackground);
    // Pending saves go into the preferences before those are written out.
    _quitStep = QuitFlush::add(QuitStage::stores, QStringLiteral("favourite links"), [this] { flush(); });
}

FavLinkStore::~FavLinkStore()
{
    QuitFlush::remove(_quitStep);
    // Saves still waiting for their turn are written now.
    if (_linksScheduled)
        saveLinks();
    if (_metaScheduled)
        saveMeta();
    if (_localScheduled)
        saveLocal();
    _identTimer.stop();
    saveIdent();
}

std::unique_ptr<FavLinkStore> FavLinkStore::load(Prefs& prefs) { return std::make_unique<FavLinkStore>(prefs); }

// ---- loading

void FavLinkStore::loadLinks()
{
    if (_linksLoaded)
        return;
    _linksLoaded = true;
    for (const auto& [k, v] : readKey(_prefs, kLinksKey).members)
        if (v.isString())
            _links.insertNewest(k, v.toString());
    while (_links.size() > kMaxLinks)
        _links.removeOldest();
}

void FavLinkStore::loadMeta()
{
    if (_metaLoaded)
        return;
    _metaLoaded = true;
    for (const auto& [k, v] : readKey(_prefs, kMetaKey).members) {
        if (!v.isArray())
            continue;
        const QJsonArray a = v.toArray();
        if (a.size() < 2)
            continue;
        FavRef r;
        r.url = k;
        r.kind = textForm(a.at(0));
        r.name = textForm(a.at(1));
        if (a.size() > 2 && !a.at(2).isNull())
            r.logo = textForm(a.at(2));
        if (a.size() > 3 && a.at(3).isString() && IdentityCodec::isToken(a.at(3).toString()))
            r.token = a.at(3).toString();
        _meta.insertNewest(k, r);
    }
    while (_meta.size() > kMaxMeta)
        _meta.removeOldest();
}

void FavLinkStore::loadIdent()
{
    if (_identLoaded)
        return;
    _identLoaded = true;
    for (const auto& [k, v] : readKey(_prefs, kIdentKey).members)
        if (!k.isEmpty())
            if (const auto f = FavIdent::fromTuple(v))
                _ident.insertNewest(k, *f);
    while (_ident.size() > kMaxIdent)
        _ident.removeOldest();
    LinkedMap<std::optional<FavIdent>> pending;
    std::swap(pending, _pending);
    for (const auto& [url, change] : pending) {
        if (change)
            applyIdent(url, *change);
        else
            _ident.remove(url);
    }
}

void FavLinkStore::loadLocal()
{
    if (_localLoaded)
        return;
    _localLoaded = true;
    const std::optional<QString> text = _prefs.getString(kLocalKey);
    if (!text || text->isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return;
    for (const QJsonValue& v : doc.array())
        if (v.isString())
            _local.insertNewest(v.toString(), true);
    while (_local.size() > kMaxLocal)
        _local.removeOldest();
}

// ---- saving

void FavLinkStore::writeKey(const QString& key, const QByteArray& text)
{
    if (text.isEmpty())
        _prefs.remove(key);
    else
        _prefs.setString(key, QString::fromUtf8(text));
}

void FavLinkStore::scheduleSave(bool& scheduled, void (FavLinkStore::*save)())
{
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, this, [this, &scheduled, save] {
        scheduled = false;
        (this->*save)();
    });
}

void FavLinkStore::saveLinks()
{
    orderedjson::Members m;
    for (const auto& [k, v] : _links)
        m.append({k, v});
    writeKey(kLinksKey, m.isEmpty() ? QByteArray() : orderedjson::writeObject(m));
}

void FavLinkStore::saveMeta()
{
    orderedjson::Members m;
    for (const auto& [k, r] : _meta) {
        QJsonArray a{r.kind, r.name, r.logo ? QJsonValue(*r.logo) : QJsonValue(QJsonValue::Null)};
        if (r.token)
            a.append(*r.token);
        m.append({k, a});
    }
    writeKey(kMetaKey, m.isEmpty() ? QByteArray() : orderedjson::writeObject(m));
}

void FavLinkStore::saveLocal()
{
    QJsonArray a;
    for (const auto& e : _local)
        a.append(e.first);
    writeKey(kLocalKey, a.isEmpty() ? QByteArray() : QJsonDocument(a).toJson(QJsonDocument::Compact));
}

void FavLinkStore::requestIdentSave()
{
    _identDirty = true;
    if (!_identTimer.isActive())
        _identTimer.start();
}

void FavLinkStore::saveIdent()
{
    if (!_identDirty && !_identEncoding)
        return;
    _identDirty = false;
    _identEncoding = false;
    ++_identSave; // a text still on a worker is older than this
    loadIdent();
    IdentRows rows;
    rows.reserve(_ident.size());
    for (const auto& e : _ident)
        rows.append(e);
    writeKey(kIdentKey, identText(rows));
}

void FavLinkStore::saveIdentInBackground()
{
    if (!_identDirty)
        return;
    _identDirty = false;
    _identEncoding = true;
    const quint64 save = ++_identSave;
    loadIdent();
    IdentRows rows;
    rows.reserve(_ident.size());
    for (const auto& e : _ident)
        rows.append(e);
    // The watcher goes with the store, and with it what the worker returns.
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, save] {
        const QByteArray text = watcher->result();
        watcher->deleteLater();
        if (save != _identSave)
            return;
        _identEncoding = false;
        writeKey(kIdentKey, text);
    });
    watcher->setFuture(QtConcurrent::run([rows = std::move(rows)] { return identText(rows); }));
}

void FavLinkStore::flushIdent()
{
    _identTimer.stop();
    saveIdent();
}

void FavLinkStore::flush()
{
    if (_linksScheduled) {
        _linksScheduled = false;
        saveLinks();
    }
    if (_metaScheduled) {
        _metaScheduled = false;
        saveMeta();
    }
    if (_localScheduled) {
        _localScheduled = false;
        saveLocal();
    }
    flushIdent();
}

// ---- reading

std::optional<QString> FavLinkStore::linkOf(const QString& favUrl)
{
    loadLinks();
    const QString* v = _links.find(favUrl);
    return v ? std::optional<QString>(*v) : std::nullopt;
}

std::optional<FavRef> FavLinkStore::metaOf(const QString& url)
{
    loadMeta();
    const FavRef* v = _meta.find(url);
    return v ? std::optional<FavRef>(*v) : std::nullopt;
}

std::optional<FavIdent> FavLinkStore::identOf(const QString& url)
{
    if (const auto* p = _pending.find(url))
        return *p;
    loadIdent();
    const FavIdent* v = _ident.find(url);
    return v ? std::optional<FavIdent>(*v) : std::nullopt;
}

std::optional<FavIdent> FavLinkStore::identOfIfLoaded(const QString& url) const
{
    if (const auto* p = _pending.find(url))
        return *p;
    if (!_identLoaded)
        return std::nullopt;
    const FavIdent* v = _ident.find(url);
    return v ? std::optional<FavIdent>(*v) : std::nullopt;
}

std::optional<FavRef> FavLinkStore::refOf(const QString& url)
{
    std::optional<FavIdent> i = identOf(url);
    const std::optional<FavRef> m = metaOf(url);
    if (!i && !m)
        return std::nullopt;
    if (!i)
        return FavIdent::withIdentity(*m);
    if (m)
        i = FavIdent::mergeWire(*i, *m);
    FavRef r = i->toRef(url);
    if (m && m->token)
        r.token = m->token;
    return r;
}

bool FavLinkStore::isLocal(const QString& url)
{
    loadLocal();
    return _local.contains(url);
}

QSet<QString> FavLinkStore::foreignsOf(const QString& localUrl)
{
    loadLinks();
    loadMeta();
    QSet<QString> out;
    for (const auto& [fav, local] : _links)
        if (local == localUrl)
            out.insert(fav);
    const QString sig = SyncKey::signature(localUrl);
    for (const auto& e : _meta)
        if (e.first != localUrl && SyncKey::signature(e.first) == sig)
            out.insert(e.first);
    return out;
}

QHash<QString, QSet<QString>> FavLinkStore::foreignsOfAll(const QSet<QString>& localUrls)
{
    QHash<QString, QSet<QString>> out;
    for (const QString& l : localUrls)
        out.insert(l, {});
    if (localUrls.isEmpty())
        return out;
    loadLinks();
    loadMeta();
    for (const auto& [fav, local] : _links)
        if (localUrls.contains(local))
            out[local].insert(fav);
    QHash<QString, QStringList> groups;
    for (const QString& l : localUrls)
        groups[SyncKey::signature(l)].append(l);
    for (const auto& e : _meta) {
        const auto it = groups.constFind(SyncKey::signature(e.first));
        if (it == groups.constEnd())
            continue;
        for (const QString& l : *it)
            if (l != e.first)
                out[l].insert(e.first);
    }
    return out;
}

// ---- writing

bool FavLinkStore::copyMeta(const FavRef& src, const QString& localUrl)
{
    if (const FavRef* have = _meta.find(localUrl); have && sameMeta(*have, src))
        return false;
    FavRef r;
    r.url = localUrl;
    r.kind = src.kind;
    r.name = src.name;
    r.logo = src.logo;
    r.token = src.token;
    _meta.insertNewest(localUrl, r);
    return true;
}

void FavLinkStore::link(const QString& favUrl, const QString& localUrl)
{
    if (favUrl.isEmpty() || localUrl.isEmpty() || favUrl == localUrl)
        return;
    loadLinks();
    if (const QString* have = _links.find(favUrl); have && *have == localUrl)
        return;
    loadMeta();
    _links.insertNewest(favUrl, localUrl);
    if (const FavRef* m = _meta.find(favUrl)) {
        copyMeta(FavRef(*m), localUrl);
        scheduleSave(_metaScheduled, &FavLinkStore::saveMeta);
    }
    while (_links.size() > kMaxLinks)
        _links.removeOldest();
    scheduleSave(_linksScheduled, &FavLinkStore::saveLinks);
}

void FavLinkStore::unlink(const QString& favUrl)
{
    loadLinks();
    if (_links.remove(favUrl))
        scheduleSave(_linksScheduled, &FavLinkStore::saveLinks);
}

void FavLinkStore::repoint(const QString& oldLocal, const QString& newLocal)
{
    if (oldLocal == newLocal || oldLocal.isEmpty() || newLocal.isEmpty())
        return;
    loadLinks();
    bool changed = false;
    for (auto& e : _links)
        if (e.second == oldLocal) {
            e.second = newLocal;
            changed = true;
        }
    if (changed)
        scheduleSave(_linksScheduled, &FavLinkStore::saveLinks);
}

void FavLinkStore::noteAll(const QList<FavRef>& refs)
{
    loadMeta();
    loadLinks();
    const QStringList before = _meta.keys();
    bool changed = false;
    for (const FavRef& ref : refs) {
        if (ref.url.isEmpty())
            continue;
        const FavRef* have = _meta.find(ref.url);
        if (!have || !sameMeta(*have, ref))
            changed = true;
        _meta.insertNewest(ref.url, ref);
        if (const QString* local = _links.find(ref.url); local && copyMeta(ref, *local))
            changed = true;
    }
    while (_meta.size() > kMaxMeta) {
        _meta.removeOldest();
        changed = true;
    }
    if (!changed && _meta.keys() == before)
        return;
    scheduleSave(_metaScheduled, &FavLinkStore::saveMeta);
}

void FavLinkStore::applyIdent(const QString& url, const FavIdent& identity)
{
    const std::optional<FavIdent> existing = _ident.take(url);
    _ident.insertNewest(url, existing ? existing->updatedWith(identity) : identity);
    if (_ident.size() > kMaxIdent)
        evictIdent();
}

void FavLinkStore::evictIdent()
{
    std::optional<QSet<QString>> keep;
    if (_keepSet) {
        try {
            keep = _keepSet();
        } catch (...) {
            keep.reset();
        }
    }
    if (keep) {
        QStringList drop;
        qsizetype size = _ident.size();
        for (const auto& e : _ident) {
            if (size <= kMaxIdent)
                break;
            if (!keep->contains(e.first)) {
                drop.append(e.first);
                --size;
            }
        }
        for (const QString& k : std::as_const(drop))
            _ident.remove(k);
    }
    while (_ident.size() > kMaxIdent)
        _ident.removeOldest();
}

void FavLinkStore::noteIdent(const QString& url, const FavIdent& identity)
{
    if (url.isEmpty())
        return;
    if (_identLoaded)
        applyIdent(url, identity);
    else
        _pending.insertNewest(url, identity);
    requestIdentSave();
}

void FavLinkStore::dropIdent(const QString& url)
{
    if (url.isEmpty())
        return;
    if (_identLoaded) {
        if (!_ident.remove(url))
            return;
    } else {
        _pending.insertNewest(url, std::nullopt);
    }
    requestIdentSave();
}

void FavLinkStore::moveIdent(const QString& oldUrl, const QString& newUrl, const Channel& channel,
                             const std::optional<FavRef>& ref)
{
    if (oldUrl.isEmpty() || newUrl.isEmpty() || oldUrl == newUrl)
        return;
    loadIdent();
    std::optional<FavIdent> moved = _ident.take(oldUrl);
    if (!moved && ref)
        moved = FavIdent::fromRef(*ref);
    if (std::optional<FavIdent> existing = _ident.take(newUrl))
        moved = moved ? existing->fillGapsFrom(*moved) : *existing;
    if (moved)
        moved = moved->fillFromRow(channel);
    else
        moved = FavIdent::fromChannel(channel, std::nullopt, 0);
    if (!moved)
        return;
    _ident.insertNewest(newUrl, moved->withFlags());
    if (_ident.size() > kMaxIdent)
        evictIdent();
    requestIdentSave();
}

int FavLinkStore::pruneIdent(const QSet<QString>& keep)
{
    loadIdent();
    QStringList drop;
    for (const auto& e : _ident)
        if (!keep.contains(e.first))
            drop.append(e.first);
    for (const QString& k : std::as_const(drop))
        _ident.remove(k);
    if (!drop.isEmpty())
        requestIdentSave();
    return int(drop.size());
}

int FavLinkStore::noteIdentFrom(const QList<Channel>& channels, const QSet<QString>& favUrls)
{
    loadIdent();
    int noted = 0;
    for (const Channel& ch : channels) {
        if (noted >= kMaxNotedFromRows)
            break;
        if (!favUrls.contains(ch.streamUrl) || _ident.contains(ch.streamUrl))
            continue;
        if (const auto f = FavIdent::fromChannel(ch, std::nullopt, FavIdent::notedFromRow)) {
            applyIdent(ch.streamUrl, *f);
            ++noted;
        }
    }
    if (noted > 0)
        requestIdentSave();
    return noted;
}

bool FavLinkStore::enrichIdent(const QString& url, const FavExtras& extras)
{
    loadIdent();
    const FavIdent* have = _ident.find(url);
    if (!have)
        return false;
    const std::optional<int> year = FavIdent::cleanYear(extras.year);
    const QString tmdb = FavIdent::cleanTmdb(extras.tmdb);
    const bool needYear = !have->year && year;
    const bool needTmdb = have->tmdb.isEmpty() && !tmdb.isEmpty();
    if (!needYear && !needTmdb)
        return false;
    FavIdent patch;
    patch.kind = have->kind;
    if (needYear)
        patch.year = year;
    if (needTmdb)
        patch.tmdb = tmdb;
    _ident.replace(url, have->updatedWith(patch));
    requestIdentSave();
    return true;
}

void FavLinkStore::markLocal(const QString& url)
{
    if (url.isEmpty())
        return;
    loadLocal();
    if (_local.contains(url))
        return;
    _local.insertNewest(url, true);
    while (_local.size() > kMaxLocal)
        _local.removeOldest();
    scheduleSave(_localScheduled, &FavLinkStore::saveLocal);
}

void FavLinkStore::unmarkLocal(const QString& url)
{
    loadLocal();
    if (_local.remove(url))
        scheduleSave(_localScheduled, &FavLinkStore::saveLocal);
}

void FavLinkStore::clear()
{
    _links.clear();
    _meta.clear();
    _linksLoaded = true;
    _metaLoaded = true;
    _prefs.removeAll({kLinksKey, kMetaKey});
}
