/*
 * Sorts failures into the ten UserMsg values and turns each value into text for the user. Error
 * texts go through classifyError, a chain of phrase tests where the first match wins. HTTP results
 * are judged by their flags, network error and status, and exceptions by their type first and then
 * by their text. The chosen value becomes a localisation key, which is looked up in a callback or
 * in AppLocalizations. Nothing is kept between calls except the compiled patterns.
 */
#include "services/user_error_map.h"

#include "l10n/app_localizations.h"
#include "services/http_client.h"
#include "services/xtream_client.h"
#include "utils/engine_op_trace.h"

#include <QRegularExpression>
#include <QSslError>

// The enum value is the index into the table, so the names must stand in the order in which
// UserMsg declares them. A value added to the enum needs its name at the same place here, or the
// read goes wrong or past the end.
QString userMsgText(UserMsg msg)
{
    static const char* names[] = {"network", "invalidCredentials", "accountExpired", "noChannels", "providerBlocked",
                                  "providerReply", "playlistAddress", "noPlaylistLinked", "storage", "generic"};
    return QStringLiteral("UserMsg.") + QLatin1String(names[int(msg)]);
}

namespace {
// The search is case-sensitive and the phrases are in lower case, so callers pass text that is
// already lower-cased.
bool containsAny(const QString& text, std::initializer_list<const char*> phrases)
{
    for (const char* p : phrases)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}
} // namespace

// Lower-cases the text itself, because it can be called directly with a raw message as well as
// from classifyError.
bool user_error_map::isStorageFailure(const QString& raw)
{
    const QString t = raw.toLower();
    // SQLite's and the file system's own words, and the local writers'.
    return containsAny(t, {"database or disk is full", "disk is full", "no space left", "disk i/o error",
                           "readonly database", "read-only file system", "unable to open database file",
                           "could not save the catalogue", "could not write", "could not flush",
                           "could not create the prepared store", "could not move a prepared store",
                           "could not open a prepared store file for writing"});
}

// The order of the tests decides when a text holds several phrases. "Request failed: connection
// timed out" gives providerReply, since "request failed" is tested before the network words.
// Moving a test changes the message for such texts.
UserMsg user_error_map::classifyError(const QString& raw)
{
    const QString t = raw.toLower();
    // An error without any words tells nothing about its cause, so it gets the general message.
    if (t.trimmed().isEmpty())
        return UserMsg::generic;
    // Storage comes ahead of the provider and network tests, so a local write failure is not
    // blamed on the provider when its text also mentions a connection.
    if (isStorageFailure(t))
        return UserMsg::storage;
    // Matches 401 and 403 alone; the word boundary keeps a longer number such as 4010 from
    // matching.
    static const QRegularExpression status4xx(QStringLiteral("status code of 40[13]\\b"));
    if (t.contains(QLatin1String("invalid xtream credentials")) || status4xx.match(t).hasMatch())
        return UserMsg::invalidCredentials;
    if (t.contains(QLatin1String("account expired or banned")))
        return UserMsg::accountExpired;
    if (containsAny(t, {"returned 0 channels", "returned no live channels", "returned 0 usable records"}))
        return UserMsg::noChannels;
    if (t.contains(QLatin1String("provider is blocking")))
        return UserMsg::providerBlocked;
    if (containsAny(t, {"no provider account", "no server credentials"}))
        return UserMsg::noPlaylistLinked;
    if (containsAny(t, {"playlist input is empty", "invalid url", "missing username", "selected file is empty"}))
        return UserMsg::playlistAddress;
    if (containsAny(t, {"not valid json", "holds no channel list", "request failed", "formatexception"}))
        return UserMsg::providerReply;
    // Catches texts such as "HTTP 503 for ...", written in lower case here because t is. The
    // status is not looked at, so "HTTP 403 for ..." also ends as providerReply and not as
    // invalidCredentials.
    static const QRegularExpression httpFor(QStringLiteral("\\bhttp \\d{3} for\\b"));
    if (httpFor.match(t).hasMatch())
        return UserMsg::providerReply;
    // These words are broad, "connection" and "network" above all, so they stand last and catch
    // what the more specific phrases left over.
    if (containsAny(t, {"timeout", "timed out", "dioexception", "socketexception", "clientexception", "httpexception",
                        "tlsexception", "handshake", "connection", "failed host lookup", "network"}))
        return UserMsg::network;
    return UserMsg::generic;
}

// The time-out flag is tested before the cancel flag, so a request that carries both is reported
// as a network problem and not with the general message.
UserMsg user_error_map::classifyHttpError(QNetworkReply::NetworkError error, int status, bool cancelled, bool timedOut)
{
    using E = QNetworkReply::NetworkError;
    if (timedOut)
        return UserMsg::network; // connect, send and receive time-outs
    if (cancelled)
        return UserMsg::generic;
    // A status alone does not prove a usable answer. Qt's content, protocol and server errors lie
    // between the two bounds, so a 404 with ContentNotFoundError counts as answered. A 200 whose
    // connection then broke with RemoteHostClosedError lies below them and falls through to
    // network.
    const bool answered = status > 0
        && (error == E::NoError || (error >= E::ContentAccessDenied && error <= E::UnknownServerError));
    if (answered) {
        // A bad response: the server answered with an error status.
        if (status == 401 || status == 403)
            return UserMsg::invalidCredentials;
        return UserMsg::providerReply;
    }
    switch (error) {
    case E::OperationCanceledError: return UserMsg::generic;
    case E::SslHandshakeFailedError: return UserMsg::network; // bad certificate
    default: return UserMsg::network;                          // connection errors and unknown ones
    }
}

UserMsg user_error_map::classifyException(const HttpResponse& r)
{
    return classifyHttpError(r.error, r.status, r.cancelled, r.timedOut);
}

UserMsg user_error_map::classifyException(QAbstractSocket::SocketError) { return UserMsg::network; }
UserMsg user_error_map::classifyException(const QSslError&) { return UserMsg::network; }

// Known types are judged before the text, because what() need not contain a phrase that
// classifyError recognises. The casts work on pointers, so a type that does not match gives null
// and the next test runs.
UserMsg user_error_map::classifyException(const std::exception& error)
{
    // A time-out or a request that reached no server says so before its text.
    if (dynamic_cast<const EngineOpTimeout*>(&error))
        return UserMsg::network;
    if (const auto* x = dynamic_cast<const XtreamError*>(&error)) {
        // Other kinds of XtreamError go on to the text test below, where their wording picks the
        // message.
        if (x->kind() == XtreamError::Kind::Timeout || x->kind() == XtreamError::Kind::Network)
            return UserMsg::network;
    }
    return classifyError(QString::fromUtf8(error.what()));
}

// An exception_ptr cannot be inspected directly, so it is thrown again and caught by reference,
// which keeps the real type for the casts in the overload above. A null pointer, or a thrown
// object that is not a std::exception, ends as generic.
UserMsg user_error_map::classifyException(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return classifyException(e);
    } catch (...) {
    }
    return UserMsg::generic;
}

QString user_error_map::userMessageKey(UserMsg msg)
{
    switch (msg) {
    case UserMsg::network: return QStringLiteral("providerUnreachable");
    case UserMsg::invalidCredentials: return QStringLiteral("errInvalidCredentials");
    case UserMsg::accountExpired: return QStringLiteral("errAccountExpired");
    case UserMsg::noChannels: return QStringLiteral("errNoChannels");
    case UserMsg::providerBlocked: return QStringLiteral("errProviderBlocked");
    case UserMsg::providerReply: return QStringLiteral("errProviderReply");
    case UserMsg::playlistAddress: return QStringLiteral("errPlaylistAddress");
    case UserMsg::noPlaylistLinked: return QStringLiteral("errNoPlaylistLinked");
    case UserMsg::storage: return QStringLiteral("errStorageFull");
    case UserMsg::generic: return QStringLiteral("errGeneric");
    }
    // Reached when the value is none of the enumerators, for example after a cast from a number.
    return QStringLiteral("errGeneric");
}

QString user_error_map::englishText(UserMsg msg)
{
    switch (msg) {
    case UserMsg::network: return QStringLiteral("Can't reach your provider right now — check your connection or try again shortly.");
    case UserMsg::invalidCredentials: return QStringLiteral("Your provider rejected the login. Check your username and password.");
    case UserMsg::accountExpired: return QStringLiteral("This provider account has expired or has been disabled.");
    case UserMsg::noChannels: return QStringLiteral("Your provider returned no channels.");
    case UserMsg::providerBlocked: return QStringLiteral("Your provider is blocking this request. Ask them for an Xtream login.");
    case UserMsg::providerReply: return QStringLiteral("Your provider sent a reply the app could not read. Try again shortly.");
    case UserMsg::playlistAddress: return QStringLiteral("That playlist address does not look right.");
    case UserMsg::noPlaylistLinked: return QStringLiteral("No playlist is linked yet. Open Settings to add one.");
    case UserMsg::storage: return QStringLiteral("This device's storage is full or can't be written to. Free up some space and try again.");
    case UserMsg::generic: return QStringLiteral("Something went wrong. Please try again.");
    }
    return {};
}

QString user_error_map::userMessageText(const UserTextLookup& localizations, UserMsg msg)
{
    // An empty std::function must not be called, as that throws std::bad_function_call. Without a
    // callback, or when it returns an empty text for the key, the English sentence is used.
    if (localizations) {
        const QString t = localizations(userMessageKey(msg));
        if (!t.isEmpty())
            return t;
    }
    return englishText(msg);
}

QString user_error_map::userMessage(const UserTextLookup& localizations, const QString& text)
{
    return userMessageText(localizations, classifyError(text));
}

// Unlike the callback version, this one hands back what text() returns without testing it for
// empty.
QString user_error_map::userMessageText(const AppLocalizations& localizations, UserMsg msg)
{
    return localizations.text(userMessageKey(msg));
}

QString user_error_map::userMessage(const AppLocalizations& localizations, const QString& text)
{
    return userMessageText(localizations, classifyError(text));
}
