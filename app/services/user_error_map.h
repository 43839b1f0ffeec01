#pragma once

// Turns error texts and caught errors into one of ten user-facing
// messages, and those into their localised texts.

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

#include <exception>
#include <functional>

struct HttpResponse;
class AppLocalizations;
class QSslError;

enum class UserMsg { network, invalidCredentials, accountExpired, noChannels, providerBlocked, providerReply, playlistAddress, noPlaylistLinked, storage, generic };
QString userMsgText(UserMsg msg); // "UserMsg.network"

// The localised text of a key, or an empty text when the key is unknown.
using UserTextLookup = std::function<QString(const QString& key)>;

namespace user_error_map {
UserMsg classifyError(const QString& text);
// True when the text tells of this device's storage: full, read-only, or a
// local file or database that could not be written or opened.
bool isStorageFailure(const QString& text);

// An error of the HTTP client: its network error (none for an answered
// request), the status, and whether it was cancelled or ran out of time.
UserMsg classifyHttpError(QNetworkReply::NetworkError error, int status, bool cancelled, bool timedOut);
UserMsg classifyException(const HttpResponse& response);
UserMsg classifyException(QAbstractSocket::SocketError error);
UserMsg classifyException(const QSslError& error);
UserMsg classifyException(const std::exception& error);
UserMsg classifyException(std::exception_ptr error);

QString userMessageKey(UserMsg msg);
QString englishText(UserMsg msg);
QString userMessageText(const UserTextLookup& localizations, UserMsg msg);
QString userMessage(const UserTextLookup& localizations, const QString& text);
// The same with the app's localisations (English where a language lacks the key).
QString userMessageText(const AppLocalizations& localizations, UserMsg msg);
QString userMessage(const AppLocalizations& localizations, const QString& text);
}
