// Application entry and start-up sequence. The host's engine layer loads
// libApp.so and calls `olvo_app_main` once with the main window and the
// application's end of the host channels.
#include "main.h"

#include "core/build_settings.h"
#include "design/snack_theme.h"
#include "services/backend_gate.h"
#include "services/cloudsync/cloudsync_service.h"
#include "core/channel_host_bridge.h"
#include "core_startup.h"
#include "core/host_messenger.h"
#include "olvo_player_app.h"
#include "providers/app_cw_env.h"
#include "providers/app_provider.h"
#include "services/cw/continue_player.h"
#include "services/adult_matcher.h"
#include "services/app_paths.h"
#include "services/branding_service.h"
#include "services/catalog_section_loader.h"
#include "services/crash/crash_reporter.h"
#include "utils/display_info.h"
#include "services/device_diagnostics.h"
#include "services/device_backend.h"
#include "services/device_performance.h"
#include "services/device_profiles.h"
#include "services/cached_image_provider.h"
#include "services/http_client.h"
#include "services/image_cache_maintenance.h"
#include "services/image_memory_cache.h"
#include "services/logo_precache_service.h"
#include "services/install_guard.h"
#include "services/mac_service.h"
#include "services/parental_service.h"
#include "services/api_service.h"
#include "services/cache_service.h"
#include "services/catalog_clear_latch.h"
#include "services/catalog_database.h"
#include "services/epg_service.h"
#include "services/catchup/catchup_availability.h"
#include "services/prefs.h"
#include "services/catalog_section_store.h"
#include "services/catalog_stash.h"
#include "services/prepared/prepared_catalog_service.h"
#include "services/prepared/section_preparer.h"
#include "services/playlist_probe.h"
#include "services/playlists_repository.h"
#include "services/playlist_subscription.h"
#include "providers/repository_playlists.h"
#include "services/playlist_service.h"
#include "services/storage_service.h"
#include "services/cloudsync/cloudsync_store.h"

#include "engine/app_entry.h"
#include "services/engine_ledger.h"
#include "services/live_engine_policy.h"
#include "services/live_engine_prefs.h"
#include "services/mpv_engine.h"
#include "services/storage_notices.h"
#include "utils/quit_flush.h"
#include "utils/quit_signals.h"
#include "utils/app_lifecycle.h"
#include "services/content_order_pref.h"
#include "services/player_lab.h"
#include "utils/startup_span.h"
#include "widgets/mpv_video_item.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <exception>

// The QML module's type registration (generated with the module).
void qml_register_types_Olvo();

namespace {

// 1. The toolkit binding: the QML engine that every view runs in, and the
// window's background until the first view paints.
QCoro::Task<void> initToolkitBinding(StartupContext& ctx)
{
    if (ctx.window) {
        ctx.window->setColor(QColor(0x0B, 0x08, 0x12));
        ctx.engine = new QQmlEngine(ctx.window);
        ctx.engine->addImportPath(QStringLiteral("qrc:/"));
    }
    co_return;
}

// 2. Crash reporting's error hooks (`CrashReporter.installHandlers`) and the
// scrubbing log filter; the reporting itself starts after the first frame
// (last step).
QCoro::Task<void> installCrashHandlers(StartupContext&)
{
    CoreStartup::installCrashHandlers();
    co_return;
}

// 3. The last seller branding (`BrandingService.loadFromPrefs`). The services
// that call the backend or the web site get the build settings first.
QCoro::Task<void> loadBranding(StartupContext&)
{
    const BuildSettings& settings = BuildSettings::instance();
    CoreStartup::configure({QUrl(settings.backendBaseUrl), settings.backendAppKey, QUrl(settings.webSiteOrigin)});
    CoreStartup::loadBranding();
    co_return;
}

// 4. The in-process media engine (libmpv): its C numeric locale and the
// video item for QML.
QCoro::Task<void> initMediaEngine(StartupContext&)
{
    MpvEngine::prepareProcess();
    // A type registered by hand marks the module as known, and the engine
    // then never runs the module's own registration on import: run it first.
    qml_register_types_Olvo();
    MpvVideoItem::registerQmlType();
    co_return;
}

// 5. `DevicePerformance.init`: the device profile from the host (at most
// 2 s), the device tier and the emulator signs.
QCoro::Task<void> initDevicePerformance(StartupContext&) { co_await CoreStartup::initDevicePerformance(); }

// 6. The emulator flag (emulator or a strong emulator tell of the live
// engine policy); `DevicePerformance.init` read the video-renderer preference.
QCoro::Task<void> computeEmulatorFlag(StartupContext&)
{
    CoreStartup::computeEmulatorFlag();
    co_return;
}

// 7. `LiveEnginePrefs.load`, then `DeviceProfiles.loadCached`.
QCoro::Task<void> loadEnginePrefsAndProfiles(StartupContext&)
{
    co_await LiveEnginePrefs::load();
    CoreStartup::loadDeviceProfiles();
}

// 8. In parallel, errors ignored: `PlayerLab.load`, `ContentOrderPref.load`,
// `VodEnginePrefs.load`, `EngineLedger.load`. Each load is
// synchronous on the preferences store, so running them in turn is the same.
QCoro::Task<void> loadContentOrder()
{
    ContentOrderPref::load();
    co_return;
}

// The crash-report setting is read before anything asks it, so a stored
// "off" holds from the first minute (the diagnostics line honours it too).
QCoro::Task<void> loadCrashReportSetting()
{
    CrashReporter::instance().loadSetting();
    co_return;
}

QCoro::Task<void> loadPlayerPreferences(StartupContext&)
{
    const std::function<QCoro::Task<void>()> loads[] = {PlayerLab::load, loadContentOrder, VodEnginePrefs::load,
                                                        EngineLedger::load, loadCrashReportSetting};
    for (const auto& load : loads) {
        try {
            QCoro::Task<void> task = load();
            co_await task;
        } catch (...) {
        }
    }
}

// 9. `ParentalGuard.init`: PIN state, locked categories, lifecycle.
QCoro::Task<void> initParentalGuard(StartupContext&)
{
    ParentalGuard::instance().setAdultMatcher(AdultMatcherFns{&AdultMatcher::isAdultName, &AdultMatcher::isAdultCategory,
                                                                &AdultMatcher::isAdultNameAnyThread});
    CoreStartup::initParentalGuard();
    co_return;
}

// The catalogue services the application state loads through: the
// provider downloads, the backend's playlist proxy and the device identity.
void wireCatalogServices()
{
    const BuildSettings& settings = BuildSettings::instance();
    PlaylistService& playlists = PlaylistService::instance();
    playlists.setHttp(&HttpClient::instance());
    playlists.setWorkDir(AppPaths::instance().temporaryDir());
    playlists.setProxy(settings.functionUrl(QStringLiteral("fetch-m3u")), settings.backendAppKey);
    CatalogSectionLoader& loader = CatalogSectionLoader::instance();
    loader.setPlaylistService(&playlists);
    loader.setHttp(&HttpClient::instance());
    loader.setDeviceIdentity([]() { return MacService::instance().cached().value_or(QString()); });
}

// Catch-up availability follows the catalogue: a restored set-aside
// catalogue brings its stored archive back (not awaited).
QPointer<AppProvider> g_catchupProvider;
QCoro::Task<std::optional<qint64>> restoreSetAsideWithArchive()
{
    auto restoring = restoreSetAsideCatalogue(&CatalogStash::instance());
    std::optional<qint64> restored = co_await restoring;
    if (restored && g_catchupProvider)
        CatchupAvailability::instance().onCatalogRestored(g_catchupProvider->deviceRecord());
    co_return restored;
}

// The application state over the process-wide services.
AppProvider* makeAppProvider(QObject* parent)
{
    const BuildSettings& settings = BuildSettings::instance();
    static DeviceBackend backend(settings.backendBaseUrl, settings.backendAppKey);
    static PlaylistProbe probe(&HttpClient::instance());
    static RepositoryPlaylists repo(&PlaylistsRepository::instance());
    AppProviderDeps deps;
    deps.repo = &repo;
    deps.subscriptions = &PlaylistSubscriptionService::instance();
    deps.fetchDeviceRecord = [](QString mac) { return ApiService::instance().authMac(std::move(mac)); };
    deps.sendDeviceReport = [](QJsonObject report) { return backend.sendDeviceReportOnce(std::move(report)); };
    deps.probe = [](PlaylistEntry entry) { return probeVerdict(probe.probe(std::move(entry))); };
    deps.cachedRecordPath = AppPaths::instance().applicationSupportDir() + QStringLiteral("/device_record.json");
    deps.tempDir = AppPaths::instance().temporaryDir();
    deps.rawDownloadDir = SectionPreparer::instance().rawDir();
    deps.appVersion = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("1.0.0")
                                                                        : QCoreApplication::applicationVersion();
    deps.prepareStoredCatalog = []() -> QCoro::Task<void> {
        co_await CatalogClearLatch::instance().ensureLoaded();
        auto migrate = PlaylistService::instance().migrateLegacyCache(AppPaths::instance().documentsDir());
        co_await migrate;
    };
    deps.catalogCleared = []() { return CatalogClearLatch::instance().isSet(); };
    deps.readStoredCatalog = []() { return readStoredCatalog(); };
    deps.installCheck = []() {
        CloudSyncStore::registerFreshInstallReset();
        InstallGuard::_resetWatchHistoryOnFreshInstall(AppPaths::instance().noBackupDir(), StorageService::instance());
    };
    deps.restoreSetAside = [](CatalogClearContext) { return restoreSetAsideWithArchive(); };
    deps.releaseClearLatch = []() { return CatalogClearLatch::instance().clear(); };
    deps.dropSetAsideUnless = [](QSet<QString> owners) { return CatalogStash::instance().dropUnless(std::move(owners)); };
    deps.scheduleLogoPrecache = [](PlaylistDataPtr catalogue) { return LogoPrecacheService::instance().schedule(std::move(catalogue)); };
    // Cloud sync over the backend's sync functions; it stays idle until the
    // device belongs to a sync group.
    static CloudSyncService* sync = [&settings] {
        CloudSyncDeps d;
        d.api = std::make_shared<CloudSyncApi>(
            std::make_shared<HttpCloudSyncTransport>(settings.backendBaseUrl, settings.backendAppKey, &HttpClient::instance()),
            &BackendGate::instance(), defaultPullParser);
        auto* engine = new CloudSyncService(std::move(d));
        // The sync screens reach this engine as the process-wide one.
        CloudSyncService::installInstance(engine);
        return engine;
    }();
    deps.attachCloudSync = [](CloudSyncHost host) { sync->attachAfterInit(std::move(host)); };
    deps.adoptSyncGroup = [](std::optional<QString> id) { sync->adoptGroupFromAuth(id); };
    deps.syncStartupSettled = []() { sync->onStartupSettled(); };
    deps.syncPlaylistChanged = []() { sync->syncIfStale(SyncReason::playlistChanged, true); };
    deps.syncIfStale = [](SyncReason reason) { sync->syncIfStale(reason); };
    // At quit the watch rows still pending become queued changes and are
    // written before the event loop ends.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     []() { sync->didChangeAppLifecycleState(AppLifecycleState::detached); });
    // Writes of the preferences file that fail are told to the user at once.
    storage_notices::watch(Prefs::instance());
    auto* provider = new AppProvider(std::move(deps), parent);
    provider->favorites().setNoteForeignFavorite(
        [](const QString& local, const QString& foreign) { sync->noteForeignFavorite(local, foreign); });
    // The catalogue parts of the clear job that this build has.
    CatalogClearJob& job = provider->clearJob();
    job.setStep(QStringLiteral("latch"), [](CatalogClearContext&) { return CatalogClearLatch::instance().set(); });
    attachCatalogStash(job, CatalogStash::instance(), PreparedCatalogService::instance());
    job.setStep(QStringLiteral("database"), [](CatalogClearContext&) { return clearCatalogDatabase(&CatalogDatabase::instance()); });
    job.setStep(QStringLiteral("epg"), [](CatalogClearContext&) { return EpgService::instance().clearAll(); });
    job.setStep(QStringLiteral("catchup"), [](CatalogClearContext&) -> QCoro::Task<void> {
        CatchupAvailability::instance().reset();
        co_return;
    });
    // The mirror lets the catch-up entry show before a catalogue loads; every
    // adopted live section rebuilds the archive (not awaited).
    g_catchupProvider = provider;
    CatchupAvailability::instance().hydrate(&Prefs::instance());
    CatalogSectionLoader::instance().setOnLiveAdopted([](const QList<Channel>& live) {
        if (g_catchupProvider)
            CatchupAvailability::instance().onLiveAdopted(live, g_catchupProvider->deviceRecord());
    });
    job.setStep(QStringLiteral("cache"), [](CatalogClearContext&) -> QCoro::Task<void> {
        CacheService::instance().invalidateAll();
        co_return;
    });
    return provider;
}

// 10. Image-cache limits from the device tier: the memory cache of decoded
// images (entries and megabytes by tier), and the image providers of the
// three disk caches on the QML engine.
QCoro::Task<void> applyImageCacheLimits(StartupContext& ctx)
{
    DevicePerformance& perf = DevicePerformance::instance();
    ImageMemoryCache::instance().setLimits(perf.imageCacheEntries(), qint64(perf.imageCacheMb()) << 20);
    CachedImageProvider::installAll(ctx.engine);
    co_return;
}

// 11. Preferred orientations and system UI mode. A desktop window has
// neither: there is nothing to set on this platform.
QCoro::Task<void> setOrientationsAndSystemUi(StartupContext&) { co_return; }

void showWindow(StartupContext& ctx)
{
    if (ctx.window && !ctx.window->isVisible())
        ctx.window->show();
}

// 12. The root object `OlvoPlayerApp`: it shows the splash screen, which
// hands over to the home screen.
QCoro::Task<void> runRootObject(StartupContext& ctx)
{
    QObject* owner = ctx.window ? static_cast<QObject*>(ctx.window) : QCoreApplication::instance();
    wireCatalogServices();
    ctx.root = new OlvoPlayerApp(owner);
    ctx.provider = makeAppProvider(ctx.root);
    ctx.root->setProvider(ctx.provider);
    // The continue player finds titles through the app state.
    ContinuePlayer::deps().envOf = [p = QPointer<AppProvider>(ctx.provider)](QObject*) -> CwEnv* {
        return AppCwEnv::of(p.data());
    };
    if (ctx.window && ctx.engine)
        ctx.root->attach(ctx.engine, ctx.window);
    ctx.root->start();
    // The window opens with the splash in it. Shown any earlier, its first
    // expose waits for the render thread to set up GL, and that wait
    // would fall before the splash's minimum starts.
    showWindow(ctx);
    co_return;
}

// 13. Right after the root: image-cache maintenance (once). The main window
// reports the app as hidden when it is minimised or hidden.
QCoro::Task<void> scheduleImageCacheMaintenance(StartupContext& ctx)
{
    AppLifecycle::instance().watchWindow(ctx.window);
    ImageCacheMaintenance::instance().scheduleAfterStartup();
    co_return;
}

// 14. `DisplayInfo.probeAndLog`, not awaited.
QCoro::Task<void> probeDisplay(StartupContext&)
{
    QCoro::connect(DisplayInfo::probeAndLog(), QCoreApplication::instance(), []() {});
    co_return;
}

// 15. Refresh the device profiles in the background after 6 s.
QCoro::Task<void> refreshDeviceProfilesLater(StartupContext&)
{
    CoreStartup::refreshDeviceProfilesLater();
    co_return;
}

// 16. `DeviceDiagnostics.scheduleStartSnapshot`: the first line 90 s on.
QCoro::Task<void> scheduleDiagnosticsSnapshot(StartupContext&)
{
    DeviceDiagnostics::instance().scheduleStartSnapshot();
    co_return;
}

// 17. Start crash reporting after the first frame (at once without a window).
QCoro::Task<void> startCrashReportingAfterFirstFrame(StartupContext& ctx)
{
    CoreStartup::startCrashReportingAfterFirstFrame(ctx.window);
    co_return;
}

} // namespace

QList<StartupStep> startupSteps()
{
    return {
        {QStringLiteral("toolkit binding"), true, initToolkitBinding},
        {QStringLiteral("CrashReporter.installHandlers"), true, installCrashHandlers},
        {QStringLiteral("BrandingService.loadFromPrefs"), true, loadBranding},
        {QStringLiteral("media engine"), true, initMediaEngine},
        {QStringLiteral("DevicePerformance.init"), true, initDevicePerformance},
        {QStringLiteral("emulator flag and video renderer preference"), true, computeEmulatorFlag},
        {QStringLiteral("LiveEnginePrefs.load, DeviceProfiles.loadCached"), true, loadEnginePrefsAndProfiles},
        {QStringLiteral("PlayerLab, ContentOrderPref, VodEnginePrefs, EngineLedger load"), true, loadPlayerPreferences},
        {QStringLiteral("ParentalGuard.init"), true, initParentalGuard},
        {QStringLiteral("image cache limits"), true, applyImageCacheLimits},
        {QStringLiteral("orientations and system UI mode"), true, setOrientationsAndSystemUi},
        {QStringLiteral("OlvoPlayerApp"), true, runRootObject},
        {QStringLiteral("image cache maintenance"), true, scheduleImageCacheMaintenance},
        {QStringLiteral("DisplayInfo.probeAndLog"), true, probeDisplay},
        {QStringLiteral("device profiles refresh after 6 s"), true, refreshDeviceProfilesLater},
        {QStringLiteral("DeviceDiagnostics.scheduleStartSnapshot"), true, scheduleDiagnosticsSnapshot},
        {QStringLiteral("crash reporting after the first frame"), true, startCrashReportingAfterFirstFrame},
    };
}

QCoro::Task<void> runStartup(StartupContext& context, QList<StartupStep> steps, std::function<void(const StartupStep&)> onStep)
{
    StartupSpan all(QStringLiteral("startup.steps"));
    for (const StartupStep& step : steps) {
        if (onStep)
            onStep(step);
        if (!step.built)
            qDebug().noquote() << "[Startup]" << step.name << "- empty step (not built yet)";
        StartupSpan span(QStringLiteral("startup.step"), {{QStringLiteral("step"), step.name}});
        try {
            co_await step.run(context);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Startup]" << step.name << "failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "[Startup]" << step.name << "failed";
        }
    }
    // The root's step shows the window; should it have failed before, the
    // window still opens.
    showWindow(context);
}

extern "C" Q_DECL_EXPORT int olvo_app_main(QQuickWindow* window, BinaryMessenger* messenger)
{
    static_assert(std::is_same_v<decltype(&olvo_app_main), OlvoAppEntry>, "the entry must match engine/app_entry.h");
    if (!QCoreApplication::instance())
        return 2;
    StartupSpan entry(QStringLiteral("startup.entry"));
    // Before anything is written: what an earlier run kept one folder too
    // deep moves into place, and the data, cache and config folders are the
    // user's alone.
    AppPaths::moveDoubledFolders(AppPaths::platformDirs());
    AppPaths::makePrivate(AppPaths::instance().privateRoots());
    HostMessenger::install(messenger);
    static ChannelHostBridge hostBridge(HostMessenger::get());
    HostBridge::install(&hostBridge);
    BuildSettings::install(BuildSettings::load());
    installSnackTheme();

    auto* context = new StartupContext{window, messenger, nullptr, nullptr};
    // SIGTERM, SIGINT and SIGHUP quit like closing the window.
    QuitSignals::install();
    QuitFlush::add(QuitStage::views, QStringLiteral("views and engine"), [context]() {
        // Views and the engine go before the host takes the window and the
        // messenger down, and before the stores are written out.
        delete context->root;
        delete context->engine;
        context->root = nullptr;
        context->engine = nullptr;
        HostBridge::install(nullptr);
        HostMessenger::install(nullptr);
    });
    entry.end();
    QCoro::connect(runStartup(*context, startupSteps()), QCoreApplication::instance(), []() {});
    return 0;
}
