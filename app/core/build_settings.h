#pragma once

// Settings of the build: where the backend and its web site are, and the
// backend's app key. Read once at start from, in this order of precedence:
//
//   1. the environment: OLVO_BACKEND_URL, OLVO_BACKEND_APP_KEY, OLVO_WEB_ORIGIN,
//      OLVO_POSTER_BASE_URL
//   2. a JSON file: the path in OLVO_SETTINGS_FILE, else
//      "<config dir>/OlvoPlayer/build_settings.json", with the members
//      "backend_base_url", "backend_app_key", "web_site_origin",
//      "poster_base_url" (all optional)
//   3. the defaults below
//
// Defaults: backend base URL and web site origin "http://127.0.0.1:18080"
// (the local sample provider of scripts/run), app key "mint-gale" (the
// backend's public client key that every request carries in its "apikey"
// header; it grants nothing on its own and is no secret); the public poster
// image service "https://image.tmdb.org".
//
// An origin must be https, or http on a loopback host (127.0.0.1, ::1,
// localhost), with no user name, password, query or fragment; a trailing "/"
// is dropped. A key must be 1 to 256 printable ASCII characters without
// spaces. A value that breaks these rules is ignored (with a warning that
// never shows the key) and the next source is used.

#include <QProcessEnvironment>
#include <QString>

struct BuildSettings {
    QString backendBaseUrl;
    QString backendAppKey;
    QString webSiteOrigin;
    // The public poster image service (its images are "<base>/t/p/<size>/<key>.jpg").
    QString posterBaseUrl;

    // "<base>/functions/v1/<name>".
    QString functionUrl(const QString& name) const;
    // The same for any base URL; trailing "/" of `base` are dropped.
    static QString functionUrlOf(QString base, const QString& name);

    static BuildSettings defaults();
    static QString defaultConfigPath();
    static BuildSettings load(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

    static const BuildSettings& instance();
    static void install(const BuildSettings& settings);

    static bool isAcceptableOrigin(const QString& url);
    static bool isAcceptableKey(const QString& key);

    bool operator==(const BuildSettings&) const = default;
};
