// Loads every QML view of the application offscreen, shows it for a few
// frames and fails on any QML warning or error.
#include "olvo_player_app.h"
#include "l10n/app_localizations.h"
#include "screens/browser_screen.h"
#include "screens/cloudsync_screen.h"
#include "screens/quick_pair_screen.h"
#include "widgets/code_keypad.h"
#include "widgets/sync_choice_dialog.h"
#include "screens/continue_watching_screen.h"
#include "screens/epg_guide_fakes.h"
#include "screens/epg_guide_screen.h"
#include "screens/library_screen.h"
#include "screens/phone_browser/phone_browser_fakes.h"
#include "screens/phone_browser/phone_browser_page.h"
#include "screens/series_detail_screen.h"
#include "screens/master_search_ui/master_result_row.h"
#include "services/catalog_section_loader.h"
#include "services/prefs.h"
#include "services/storage_service.h"
#include "utils/frame_scheduler.h"
#include "widgets/media3_status_card.h"
#include "widgets/media3_track_dialog.h"

#include "support/test_support.h"
#include "support/window_frames.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <functional>

namespace {

// Creates each QML view found in the module's resources, draws it in an offscreen window and fails
// if Qt or the QML engine reports a warning. allViews() supplies the test parameters and
// propertiesFor() builds the controllers and sample data that some views need before they can
// load. While a view lives, collect() gathers Qt's messages in a global list, and the engine's own
// warnings go to a list in the test. Both are checked after view, controllers, engine and window
// are gone, so warnings raised while they are torn down count as well.
QMutex g_mutex;
// Guarded by g_mutex, since Qt may call a message handler from any thread. It is emptied at the
// start of each view's test, so one view's messages are not blamed on the next.
QStringList g_messages;
// The handler that was in place before the test; collect() passes messages on to it and the test
// puts it back.
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages are let through without being counted; warnings and everything more
    // severe are kept.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        // The lock covers the append alone and is released before the message is forwarded, so the
        // other handler does not run under it.
        QMutexLocker lock(&g_mutex);
        g_messages.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

// Gives paths relative to the module, such as "screens/HomeScreen.qml". This is the form used for
// the keys in propertiesFor() and for the resource URL in the test.
QStringList allViews()
{
    QStringList views;
    QDirIterator it(QStringLiteral(":/Olvo"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        views.append(it.next().mid(QStringLiteral(":/Olvo/").size()));
    // Sorted, so the order of the tests does not depend on the order in which the resources are
    // walked.
    views.sort();
    return views;
}

std::vector<QString> allViewsVector()
{
    const QStringList views = allViews();
    return std::vector<QString>(views.cbegin(), views.cend());
}

bool isSingleton(const QString& view)
{
    QFile f(QStringLiteral(":/Olvo/") + view);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("pragma Singleton");
}

// Initial properties for views that require some, by view path. A view
// that needs objects of its own adds an entry here.
QVariantMap propertiesFor(const QString& view, QObject* owner)
{
    // The table is built once, but its functions run anew for each call. The controllers they
    // create are children of owner, which deletes them; what a controller merely points to has to
    // be static or held by a shared pointer, because the function has returned by the time the
    // view is drawn.
    static const QHash<QString, std::function<QVariantMap(QObject*)>> table = {
        {QStringLiteral("AppShell.qml"),
         [](QObject* owner) {
             // The cast to QObject* makes the variant hold the plain object pointer, whatever the
             // class of the controller. The other entries do the same.
             return QVariantMap{{QStringLiteral("app"), QVariant::fromValue<QObject*>(new OlvoPlayerApp(owner))}};
         }},
        {QStringLiteral("widgets/Media3TrackDialog.qml"),
         [](QObject* owner) {
             // Two audio tracks and a text track: every kind of row.
             auto tracks = std::make_shared<Media3VodTracks>();
             Media3VodAudioTrack a;
             a.id = QStringLiteral("a");
             // The label contains markup, as do several names further down, so the views are drawn
             // with text that could be taken for rich text.
             a.label = QStringLiteral("<b>English</b>");
             a.supported = a.selected = true;
             // The same track twice gives two audio rows, both marked as selected.
             tracks->audio = {a, a};
             Media3VodTextTrack t;
             t.language = QStringLiteral("en");
             t.supported = true;
             tracks->text = {t};
             return QVariantMap{{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(new Media3TrackDialog(tracks, owner))}};
         }},
        {QStringLiteral("widgets/Media3StatusCard.qml"),
         [](QObject* owner) {
             // A VOD decoder failure with the compatible player offered.
             Media3StatusCard::Callbacks cb{[] {}, [] {}, [] {}};
             auto* card = Media3StatusCard::forFailure({Media3ErrorCategory::decoderInit, 4001, {}, std::nullopt, {}, 2}, true,
                                                       cb, AppLocalizations::forLanguageCode(QStringLiteral("en")), true,
                                                       false, owner);
             return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(card)}};
         }},
        {QStringLiteral("screens/QuickPairScreen.qml"),
         [](QObject* owner) {
             // Only isTv is set; the other dependencies keep their default values, so the
             // controller has to cope with these while the view loads.
             QuickPairDeps d;
             d.isTv = false;
             return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(new QuickPairController(false, d, owner))}};
         }},
        {QStringLiteral("screens/CloudSyncScreen.qml"),
         [](QObject* owner) {
             auto* screen = new CloudSyncScreen({}, owner);
             // The screen is initialised before the view gets it, so the first bindings already
             // read its finished state.
             screen->init();
             return QVariantMap{{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}};
         }},
        {QStringLiteral("widgets/SyncChoiceDialog.qml"),
         [](QObject* owner) {
             auto* dialog = new SyncChoiceDialog(quickPairMergeChoices(), 0, QStringLiteral("swap"), QStringLiteral("Title"),
                                                 QStringLiteral("Body"), nullptr, owner);
             return QVariantMap{{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog)}};
         }},
        {QStringLiteral("widgets/CodeKeypad.qml"),
         [](QObject* owner) {
             return QVariantMap{{QStringLiteral("keypad"), QVariant::fromValue<QObject*>(new CodeKeypad(nullptr, owner))}};
         }},
        {QStringLiteral("screens/master_search_ui/MasterResultRow.qml"),
         [](QObject* owner) {
             auto* row = new MasterResultRowController(owner);
             MasterHit hit;
             hit.channel.name = QStringLiteral("<b>The Matrix</b> (1999)");
             hit.channel.type = QStringLiteral("movie");
             hit.categoryName = QStringLiteral("Uncategorized");
             row->setHit(hit, AppLocalizations::forLanguageCode(QStringLiteral("en")), false);
             row->setRowFocused(true);
             return QVariantMap{{QStringLiteral("row"), QVariant::fromValue<QObject*>(row)}};
         }},
        {QStringLiteral("screens/BrowserScreen.qml"),
         [](QObject* owner) {
             // A live section of a small catalogue, with sources of its own.
             auto data = std::make_shared<PlaylistData>();
             // Thirty channels in three groups of ten. The remainder by 3 picks the group: channel
             // 4 goes to "News 1", channel 5 to "News 2", and channel 6 has an empty group title,
             // so the case without a group is drawn too.
             for (int i = 0; i < 30; ++i) {
                 Channel c;
                 c.id = QString::number(i);
                 c.name = QStringLiteral("<i>Channel</i> %1 FHD").arg(i);
                 c.streamUrl = QStringLiteral("http://127.0.0.1:1/%1.ts").arg(i);
                 c.groupTitle = i % 3 == 0 ? QString() : QStringLiteral("News %1").arg(i % 3);
                 c.type = QStringLiteral("live");
                 data->liveTv.append(c);
             }
             // Static because the state gets its address and lives until owner is destroyed, well
             // after this function has returned.
             static ManualFrameScheduler frames;
             BrowserSources sources;
             PlaylistDataPtr catalog = data;
             // The shared pointer is captured by value, which keeps the catalogue alive for as
             // long as the callback exists.
             sources.catalog = [catalog]() { return catalog; };
             sources.loader = new CatalogSectionLoader(owner);
             sources.frames = &frames;
             sources.tier = DeviceTier::mid;
             auto* state = new BrowserScreenState(owner);
             // Sources and section are in place before start(), so the state starts with the
             // sample catalogue and the live section.
             state->setSources(sources);
             state->setSection(ContentSection::live);
             state->start();
             return QVariantMap{{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state)}};
         }},
        {QStringLiteral("screens/PhoneBrowserPage.qml"),
         [](QObject* owner) {
             // A movies section with three categories and a grid of posters.
             static phonetest::FakeBackend backend;
             // The backend outlives the call, so names are assigned as a whole and a second call
             // would not add to them.
             backend.names = {QStringLiteral("Action"), QStringLiteral("<b>Drama</b>"), QStringLiteral("Kids")};
             QList<Channel> films;
             for (int i = 0; i < 40; ++i)
                 films << phonetest::item(QStringLiteral("Film %1 (2020) FHD").arg(i), QStringLiteral("Action"));
             // Only "Action" gets a listing here, with forty films; the other two categories exist
             // by name alone.
             backend.listings.insert(PhoneCat::category(QStringLiteral("Action")),
                                     std::make_shared<PhoneListListing>(films));
             auto* state = new PhoneBrowserPageState(owner);
             state->setSectionIndex(int(ContentSection::movies));
             PhonePageSources sources;
             sources.backend = &backend;
             sources.deps.tier = DeviceTier::mid;
             state->setSources(sources);
             state->start();
             // The same section index goes to the view and to the state it is given, so the two
             // agree.
             return QVariantMap{{QStringLiteral("section"), int(ContentSection::movies)},
                                {QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state)}};
         }},
        {QStringLiteral("screens/ContinueWatchingScreen.qml"),
         [](QObject* owner) {
             // A film with progress, an episode and a live channel.
             static olvotest::TempDir dir;
             // The three statics depend on one another in this order: the preferences file lies in
             // the temporary directory and storage points to the preferences. They are destroyed
             // in reverse, so none outlives what it uses.
             static Prefs prefs(dir.file(QStringLiteral("prefs.json")));
             static StorageService storage(&prefs);
             QStringList rows;
             for (const auto& [id, name, type] : {std::tuple{"4711", "<b>Heat</b> (1995)", "movie"},
                                                  std::tuple{"ep_93", "Show S1 E2", "series"}}) {
                 Channel c;
                 c.id = QLatin1String(id);
                 c.name = QLatin1String(name);
                 c.type = QLatin1String(type);
                 c.streamUrl = QStringLiteral("http://127.0.0.1/") + c.id + QStringLiteral(".mp4");
                 // Each row is one channel as compact JSON in a string, and the lists in the
                 // preferences are made of such strings.
                 rows << QString::fromUtf8(QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact));
             }
             prefs.setStringList(QStringLiteral("continue_watching"), rows);
             Channel live;
             live.id = QStringLiteral("n1");
             live.name = QStringLiteral("News");
             live.type = QStringLiteral("live");
             live.streamUrl = QStringLiteral("http://127.0.0.1/n1.ts");
             prefs.setStringList(QStringLiteral("recently_watched_live"),
                                 {QString::fromUtf8(QJsonDocument(live.toJson()).toJson(QJsonDocument::Compact))});
             // The position and the duration are filed under the film's id, which must equal the
             // id in its row. 40'000 of 100'000 puts the film at 40 percent; no position is
             // written here for the episode.
             prefs.setInt(StorageService::positionKey(QStringLiteral("4711"), {}), 40'000);
             prefs.setInt(StorageService::durationKey(QStringLiteral("4711"), {}), 100'000);
             ContinueWatchingScreen::Deps deps;
             deps.storage = &storage;
             deps.isTv = [] { return true; };
             // Created after the preferences are filled, so the rows and the progress are there
             // from the start.
             auto* screen = new ContinueWatchingScreen(deps, owner);
             return QVariantMap{{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}};
         }},
        {QStringLiteral("screens/EpgGuideScreen.qml"),
         [](QObject* owner) {
             // The ready grid over a small guide, its index cached so the
             // first frame adopts it.
             static ManualFrameScheduler frames;
             static olvotest::FakeGuideSource source;
             // A fixed "now" for the guide's clock and its programmes.
             const qint64 now = QDateTime(QDate(2026, 6, 10), QTime(10, 10), Qt::UTC).toMSecsSinceEpoch();
             // The source's clock is set to the same fixed moment as the schedules below, so the
             // picture does not depend on the day the test runs.
             source.now = now;
             source.hasData = true;
             source.info = GuideCacheInfo{QDateTime::fromMSecsSinceEpoch(now), true, 1048576};
             // The source is static and the loop appends to its channels, so the list is emptied
             // first; a second call would otherwise double them. The schedules need no such step,
             // as inserting under the same id replaces the entry.
             source.live.clear();
             for (int i = 0; i < 12; ++i) {
                 // Channels with an odd number go to "News" and those with an even one to "Sport",
                 // six in each.
                 Channel c = olvotest::guideChannel(QString::number(i), QStringLiteral("<b>Channel</b> %1").arg(i),
                                                    i % 2 ? QStringLiteral("News") : QStringLiteral("Sport"));
                 source.live.append(c);
                 // The schedules begin 7'200'000 ms, or two hours, before now: at 08:10 for a
                 // clock that says 10:10. Some of the guide thus lies in the past.
                 source.schedules.insert(c.id, olvotest::guideSlots(now - 7'200'000, 10, 50, QStringLiteral("<i>Show</i>")));
             }
             // The index builder's callback captures this copy by value and so does not depend on
             // the shared source while it works.
             const auto schedules = source.schedules;
             // The index is built to the end and stored under the very channels and version the
             // source holds. This has to happen before start(), or the state would find nothing in
             // the cache to adopt.
             GuideIndexCache::store(source.live, source.version,
                                    olvotest::run(buildGuideIndex(
                                        source.live, [schedules](const Channel& c) { return schedules.value(c.id); },
                                        []() { return false; })));
             EpgGuideDeps deps;
             deps.source = &source;
             deps.frames = &frames;
             deps.languageCode = QStringLiteral("en");
             auto* state = new EpgGuideScreenState(owner);
             state->setDeps(deps);
             state->start();
             return QVariantMap{{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state)}};
         }},
        {QStringLiteral("screens/LibraryScreen.qml"),
         [](QObject* owner) {
             // Every tile kind and the placeholder marks; provider names as plain text.
             QList<Channel> items;
             // Captures the list by reference, which is fine as it is called only inside this
             // function. Every item gets the same group and a URL made from its id.
             const auto add = [&items](const char* id, const char* name, const char* type) {
                 Channel c;
                 c.id = QString::fromLatin1(id);
                 c.name = QString::fromLatin1(name);
                 c.type = QString::fromLatin1(type);
                 c.groupTitle = QStringLiteral("News");
                 c.streamUrl = QStringLiteral("http://127.0.0.1:1/") + c.id;
                 items.append(c);
             };
             add("1", "<b>News HD</b>", "live");
             add("2", "Radio One", "radio");
             add("3", "<i>Film</i> (2019)", "movie");
             add("unavail:s:abc", "Old Film", "movie");
             add("4", "Show", "series");
             add("unavail:v:def", "Other Show", "series");
             auto* screen = new LibraryScreen(items, LibrarySources{}, owner);
             return QVariantMap{{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}};
         }},
        {QStringLiteral("screens/SeriesDetailScreen.qml"),
         [](QObject* owner) {
             // The page of a series as the sample panel answers it.
             static ManualFrameScheduler frames;
             SeriesDetailSources sources;
             sources.frames = &frames;
             sources.languageCode = QStringLiteral("en");
             auto* state = new SeriesDetailScreenState(owner);
             state->setSources(sources);
             Channel series;
             series.id = QStringLiteral("70000");
             series.name = QStringLiteral("<b>Breaking Bad</b>");
             series.groupTitle = QStringLiteral("Drama");
             series.type = QStringLiteral("series");
             // The series is set before the answer is applied, as the answer holds the details and
             // episodes that belong to it.
             state->setSeries(series);
             // No pictures: the smoke engine has no image providers.
             state->applyAnswer(QJsonDocument::fromJson(R"({
                 "info": {"plot": "<i>A plot</i>", "cast": "Ada Lane", "genre": "Drama", "rating": "8.4",
                          "releaseDate": "2015-01-20"},
                 "episodes": {"1": [{"id": "11", "episode_num": 1, "title": "<b>Pilot</b>",
                                     "info": {"duration": "00:42:00", "plot": "The first one."}},
                                    {"id": "12", "episode_num": 2}],
                              "2": [{"id": "21", "episode_num": 1, "title": "Back"}]}})").object());
             return QVariantMap{{QStringLiteral("injectedState"), QVariant::fromValue<QObject*>(state)}};
         }},
    };
    // A view without an entry gets an empty map and is loaded as it is. The keys must match the
    // paths from allViews() exactly, since a key that differs is simply not found.
    const auto it = table.constFind(view);
    return it == table.constEnd() ? QVariantMap() : (*it)(owner);
}

} // namespace

// Readable parameter names in gtest's output.
void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

class QmlSmoke : public ::testing::TestWithParam<QString> {};

TEST_P(QmlSmoke, LoadsWithoutWarnings)
{
    const QString view = GetParam();
    {
        QMutexLocker lock(&g_mutex);
        g_messages.clear();
    }
    // Installed before the engine is created, so messages from loading and compiling the view are
    // collected as well.
    g_previous = qInstallMessageHandler(collect);

    // Declared outside the block because the engine's warning handler writes to it by reference
    // and it is read after the engine is gone.
    QStringList engineWarnings;
    {
        // Window, engine and owner are destroyed in reverse order: first the controllers under
        // owner, then the engine, then the window.
        QQuickWindow window;
        window.resize(1280, 820);
        QQmlEngine engine;
        // Lets "import Olvo" find the module in the resources, for the views and for the singleton
        // probe.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
            for (const QQmlError& e : errors)
                engineWarnings.append(e.toString());
        });
        QObject owner;

        QObject* object = nullptr;
        if (isSingleton(view)) {
            // A singleton is reached through the module, as views use it.
            const QString name = view.section(QLatin1Char('/'), -1).chopped(4);
            QQmlComponent probe(&engine);
            // The type name is the file name without its last four characters, ".qml": "Foo.qml"
            // gives "Foo". Binding a property to that name makes the engine create the singleton,
            // which can't be created as a component of its own.
            probe.setData(QStringLiteral("import QtQuick\nimport Olvo\nQtObject { property var s: %1 }\n").arg(name).toUtf8(), QUrl());
            object = probe.create();
            // A failed probe is noted and the test goes on, so the clean-up below still runs;
            // deleting a null pointer has no effect.
            EXPECT_NE(object, nullptr) << probe.errorString().toStdString();
        } else {
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Olvo/") + view));
            ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
            // The properties are handed over as part of the creation, so required ones are
            // satisfied and the bindings do not first run against missing controllers.
            object = component.createWithInitialProperties(propertiesFor(view, &owner));
            ASSERT_NE(object, nullptr) << component.errorString().toStdString();
            // A visual item is put into the window and given its full size, since an item outside
            // a window is not drawn. Other objects are only created and kept through the frames.
            if (auto* item = qobject_cast<QQuickItem*>(object)) {
                item->setParentItem(window.contentItem());
                item->setSize(QSizeF(1280, 820));
            }
        }
        window.show();
        // A few frames drawn: bindings, polish and the scene graph have run.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(olvotest::nextFrame(&window)) << "no frame drawn";
        // Events still queued are delivered while the view exists, so a warning they cause is
        // collected too.
        QCoreApplication::processEvents();
        // The parent item set above does not own the view, so it is deleted by hand. This comes
        // before owner goes, so bindings do not see their controllers vanish under them.
        delete object;
    }
    // Put back after the block, so messages from the teardown still reach collect(), and before
    // the lock below, which collect() would otherwise wait for if a message came in on this
    // thread.
    qInstallMessageHandler(g_previous);

    QMutexLocker lock(&g_mutex);
    // The offscreen platform's own notices are not about the views.
    g_messages.removeIf([](const QString& m) { return m.contains(QLatin1String("XDG_RUNTIME_DIR")); });
    EXPECT_TRUE(engineWarnings.isEmpty()) << engineWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(QLatin1Char('\n')).toStdString();
}

// The list of views is read when gtest registers its tests, so the module's resources have to be
// available by then. A new QML file in the module gets a test without any change here.
INSTANTIATE_TEST_SUITE_P(AllViews, QmlSmoke, ::testing::ValuesIn(allViewsVector()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString name = info.param;
                             // gtest accepts only letters, digits and underscores in a test name,
                             // so "widgets/CodeKeypad.qml" becomes "widgets_CodeKeypad_qml". The
                             // results must stay unique: two paths that differ only in a replaced
                             // character would clash.
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return name.toStdString();
                         });

// The set of views comes from the resources: an empty set means the module
// is missing, which must not pass silently.
TEST(QmlSmokeViews, ModuleHasViews)
{
    // Two known paths, spelled as allViews() returns them, so the test also notices if the
    // resource prefix is no longer cut off correctly.
    EXPECT_TRUE(allViews().contains(QStringLiteral("screens/HomeScreen.qml")));
    EXPECT_TRUE(allViews().contains(QStringLiteral("screens/SplashScreen.qml")));
}
