#pragma once

// Settings of the build: where the backend and its web site are, and the
// backend's app key. Read once at start from, in this order of precedence:
//
//   1. the environment: OLVO_BACKEND_URL, OLVO_BACKEND_APP_KEY, OLVO_WEB_ORIGIN,
//      OLVO_WHATSAPP_BASE, OLVO_TELEGRAM_BASE, OLVO_POSTER_IMAGE_HOST
//   2. a JSON file: the path in OLVO_SETTINGS_FILE, else
//      "<config dir>/OlvoPlayer/build_settings.json", with the members
//      "backend_base_url", "backend_app_key", "web_site_origin",
//      "whatsapp_base_url", "telegram_base_url", "poster_image_host"
//      (all optional)
//   3. the defaults below
//
// Defaults: backend base URL and web site origin "http://127.0.0.1:18080"
// (the local sample provider of scripts/run), WhatsApp "https://wa.me",
// Telegram "https://t.me", app key "mint-gale" (the
// backend's public client key that every request carries in its "apikey"
// header; it grants nothing on its own and is no secret); the public poster
// image service's host "image.tmdb.org".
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
    // Where the contact card sends a phone number (WhatsApp's click-to-chat
    // address, the digits as the path) and a bare Telegram handle.
    QString whatsAppBaseUrl = QStringLiteral("https://wa.me");
    QString telegramBaseUrl = QStringLiteral("https://t.me");
    // Host of the public movie-poster image service (image paths "/t/p/<size>/...").
    QString posterImageHost = QStringLiteral("image.tmdb.org");
    // The connection check's public targets: the connectivity endpoint
    // (answers 204) and a fixed public IPv4 address with its port.
    QString connectivityCheckUrl = QStringLiteral("https://connectivitycheck.gstatic.com/generate_204");
    QString publicIpv4 = QStringLiteral("1.1.1.1");
    int publicIpv4Port = 443;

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
    // A host name or IPv4 address: 1 to 253 characters of letters, digits, "." and "-".
    static bool isAcceptableHost(const QString& host);

    bool operator==(const BuildSettings&) const = default;
};
