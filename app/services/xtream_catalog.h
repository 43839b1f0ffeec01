#pragma once

#include "models/channel.h"
#include "services/xtream_client.h"

#include <QHash>
#include <QJsonArray>
#include <QList>

#include <optional>

struct XtreamLiveLists {
    QList<Channel> live;
    QList<Channel> radios;
};

// The live channels and radios of a "get_live_streams" answer, in provider
// order: stream URLs built from the login, categories named from the
// category list ("Uncategorized" when unknown), radios by their stream type
// "radio_streams", archive days from "tv_archive_duration" when "tv_archive"
// is 1. Items without a usable stream id or name are skipped.
XtreamLiveLists xtreamLiveToChannels(const QJsonArray& items, const QHash<QString, QString>& categoriesById,
                                     const XtreamCredentials& creds);

// The same from a downloaded "get_live_streams" answer in a file, which is
// scanned row by row; an answer outside the scanner's subset (another shape,
// odd values, broken text) is read as a whole document instead, with the
// same result. None when the file cannot be read or is not JSON.
std::optional<XtreamLiveLists> xtreamLiveFromFile(const QString& path, const QHash<QString, QString>& categoriesById,
                                                  const XtreamCredentials& creds);

// The text of a JSON member that may come as a string or a number.
QString xtreamText(const QJsonValue& v);
