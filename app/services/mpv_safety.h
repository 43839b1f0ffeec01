#pragma once

// What keeps outside input from steering the playback engine: only network
// URL schemes are opened, FFmpeg's protocol list never includes local
// files, and engine texts (which carry stream URLs with credentials) are
// scrubbed before they reach a log line.

#include <QMap>
#include <QString>

namespace MpvSafety {
// The schemes a stream URL may use.
bool isAllowedUrl(const QString& url);
// A link from stored or synced data that may be handed to the engine: a
// well-formed stream URL (`XtreamClient::isValidStreamUrl`) that
// `isAllowedUrl` admits.
bool isPlayableStreamUrl(const QString& url);
// The FFmpeg protocols that the demuxer and the stream layer may open; it
// holds no "file", so an HLS playlist cannot point a segment at a local file.
QString protocolWhitelist();
// Parses "key=value,key=value" (the engine's key-value list form).
QMap<QString, QString> parseKeyValues(const QString& text);
// The FFmpeg option map with our protocol list forced into it.
QMap<QString, QString> withProtocolWhitelist(QMap<QString, QString> options);
// Every URL in `text` reduced to its scheme and host; user names,
// passwords, paths and queries are dropped.
QString scrubEngineText(const QString& text);
// The system's bundle of trusted certificates, or empty when none is found.
QString systemCaFile();
}
