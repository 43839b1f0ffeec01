#pragma once

// The root object of the user interface. It provides the one application
// state (`provider`) to every view, starts on the splash screen and
// replaces it with the home screen once the splash is done; the QML shell
// (AppShell.qml) shows whichever `screen` names and builds its views again
// whenever `generation` moves (language or seller branding changed).

#include "navigation/navigator.h"
#include "screens/splash_screen.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppProvider;
class StartupSpan;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

class OlvoPlayerApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged FINAL)
    Q_PROPERTY(QObject* provider READ providerObject CONSTANT FINAL)
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged FINAL)
    // The root navigator the shell shows; the splash is its first route and
    // the home screen replaces it.
    Q_PROPERTY(Navigator* navigator READ navigator CONSTANT FINAL)
public:
    explicit OlvoPlayerApp(QObject* parent = nullptr);
    ~OlvoPlayerApp() override;

    // "splash" until the splash is done, then "home".
    QString screen() const { return _screen; }

    SplashController& splash() { return _splash; }
    Navigator* navigator() { return &_navigator; }

    // The application state; the splash runs its init and start-up sync.
    // Set before `start`; not owned.
    void setProvider(AppProvider* provider);
    AppProvider* provider() const { return _provider; }
    QObject* providerObject() const;
    int generation() const { return _generation; }

    // Puts the shell view into `window`.
    bool attach(QQmlEngine* engine, QQuickWindow* window);
    // Starts the splash.
    void start();

Q_SIGNALS:
    void screenChanged();
    void generationChanged();
    // The first frame of each screen reached the window.
    void splashShown();
    void homeShown();
    // The first frame of the home screen with live channels in the catalogue.
    void catalogShown();

private:
    void setScreen(const QString& screen);
    // The splash is done: the home, once the splash has been drawn.
    void leaveSplash();
    void onFrameSwapped();
    // Once the splash is drawn and the init is done: the home's page is
    // built under the splash, so it shows as soon as the minimum ends.
    void prepareHome();
    Route* homeRoute();
    void rebuild(const QString& why);

    QString _screen = QStringLiteral("splash");
    Navigator _navigator;
    SplashController _splash;
    AppProvider* _provider = nullptr;
    int _generation = 0;
    QString _language;
    QPointer<QQuickWindow> _window;
    QPointer<QQuickItem> _shell;
    QPointer<Route> _home;
    QElapsedTimer _sinceStart;
    bool _splashFramed = false;
    bool _homeFramed = false;
    bool _catalogFramed = false;
    // The start-up timeline: from the splash's start to its first frame,
    // and from the home's push to its first frame.
    std::unique_ptr<StartupSpan> _toSplashFrame;
    std::unique_ptr<StartupSpan> _toHomeFrame;
};
