#pragma once

// How screens open the standard player: the route arguments of an item,
// the instant left-to-right page route, the push that the TV browser makes
// itself on OK, and the callback other screens hand to the engine router.

#include "models/channel.h"
#include "services/live_engine_router.h"

#include <QVariantMap>

class Navigator;
class Route;

namespace PlayerRoute {
// url, title, type, logo URL, programme hint, storage id, poster URL (the
// logo again) and group title.
QVariantMap argsFor(const Channel& channel);
// Pushes the player for an item exactly as given.
Route* push(Navigator& navigator, const Channel& channel);
// What the TV browser does on OK for a live channel or radio (and a film
// the router leaves to the standard player): prewarm the stream's host,
// prepare the item for the in-process engine, push the player.
Route* pushDirect(Navigator& navigator, const Channel& channel);
// The standard-player callback of `LiveEngineRouter::open`: pushes the
// player and completes when it is popped.
LiveEngineRouter::OpenStandard standardOpener(Navigator* navigator);
}
