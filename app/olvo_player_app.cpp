#include "olvo_player_app.h"

#include "branding/brand_theme.h"
#include "design/olvo_tokens.h"
#include "l10n/l10n_qml.h"
#include "providers/app_provider.h"
#include "services/branding_service.h"
#include "services/crash/crash_reporter.h"
#include "navigation/app_navigation.h"
#include "navigation/left_screen_trim.h"
#include "screens/media3_screen_routes.h"
#include "utils/page_transitions.h"
#include "utils/startup_span.h"
#include "widgets/pin_pad.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

OlvoPlayerApp::OlvoPlayerApp(QObject* parent) : QObject(parent)
{
    _sinceStart.start();
    Navigator::setRoot(&_navigator);
    // A PIN check shows the pad over the current screen.
    installPinPadView(&_navigator);
    // Where the route policy picks the native engine, its screens open here.
    Media3ScreenRoutes::install();
    // Texts without a font of their own still reach the Noto fonts for the
    // scripts and emoji the type scale's font lacks.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(OlvoType::withFontFallback(QGuiApplication::font()));
    _navigator.pushRoute(new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/SplashScreen.qml")), {},
                                   PageTransitions::fadeSlideRoute()));
    connect(&_splash, &SplashController::finished, this, &OlvoPlayerApp::leaveSplash);
    connect(&_splash, &SplashController::initDone, this, &OlvoPlayerApp::prepareHome);
    connect(this, &OlvoPlayerApp::splashShown, this, &OlvoPlayerApp::prepareHome);
}

OlvoPlayerApp::~OlvoPlayerApp()
{
    delete _shell.data();
}

bool OlvoPlayerApp::attach(QQmlEngine* engine, QQuickWindow* window)
{
    StartupSpan span(QStringLiteral("startup.shell"));
    _window = window;
    AppNavigation::install(window);
    // Every view reaches the application state as `appProvider`.
    engine->rootContext()->setContextProperty(QStringLiteral("appProvider"), _provider);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Olvo/AppShell.qml")));
    QObject* object = component.beginCreate(engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning().noquote() << "[App] shell did not load:" << component.errorString();
        delete object;
        return false;
    }
    component.setInitialProperties(item, {{QStringLiteral("app"), QVariant::fromValue<QObject*>(this)}});
    item->setParentItem(window->contentItem());
    component.completeCreate();
    _shell = item;
    // Frames are swapped on the render thread; count them on ours.
    connect(window, &QQuickWindow::frameSwapped, this, &OlvoPlayerApp::onFrameSwapped, Qt::QueuedConnection);
    // Back at the first route, what the screens that left used goes back.
    new LeftScreenTrim(&_navigator, window, engine, this);
    return true;
}

QObject* OlvoPlayerApp::providerObject() const { return _provider; }

void OlvoPlayerApp::setProvider(AppProvider* provider)
{
    _provider = provider;
    if (!provider)
        return;
    _splash.setInitTask([provider]() { return provider->init(); });
    _splash.setStartupSync([provider]() { return provider->startupSync(); });
    connect(provider, &AppProvider::changed, this, [this](const QString& tag) {
        if (tag == QLatin1String("locale") || tag == QLatin1String("init"))
            rebuild(tag);
    });
    connect(&BrandingService::instance(), &BrandingService::changed, this, [this]() { rebuild(QStringLiteral("branding")); });
}

void OlvoPlayerApp::rebuild(const QString& why)
{
    if (!_provider)
        return;
    const QString code = _provider->languageCode();
    const bool languageMoved = code != _language;
    if (why != QLatin1String("branding") && !languageMoved)
        return;
    _language = code;
    // The views, the texts and the crash reports follow the language.
    L10nQml::instance().setLanguage(code);
    QLocale::setDefault(_provider->currentLocale());
    CrashReporter::instance().setKey(QStringLiteral("locale"), code);
    ++_generation;
    Q_EMIT generationChanged();
}

void OlvoPlayerApp::start()
{
    if (_window && !_splashFramed)
        _toSplashFrame = std::make_unique<StartupSpan>(QStringLiteral("startup.splash_frame"));
    _splash.start();
}

void OlvoPlayerApp::leaveSplash()
{
    // The minimum runs from the start, before the window's first frame; on a
    // slow machine that frame can come later than the splash is done. The
    // home then waits for it, so the splash is always seen.
    if (_window && !_splashFramed) {
        connect(this, &OlvoPlayerApp::splashShown, this, [this]() { setScreen(QStringLiteral("home")); },
                Qt::SingleShotConnection);
        return;
    }
    setScreen(QStringLiteral("home"));
}

Route* OlvoPlayerApp::homeRoute()
{
    if (!_home)
        _home = new Route(QUrl(QStringLiteral("qrc:/Olvo/screens/HomeScreen.qml")), {}, PageTransitions::fadeSlideRoute());
    return _home;
}

void OlvoPlayerApp::prepareHome()
{
    // Not before the splash's first frame (building the home would hold it
    // back) nor before the init (the home would lay out twice).
    if (!_window || !_splashFramed || !_splash.isInitDone() || _home || _screen != QLatin1String("splash"))
        return;
    StartupSpan span(QStringLiteral("startup.home_prepare"));
    _navigator.prepare(homeRoute());
}

void OlvoPlayerApp::setScreen(const QString& screen)
{
    if (_screen == screen)
        return;
    _screen = screen;
    if (screen == QLatin1String("home")) {
        if (_window && !_homeFramed)
            _toHomeFrame = std::make_unique<StartupSpan>(QStringLiteral("startup.home_frame"));
        // The shell's stack builds the page as the route is pushed, unless
        // it was built under the splash.
        StartupSpan create(QStringLiteral("startup.home_create"));
        _navigator.pushReplacement(homeRoute());
    }
    Q_EMIT screenChanged();
    if (_window)
        _window->update();
}

void OlvoPlayerApp::onFrameSwapped()
{
    if (_screen == QLatin1String("splash") && !_splashFramed) {
        _splashFramed = true;
        _toSplashFrame.reset();
        qDebug().noquote() << "[Startup] splash shown after" << _sinceStart.elapsed() << "ms";
        Q_EMIT splashShown();
    } else if (_screen == QLatin1String("home") && !_homeFramed) {
        _homeFramed = true;
        _toHomeFrame.reset();
        qDebug().noquote() << "[Startup] home shown after" << _sinceStart.elapsed() << "ms";
        Q_EMIT homeShown();
    }
    // The frame after the catalogue arrived shows its counts on the home screen.
    if (_homeFramed && !_catalogFramed && _provider && _provider->liveCount() > 0) {
        _catalogFramed = true;
        qDebug().noquote() << "[Startup] home shows the catalogue after" << _sinceStart.elapsed() << "ms: live"
                           << _provider->liveCount() << "movies" << _provider->moviesCount() << "series"
                           << _provider->seriesCount();
        Q_EMIT catalogShown();
    }
}
