#pragma once

// The root object of the user interface. It starts on the splash screen and
// replaces it with the home screen once the splash is done; the QML shell
// (AppShell.qml) shows whichever `screen` names.

#include "navigation/navigator.h"
#include "screens/splash_screen.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

class OlvoPlayerApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged FINAL)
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

    // Puts the shell view into `window`.
    bool attach(QQmlEngine* engine, QQuickWindow* window);
    // Starts the splash.
    void start();

Q_SIGNALS:
    void screenChanged();
    // The first frame of each screen reached the window.
    void splashShown();
    void homeShown();

private:
    void setScreen(const QString& screen);
    void onFrameSwapped();

    QString _screen = QStringLiteral("splash");
    Navigator _navigator;
    SplashController _splash;
    QPointer<QQuickWindow> _window;
    QPointer<QQuickItem> _shell;
    QElapsedTimer _sinceStart;
    bool _splashFramed = false;
    bool _homeFramed = false;
};
