#pragma once

// What Back does on a player screen: leave when an error card shows, when
// the picture is busy (buffering, reconnecting or not up yet) and not
// playing, or when the controls are hidden; otherwise only hide the
// controls.

enum class EngineBackAction { exit, hideControls };

inline EngineBackAction engineBackAction(bool cardShows, bool busy, bool playing, bool controlsVisible)
{
    if (cardShows || (busy && !playing) || !controlsVisible)
        return EngineBackAction::exit;
    return EngineBackAction::hideControls;
}
