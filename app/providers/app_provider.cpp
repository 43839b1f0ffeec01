#include "providers/app_provider.h"
#include "providers/live_list_restoring.h"

#include "services/branding_service.h"
#include "services/cache_service.h"
#include "services/catalog_section_loader.h"
#include "services/user_error_map.h"
#include "services/device_performance.h"
#include "services/mac_service.h"
#include "services/playlist_service.h"
#include "services/playlists_refresh_scheduler.h"
#include "services/prefs.h"
#include "services/storage_notices.h"
#include "services/storage_service.h"
#include "services/stream_host_prewarm.h"
#include "utils/startup_span.h"
#include "utils/app_lifecycle.h"
#include "utils/clock.h"

#include <QDateTime>
#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <QRegularExpression>
#include <QSysInfo>

#include <exception>
#include <stdexcept>

namespace {
constexpr const char* kLocaleKey = "app_locale";

// Puts a managed playlist's source and login in place of the record's. A
// provider login whose panel address is only in `url` keeps it as its panel
// address (as the probe and the stored entry read it).
void applyEntrySource(AuthStatus& r, const PlaylistEntry& e)
{
    r.playlistType = playlistTypeName(e.type);
    r.playlistUrl = e.url;
    if (e.type == PlaylistType::xtream) {
        r.xtreamUrl = (e.xtreamUrl && !e.xtreamUrl->trimmed().isEmpty()) ? *e.xtreamUrl : e.url;
        r.xtreamUsername = e.username;
        r.xtreamPassword = e.password;
    } else {
        r.xtreamUrl.reset();
        r.xtreamUsername.reset();
        r.xtreamPassword.reset();
    }
}

} // namespace

const QStringList& AppProvider::supportedLanguages()
{
    static const QStringList codes = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ar"), QStringLiteral("fr"),
                                      QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("sv"), QStringLiteral("da"),
                                      QStringLiteral("nb"), QStringLiteral("fi")};
    return codes;
}

AppProvider::AppProvider(AppProviderDeps deps, QObject* parent)
    : QObject(parent),
      _deps(std::move(deps)),
      _prefs(_deps.prefs ? _deps.prefs : &Prefs::instance()),
      _storage(_deps.storage ? _deps.storage : &StorageService::instance()),
      _mac(_deps.mac ? _deps.mac : &MacService::instance()),
      _branding(_deps.branding ? _deps.branding : &BrandingService::instance()),
      _playlists(_deps.playlists ? _deps.playlists : &PlaylistService::instance()),
      _loader(_deps.loader ? _deps.loader : &CatalogSectionLoader::instance()),
      _repo(_deps.repo),
      _strings(AppLocalizations::forLanguageCode(QStringLiteral("en"))),
      _switch(this)
{
    connect(_loader, &CatalogSectionLoader::changed, this, &AppProvider::onLoaderChanged);
    connect(_loader, &CatalogSectionLoader::catalogChanged, this, &AppProvider::adoptCatalog);
    connect(&_switch, &PlaylistSwitchService::progressChanged, this, [this]() { _notify(QStringLiteral("switch")); });
    connect(&_switch, &PlaylistSwitchService::runningChanged, this, [this]() { _notify(QStringLiteral("switch")); });
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState s) { onLifecycle(static_cast<int>(s)); });
    _lifecycle = AppLifecycle::instance().state();
    registerOwnClearSteps();
    _favorites = std::make_unique<AppFavorites>(*this);
    _refreshScheduler = std::make_unique<PlaylistsRefreshScheduler>(
        [this]() { return refreshPlaylists(); }, [this]() { return _plCanRun(); },
        [this]() { return qMax(_repo ? _repo->checkedAtMs() : 0, _lastRecordAttemptMs.value_or(0)); });
}

AppProvider::~AppProvider()
{
    if (_refreshScheduler)
        _refreshScheduler->cancel();
    _favorites.reset();
}

void AppProvider::onLifecycle(int state)
{
    const auto next = static_cast<AppLifecycleState>(state);
    const AppLifecycleState previous = _lifecycle;
    _lifecycle = next;
    if (next != AppLifecycleState::resumed || !_initialised)
        return;
    // Only a return from hidden or minimised is a resume: a window that
    // merely lost focus to another one (inactive) comes back without one.
    if (previous == AppLifecycleState::resumed || previous == AppLifecycleState::inactive)
        return;
    if (_repo && _repo->count() >= 2)
        _refreshScheduler->scheduleResume();
    if (!_syncRunning)
        QCoro::connect(startupSync(), this, []() {});
}

QCoro::Task<void> AppProvider::refreshPlaylists()
{
    if (!_deviceId)
        co_return;
    const AuthStatus r = co_await fetchDeviceRecordShared(*_deviceId);
    if (!r.isUnknown())
        _onFreshAuth(r);
}

void AppProvider::_notify(const QString& tag)
{
    emit changed(tag);
}

// ---------------------------------------------------------------- state

bool AppProvider::deviceRecordPending() const
{
    if (_record && _record->hasPlaylist())
        return false;
    return _syncRunning || !_firstFetchDone;
}

ProviderLinkState AppProvider::providerState() const
{
    if (_record && _record->hasPlaylist())
        return ProviderLinkState::ready;
    if (_syncRunning)
        return ProviderLinkState::restoring;
    if (_firstFetchDone && _record && !_record->isUnknown())
        return ProviderLinkState::invalid;
    return ProviderLinkState::restoring;
}

std::optional<XtreamCredentials> AppProvider::_looseCreds() const
{
    if (!_record)
        return std::nullopt;
    const AuthStatus& r = *_record;
    XtreamCredentials c;
    if (r.xtreamUrl && !r.xtreamUrl->trimmed().isEmpty()) {
        c.baseUrl = r.xtreamUrl->trimmed();
        c.username = r.xtreamUsername.value_or(QString());
        c.password = r.xtreamPassword.value_or(QString());
    } else {
        if (!r.playlistUrl)
            return std::nullopt;
        const QUrl url(r.playlistUrl->trimmed());
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
            return std::nullopt;
        c.baseUrl = url.scheme() + QStringLiteral("://") + url.host();
        if (url.port() > 0 && url.port() != 80 && url.port() != 443)
            c.baseUrl += QLatin1Char(':') + QString::number(url.port());
        const QUrlQuery q(url);
        c.username = q.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
        c.password = q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    }
    if (c.baseUrl.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<XtreamCredentials> AppProvider::creds() const
{
    auto c = _looseCreds();
    if (!c || c->username.isEmpty() || c->password.isEmpty())
        return std::nullopt;
    return c;
}

QCoro::Task<std::optional<QJsonObject>> AppProvider::getSeriesInfo(QString seriesId)
{
    const auto c = _looseCreds();
    if (!c)
        co_return std::nullopt;
    try {
        auto asking = XtreamClient::getSeriesInfo(c->baseUrl, c->username, c->password, seriesId, _deps.http);
        std::optional<QJsonObject> reply = co_await asking;
        co_return reply;
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<QString> AppProvider::streamHostNameOf(const std::optional<AuthStatus>& record)
{
    if (!record)
        return std::nullopt;
    QString text = record->xtreamUrl.value_or(QString()).trimmed();
    if (text.isEmpty())
        text = record->playlistUrl.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

int AppProvider::liveCount() const { return _loader->liveCount(); }
int AppProvider::moviesCount() const { return _loader->moviesCount(); }
int AppProvider::seriesCount() const { return _loader->seriesCount(); }

bool AppProvider::plCanRun(bool initialised, bool identityKnown, bool syncRunning, bool switching,
                           std::optional<bool> lifecycleResumed)
{
    return initialised && identityKnown && !syncRunning && !switching && lifecycleResumed.value_or(true);
}

bool AppProvider::_plCanRun() const
{
    return plCanRun(_initialised, _deviceId.has_value(), _syncRunning, _switch.running(),
                    AppLifecycle::instance().state() == AppLifecycleState::resumed);
}

AuthStatus AppProvider::withActiveSource(AuthStatus record) const
{
    if (!_repo || record.isUnknown())
        return record;
    if (auto active = _repo->activeId()) {
        if (auto e = _repo->byId(*active))
            applyEntrySource(record, *e);
    }
    return record;
}

bool AppProvider::hasCatalog() const
{
    return _playlistData && !_playlistData->isEmpty();
}

namespace {
int loadStateOf(const CatalogSectionLoader& loader, CatalogSection s)
{
    const SectionStatus st = loader.statusOf(s);
    return st.loading ? 1 : (st.hasData ? 2 : 0);
}
} // namespace

bool AppProvider::sectionLoading() const { return _loader->runningSection().has_value(); }
int AppProvider::sectionsRevision() const { return _loader->revision(); }
int AppProvider::liveLoadState() const { return loadStateOf(*_loader, CatalogSection::live); }
int AppProvider::moviesLoadState() const { return loadStateOf(*_loader, CatalogSection::movies); }
int AppProvider::seriesLoadState() const { return loadStateOf(*_loader, CatalogSection::series); }

void AppProvider::onLoaderChanged()
{
    _notify(QStringLiteral("sections"));
}

void AppProvider::adoptCatalog()
{
    PlaylistDataPtr c = _loader->catalog();
    if (c && c->isEmpty())
        c = nullptr;
    if (c == _playlistData)
        return;
    _playlistData = c;
    precacheLogos(c);
    _notify(QStringLiteral("loading"));
}

void AppProvider::precacheLogos(PlaylistDataPtr catalogue)
{
    if (!_deps.scheduleLogoPrecache)
        return;
    if (!catalogue)
        catalogue = std::make_shared<const PlaylistData>();
    try {
        QCoro::connect(
            [](QCoro::Task<void> run) -> QCoro::Task<void> {
                try {
                    co_await run;
                } catch (...) {
                }
            }(_deps.scheduleLogoPrecache(std::move(catalogue))),
            this, [] {});
    } catch (const std::exception& e) {
        qDebug().noquote() << "Logo precache schedule threw: " + QString::fromUtf8(e.what());
    }
}

// ---------------------------------------------------------------- locale

QString AppProvider::canonicalLanguage(const QString& code)
{
    QString c = code.trimmed().toLower();
    const qsizetype cut = c.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    if (cut >= 0)
        c = c.left(cut);
    if (c == QLatin1String("no"))
        return QStringLiteral("nb");
    if (c == QLatin1String("iw"))
        return QStringLiteral("he");
    if (c == QLatin1String("in"))
        return QStringLiteral("id");
    if (c == QLatin1String("ji"))
        return QStringLiteral("yi");
    return c;
}

QString AppProvider::chooseLanguage(const std::optional<QString>& saved, const QString& host)
{
    if (saved && !saved->trimmed().isEmpty()) {
        const QString c = canonicalLanguage(*saved);
        if (supportedLanguages().contains(c))
            return c;
    }
    const QString h = canonicalLanguage(host);
    if (supportedLanguages().contains(h))
        return h;
    return QStringLiteral("en");
}

void AppProvider::loadSavedLocale()
{
    const QString host = _deps.hostLanguage ? _deps.hostLanguage() : QLocale::system().name();
    _languageCode = chooseLanguage(_prefs->getString(QString::fromLatin1(kLocaleKey)), host);
    _strings = AppLocalizations::forLanguageCode(_languageCode);
}

void AppProvider::setLocale(const QString& code)
{
    const QString c = canonicalLanguage(code);
    if (c.isEmpty())
        return;
    // A language the next start would not have is not switched to.
    if (!storage_notices::saveUserChange(*_prefs, [&] { _prefs->setString(QString::fromLatin1(kLocaleKey), c); }))
        return;
    _languageCode = c;
    _strings = AppLocalizations::forLanguageCode(c);
    _notify(QStringLiteral("locale"));
}

// ---------------------------------------------------------------- init

void AppProvider::readCachedRecord()
{
    if (_deps.cachedRecordPath.isEmpty())
        return;
    QFile f(_deps.cachedRecordPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) {
        f.close();
        QFile::remove(_deps.cachedRecordPath);
        return;
    }
    const QJsonObject o = doc.object();
    AuthStatus r = AuthStatus::fromJson(o.value(QStringLiteral("record")).toObject());
    if (r.isUnknown())
        return;
    _record = withActiveSource(r);
    const QJsonValue at = o.value(QStringLiteral("fetched_at_ms"));
    if (at.isDouble())
        _recordFetchedAtMs = static_cast<qint64>(at.toDouble());
}

void AppProvider::writeCachedRecord(const AuthStatus& record) const
{
    if (_deps.cachedRecordPath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(_deps.cachedRecordPath).absolutePath());
    QSaveFile f(_deps.cachedRecordPath);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // The record carries the provider login: only the user may read it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QJsonObject o{{QStringLiteral("record"), record.toJson()},
                        {QStringLiteral("fetched_at_ms"), static_cast<double>(Clock::instance().nowMs())}};
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!f.commit())
        qWarning().noquote() << "[AppProvider] device record not stored";
}

QCoro::Task<void> AppProvider::init()
{
    if (_initialised)
        co_return;
    _prefsReady = true;
    {
        StartupSpan span(QStringLiteral("init.favorites"));
        auto favorites = loadFavorites();
        co_await favorites;
    }
    StartupSpan playlists(QStringLiteral("init.playlists"));
    if (_deps.installCheck)
        _deps.installCheck();
    if (_repo) {
        _repo->restore(_prefs);
        _storage->setScope(_repo->scopeSuffixFor(_repo->activeId()));
    }
    {
        QPointer<AppProvider> owner(this);
        _storage->setOwnerScopeResolver([owner](const QString& url, bool byHost) -> std::optional<QString> {
            return owner ? owner->_ownerScopeOf(url, byHost) : std::nullopt;
        });
    }
    playlists.end();
    StartupSpan record(QStringLiteral("init.record"));
    loadSavedLocale();
    readCachedRecord();
    _favorites->_onAccountMaybeChanged();
    if (_record)
        _playlists->attach(_record);
    // The host of the playlist in use is looked up shortly after start.
    QPointer<AppProvider> self(this);
    StreamHostPrewarm::setPlaylistUrlProvider([self]() -> std::optional<QString> {
        return self ? streamHostNameOf(self->_record) : std::nullopt;
    });
    StreamHostPrewarm::scheduleAfterStartup();
    record.end();
    // The catalogue stored by the last run.
    try {
        {
            StartupSpan span(QStringLiteral("init.prepare_catalog"));
            if (_deps.prepareStoredCatalog)
                co_await _deps.prepareStoredCatalog();
        }
        {
            StartupSpan span(QStringLiteral("init.section_statuses"));
            co_await _loader->refreshStatuses(false);
        }
        if (_deps.readStoredCatalog) {
            StartupSpan span(QStringLiteral("init.read_catalog"));
            PlaylistDataPtr stored = co_await _deps.readStoredCatalog();
            if (stored && !stored->isEmpty())
                _loader->setCatalog(stored);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] stored catalogue not read:" << e.what();
    }
    StartupSpan adopt(QStringLiteral("init.adopt_catalog"));
    adoptCatalog();
    onLoaderChanged();
    adopt.end();
    if (hasCatalog())
        qDebug().noquote() << "[AppProvider] catalogue restored: live" << _playlistData->liveCount() << "movies"
                           << _loader->moviesCount() << "series" << _loader->seriesCount() << "radios"
                           << _playlistData->radioCount();
    if (auto m = _branding->sellerMapForUi())
        _sellerMap = *m;
    if (_deps.attachCloudSync) {
        StartupSpan span(QStringLiteral("init.cloud_sync"));
        try {
            _deps.attachCloudSync(_cloudHost());
        } catch (const std::exception& e) {
            qWarning().noquote() << "[AppProvider] cloud sync not attached:" << e.what();
        } catch (...) {
            qWarning() << "[AppProvider] cloud sync not attached";
        }
    }
    _initialised = true;
    _notify(QStringLiteral("init"));
}

// ---------------------------------------------------------------- device record

QCoro::Task<AuthStatus> AppProvider::doFetchRecord(QString mac)
{
    _lastRecordAttemptMs = Clock::instance().nowMs();
    if (!_deps.fetchDeviceRecord)
        co_return AuthStatus::failure(QStringLiteral("No backend"));
    AuthStatus r = co_await _deps.fetchDeviceRecord(mac);
    co_return r;
}

QCoro::Task<AuthStatus> AppProvider::fetchDeviceRecordShared(QString mac)
{
    auto maker = [this, mac]() { return doFetchRecord(mac); };
    AuthStatus r = co_await _recordFlight.join(maker);
    co_return r;
}

void AppProvider::_onFreshAuth(const AuthStatus& record)
{
    if (_deps.adoptSyncGroup) {
        try {
            _deps.adoptSyncGroup(record.syncGroupId);
        } catch (...) {
        }
    }
    _record = record;
    _recordFetchedAtMs = Clock::instance().nowMs();
    writeCachedRecord(record);
    if (_repo) {
        std::optional<QString> fallback;
        const PlaylistsApplied change = _repo->apply(record.playlists, &fallback);
        // The record stands for the playlist in use, not the backend's default.
        _record = withActiveSource(record);
        if (_deps.dropSetAsideUnless && record.playlists)
            QCoro::connect(_deps.dropSetAsideUnless(_repo->identityKeys()), this, [](bool) {});
        if ((change == PlaylistsApplied::activeEdited || change == PlaylistsApplied::activeRemoved) && hasCatalog())
            _repo->setCatalogStale(true);
        if (change == PlaylistsApplied::activeEdited) {
            if (auto active = _repo->activeId()) {
                if (auto e = _repo->byId(*active))
                    _repo->raiseChangedNotice(e->name.trimmed().isEmpty() ? _strings.playlistDefault() : e->name.trimmed());
            }
        }
        if (change == PlaylistsApplied::activeRemoved && fallback)
            QCoro::connect(switchPlaylist(*fallback), this, [](PlaylistSwitchResult) {});
    }
    // The account is the playlist in use, settled above, never the backend's
    // default source.
    _favorites->_onAccountMaybeChanged();
    _notify(QStringLiteral("auth"));
}

QJsonObject AppProvider::deviceReport(const QString& mac) const
{
    QJsonObject o{{QStringLiteral("mac"), mac}, {QStringLiteral("app_version"), _deps.appVersion}};
    DevicePerformance& perf = DevicePerformance::instance();
    o.insert(QStringLiteral("tier"), perf.tierIndex());
    o.insert(QStringLiteral("is_tv"), perf.isTv());
    o.insert(QStringLiteral("emulator"), perf.emulator());
    o.insert(QStringLiteral("os"), QSysInfo::productType());
    o.insert(QStringLiteral("os_version"), QSysInfo::productVersion());
    return o;
}

QCoro::Task<void> AppProvider::startupSync()
{
    auto maker = [this]() -> QCoro::Task<bool> { return [](AppProvider* self) -> QCoro::Task<bool> {
                                                     co_await self->runStartupSync();
                                                     co_return true;
                                                 }(this); };
    co_await _syncFlight.join(maker);
}

QCoro::Task<void> AppProvider::runStartupSync()
{
    _syncRunning = true;
    _notify(QStringLiteral("auth"));
    try {
        QString mac;
        try {
            mac = co_await _mac->getMacAddress();
        } catch (...) {
            mac.clear();
        }
        if (mac.isEmpty()) {
            if (!hasCatalog()) {
                _errorText = _strings.failedGetMac();
                _errorKind.reset();
            }
            throw std::runtime_error("device identity unavailable");
        }
        if (_deviceId != mac) {
            _deviceId = mac;
            _notify(QStringLiteral("auth"));
        }

        const qint64 now = Clock::instance().nowMs();
        const bool due = !_record || _record->isUnknown() || !_record->hasPlaylist() || !_recordFetchedAtMs
            || now - *_recordFetchedAtMs > kRecordMaxAgeMs;
        if (due) {
            const AuthStatus fetched = co_await fetchDeviceRecordShared(mac);
            if (!fetched.isUnknown())
                _onFreshAuth(fetched);
            else if (!_record || _record->isUnknown())
                _record = fetched; // nothing better known: keep the failure
            else
                qDebug().noquote() << "[AppProvider] device record not fetched, using the stored one";
        } else {
            // A recent stored record: the list is checked again a little later.
            _refreshScheduler->scheduleStart();
        }
        _firstFetchDone = true;
        _notify(QStringLiteral("auth"));

        // The seller's branding and the one-time device report go on in the
        // background: a slow backend never holds the catalogue up.
        const QString reseller = _record ? _record->resellerId.value_or(QString()) : QString();
        QCoro::connect(refreshBrandingAndReport(mac, reseller), this, []() {});

        if (_record && _record->hasPlaylist()) {
            if (_playlists->attachedRecord() != _record)
                _playlists->attach(_record);
            if (_switch.running())
                qDebug().noquote() << "[AppProvider] a playlist switch loads the catalogue";
            else if (_deps.catalogCleared && _deps.catalogCleared())
                qDebug().noquote() << "[AppProvider] catalogue cleared by the user; not loading at start";
            else
                co_await loadPlaylist();
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[AppProvider] startup sync ended early:" << e.what();
    }
    _firstFetchDone = true;
    _syncRunning = false;
    if (auto m = _branding->sellerMapForUi())
        _sellerMap = *m;
    if (_deps.syncStartupSettled) {
        try {
            _deps.syncStartupSettled();
        } catch (...) {
        }
    }
    _notify(QStringLiteral("sync_done"));
}

QCoro::Task<void> AppProvider::refreshBrandingAndReport(QString mac, QString reseller)
{
    QPointer<AppProvider> self(this);
    BrandingService* branding = _branding;
    std::function<QCoro::Task<bool>(QJsonObject)> send = _deps.sendDeviceReport;
    const QJsonObject report = deviceReport(mac);
    try {
        auto refresh = branding->refresh(mac, reseller);
        if (co_await refresh && self) {
            if (auto m = branding->sellerMapForUi()) {
                self->_sellerMap = *m;
                self->_notify(QStringLiteral("branding"));
            }
        }
    } catch (...) {
    }
    if (!self || !send)
        co_return;
    try {
        auto sent = send(report);
        co_await sent;
    } catch (...) {
    }
}

QCoro::Task<void> AppProvider::ensureAuthReady()
{
    while (!_firstFetchDone && _syncFlight.running())
        co_await qCoro(this, &AppProvider::changed);
}

QCoro::Task<void> AppProvider::refreshAuthStatus()
{
    try {
        if (!_firstFetchDone && _syncFlight.running()) {
            co_await ensureAuthReady();
            if (_record && _record->hasPlaylist())
                co_return;
        }
        QString mac = _deviceId.value_or(QString());
        if (mac.isEmpty())
            mac = co_await _mac->getMacAddress();
        _deviceId = mac;
        const AuthStatus r = co_await fetchDeviceRecordShared(mac);
        if (!r.isUnknown())
            _onFreshAuth(r);
        _firstFetchDone = true;
        _notify(QStringLiteral("auth"));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[AppProvider] refreshAuthStatus failed:" << e.what();
    }
}

void AppProvider::syncIfStale(SyncReason reason)
{
    if (_deps.syncIfStale)
        _deps.syncIfStale(reason);
}

QCoro::Task<void> AppProvider::refreshDeviceRecordQuietly()
{
    if (_syncRunning)
        co_return;
    const qint64 now = Clock::instance().monotonicMs();
    if (_lastQuietRefreshMs && now - *_lastQuietRefreshMs < kQuietRefreshGapMs)
        co_return;
    _lastQuietRefreshMs = now;
    _recordFetchedAtMs.reset(); // ask the backend again
    try {
        co_await startupSync();
        if (_record && _record->hasPlaylist())
            co_await refreshProviderAccount(true);
    } catch (...) {
    }
}

std::optional<QString> AppProvider::recordSourceKey(const std::optional<AuthStatus>& record) const
{
    if (!record)
        return std::nullopt;
    return record->playlistType.value_or(QString()) + QLatin1Char('|') + record->playlistUrl.value_or(QString()).trimmed()
        + QLatin1Char('|') + record->xtreamUrl.value_or(QString()).trimmed() + QLatin1Char('|')
        + record->xtreamUsername.value_or(QString()) + QLatin1Char('|') + record->xtreamPassword.value_or(QString());
}

QCoro::Task<bool> AppProvider::tryLoadPlaylist()
{
    if (providerState() == ProviderLinkState::restoring)
        co_await ensureAuthReady();
    if ((!_record || _record->isUnknown()) && !_syncRunning) {
        try {
            co_await startupSync();
        } catch (...) {
        }
    }
    if (!_record || !_record->hasPlaylist())
        co_return false;
    const bool changedSource = recordSourceKey(_playlists->attachedRecord()) != recordSourceKey(_record);
    if (changedSource)
        _playlists->attach(_record);
    else
        QCoro::connect(refreshProviderAccountQuietly(true), this, []() {});
    // Asked for by the user: the channel list comes from the provider again,
    // also when one is stored.
    co_await loadPlaylist(true);
    co_return true;
}

// ---------------------------------------------------------------- catalogue

QCoro::Task<void> AppProvider::loadPlaylist(bool force)
{
    // A call while a load runs joins it and ends with it.
    auto maker = [this, force]() -> QCoro::Task<bool> {
        return [](AppProvider* self, bool f) -> QCoro::Task<bool> {
            co_await self->runLoad(f);
            co_return true;
        }(this, force);
    };
    co_await _loadFlight.join(maker);
}

QCoro::Task<void> AppProvider::runLoad(bool force)
{
    // Provider answers cached for the catalogue that was there go with it.
    CacheService::instance().invalidateAll();
    _isLoading = true;
    _isFirstLoad = !hasCatalog();
    _errorText.reset();
    _errorKind.reset();
    _statusText = _isFirstLoad ? _strings.fetchingPlaylist() : QString();
    _notify(QStringLiteral("loading"));
    try {
        // Stored live channels are kept unless a reload is asked.
        const bool stored = !force && _loader->statusOf(CatalogSection::live).hasData;
        co_await _loader->ensureSectionLoaded(CatalogSection::live, force);
        adoptCatalog();
        const SectionStatus live = _loader->statusOf(CatalogSection::live);
        if (!hasCatalog() && live.errorCode) {
            _errorText = _loader->lastError().value_or(QStringLiteral("Loading failed"));
            _errorKind = _loader->lastErrorKind();
        }
        if (hasCatalog())
            co_await stampCatalogOwner();
        if (hasCatalog())
            qDebug().noquote() << (stored ? "[AppProvider] stored catalogue kept: live" : "[AppProvider] catalogue loaded: live")
                               << _playlistData->liveCount() << "movies"
                               << _loader->moviesCount() << "series" << _loader->seriesCount() << "radios"
                               << _playlistData->radioCount();
    } catch (const std::exception& e) {
        if (!hasCatalog()) {
            _errorText = QString::fromUtf8(e.what());
            _errorKind = user_error_map::classifyException(e);
        }
        qWarning().noquote() << "[AppProvider] load failed:" << e.what();
    }
    _isLoading = false;
    _isFirstLoad = false;
    _statusText.clear();
    _notify(QStringLiteral("loading"));
    // The account status follows on its own: a load that joins this one, or
    // a switch waiting for it, does not wait for a slow provider.
    if (hasCatalog())
        QCoro::connect(refreshProviderAccountQuietly(false), this, []() {});
    if (hasCatalog() && !_loadingRest)
        QCoro::connect(loadRemainingSections(), this, []() {});
}

QCoro::Task<void> AppProvider::stampCatalogOwner()
{
    if (!_repo)
        co_return;
    std::optional<QString> owner;
    if (auto active = _repo->activeId()) {
        if (auto e = _repo->byId(*active))
            owner = e->identityKey();
    }
    co_await _repo->stampCatalogOwner(owner);
    _repo->setCatalogStale(false);
}

QCoro::Task<void> AppProvider::refreshProviderAccountQuietly(bool force)
{
    try {
        co_await refreshProviderAccount(force);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[AppProvider] provider account not asked:" << e.what();
    }
}

QCoro::Task<void> AppProvider::refreshProviderAccount(bool force)
{
    if (!_deps.subscriptions)
        co_return;
    const std::optional<SubAccount> account = SubAccount::fromAuth(_record);
    if (!account) {
        if (_playlistSub) {
            _playlistSub.reset();
            _notify(QStringLiteral("auth"));
        }
        co_return;
    }
    const std::optional<QString> asked = recordSourceKey(_record);
    const SubResult r = co_await _deps.subscriptions->check(*account, force);
    // An answer for a record that changed meanwhile is not this account's.
    if (recordSourceKey(_record) != asked)
        co_return;
    if (r.subscription || r.source != SubSource::failed)
        _playlistSub = r.subscription;
    _notify(QStringLiteral("auth"));
}

QCoro::Task<void> AppProvider::loadRemainingSections()
{
    _loadingRest = true;
    // A clear or switch meanwhile ends this: its sections belong to the
    // catalogue that was there.
    const quint64 epoch = _clearEpoch;
    try {
        co_await _loader->ensureSectionLoaded(CatalogSection::movies);
        if (epoch == _clearEpoch)
            co_await _loader->ensureSectionLoaded(CatalogSection::series);
    } catch (...) {
    }
    if (epoch == _clearEpoch)
        _loadingRest = false;
}

void AppProvider::registerOwnClearSteps()
{
    _clearJob.setStep(QStringLiteral("temp"), [this](CatalogClearContext&) -> QCoro::Task<void> {
        // The section downloads and the preparer's raw lists: both hold
        // stream URLs with the provider login.
        return [](QString dir, QString rawDir) -> QCoro::Task<void> {
            deleteRawDownloads(dir);
            if (!rawDir.isEmpty() && QDir::cleanPath(rawDir) != QDir::cleanPath(dir))
                deleteRawDownloads(rawDir);
            co_return;
        }(_deps.tempDir.isEmpty() ? _playlists->workDir() : _deps.tempDir, _deps.rawDownloadDir);
    });
    _clearJob.setStep(QStringLiteral("reset"), [this](CatalogClearContext&) -> QCoro::Task<void> {
        return [](AppProvider* self) -> QCoro::Task<void> {
            self->_loader->setCatalog(nullptr);
            self->_playlistData = nullptr;
            self->precacheLogos(nullptr);
            self->_isFirstLoad = false;
            if (self->_repo) {
                co_await self->_repo->stampCatalogOwner(std::nullopt);
                self->_repo->setCatalogStale(false);
            }
            self->_notify(QStringLiteral("loading"));
        }(this);
    });
}

QCoro::Task<CatalogClearResult> AppProvider::runClearJob(CatalogClearContext& context)
{
    // The loader's reset spans every step: a load that ends meanwhile
    // stores nothing, adopts nothing and releases no clear.
    ++_clearEpoch;
    _loadingRest = false; // a run still going belongs to the old catalogue
    _loader->beginReset();
    CatalogClearResult r;
    try {
        r = co_await _clearJob.run(context);
    } catch (...) {
        _loader->endReset();
        throw;
    }
    _loader->endReset();
    co_return r;
}

QCoro::Task<CatalogClearResult> AppProvider::clearCatalogCache()
{
    CatalogClearContext context;
    CatalogClearResult r = co_await runClearJob(context);
    co_return r;
}

// ---------------------------------------------------------------- playlist switch

QCoro::Task<PlaylistSwitchResult> AppProvider::switchPlaylist(QString id, bool reload)
{
    PlaylistSwitchResult r = co_await _switch.run(id, reload);
    co_return r;
}

QCoro::Task<PlaylistSwitchResult> AppProvider::retryPlaylistLoad()
{
    // The account status of the playlist in use, when it was never answered.
    if (!_switch.running() && !_playlistSub && _deps.subscriptions && SubAccount::fromAuth(_record))
        co_await refreshProviderAccountQuietly(false);
    PlaylistSwitchResult r = co_await _switch.retryLoad();
    co_return r;
}

bool AppProvider::hasEntry(const QString& id) const
{
    return _repo && _repo->byId(id).has_value();
}

std::optional<QString> AppProvider::activeId() const
{
    return _repo ? _repo->activeId() : std::nullopt;
}

void AppProvider::prepare(const QString& id)
{
    _switchContext = CatalogClearContext{};
    _switchContext.switching = true;
    if (_repo) {
        // The stored catalogue's owner as stamped when it was loaded: an
        // entry edited since (a new login) does not own it.
        if (_loader->liveCount() > 0)
            _switchContext.currentOwner = _repo->catalogOwner();
        if (auto e = _repo->byId(id))
            _switchContext.incomingOwner = e->identityKey();
    }
}

QCoro::Task<PlaylistProbeVerdict> AppProvider::probe(QString id)
{
    if (!_deps.probe || !_repo)
        co_return PlaylistProbeVerdict::ok;
    const std::optional<PlaylistEntry> e = _repo->byId(id);
    if (!e)
        co_return PlaylistProbeVerdict::rejected;
    const PlaylistProbeVerdict v = co_await _deps.probe(*e);
    co_return v;
}

QCoro::Task<CatalogClearResult> AppProvider::clear(QString)
{
    CatalogClearResult r = co_await runClearJob(_switchContext);
    co_return r;
}

QCoro::Task<bool> AppProvider::apply(QString id)
{
    if (!_repo)
        co_return false;
    const std::optional<PlaylistEntry> e = _repo->byId(id);
    if (!e)
        co_return false;
    co_await _repo->setActive(id);
    _playlistSub.reset();
    if (_deps.subscriptions)
        _deps.subscriptions->invalidate();
    _storage->setScope(_repo->scopeSuffixFor(id));
    if (_record) {
        AuthStatus r = *_record;
        applyEntrySource(r, *e);
        _record = r;
        _playlists->attach(_record);
    }
    _favorites->_onAccountMaybeChanged();
    _repo->raiseSwitchedNotice(e->name.trimmed().isEmpty() ? _strings.playlistDefault() : e->name.trimmed());
    _notify(QStringLiteral("auth"));
    if (_deps.syncPlaylistChanged) {
        try {
            _deps.syncPlaylistChanged();
        } catch (...) {
        }
    }
    co_return true;
}

QCoro::Task<bool> AppProvider::restoreSetAsideCatalog()
{
    if (!_switchContext.incomingSetAside || !_deps.restoreSetAside || !_deps.readStoredCatalog)
        co_return false;
    try {
        auto restore = _deps.restoreSetAside(_switchContext);
        const std::optional<qint64> catalogMs = co_await restore;
        if (!catalogMs)
            co_return false;
        co_await _loader->refreshStatuses(false);
        if (_loader->liveCount() <= 0)
            co_return false;
        auto read = _deps.readStoredCatalog();
        PlaylistDataPtr stored = co_await read;
        if (!stored || stored->liveCount() == 0)
            co_return false;
        _loader->setCatalog(stored);
        // The restored catalogue stands: the user's clear no longer holds,
        // and its age is the set-aside catalogue's own.
        if (_deps.releaseClearLatch) {
            auto release = _deps.releaseClearLatch();
            co_await release;
        }
        if (*catalogMs > 0)
            _storage->setLastUpdated(QDateTime::fromMSecsSinceEpoch(*catalogMs));
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AppProvider] set-aside catalogue not restored:" << e.what();
        co_return false;
    }
    adoptCatalog();
    onLoaderChanged();
    co_await stampCatalogOwner();
    qDebug().noquote() << "[AppProvider] catalogue restored after the switch: live" << _loader->liveCount();
    co_return hasCatalog();
}

QCoro::Task<bool> AppProvider::load(QString, StageFn stage)
{
    // The incoming playlist's own catalogue, when the clear set it aside
    // earlier; else its live channels from the provider.
    if (co_await restoreSetAsideCatalog()) {
        co_await refreshProviderAccountQuietly(false);
        if (!_loadingRest)
            QCoro::connect(loadRemainingSections(), this, []() {});
        co_return true;
    }
    // A load already running (a start-up sync) ends first: this one is for
    // the new playlist.
    while (_loadFlight.running()) {
        auto running = loadPlaylist(false);
        co_await running;
    }
    auto relay = connect(_loader, &CatalogSectionLoader::changed, this, [this, stage]() {
        const SectionStatus st = _loader->statusOf(CatalogSection::live);
        if (st.loading && stage)
            stage(PlaylistLoadStage{st.stage, st.received, st.total, st.fraction});
    });
    co_await loadPlaylist(true);
    disconnect(relay);
    co_return _loader->statusOf(CatalogSection::live).hasData && !_errorText;
}

bool liveListRestoring(const AppProvider& app)
{
    return app.providerState() == ProviderLinkState::restoring || app.isLoading()
           || app.sectionLoader().statusOf(CatalogSection::live).loading;
}
