#pragma once

// Names of the method channels that the host answers.
namespace HostChannelNames {
// "getStableDeviceId" → {id, source}; "getDeviceProfile" → profile map;
// "hasFirebaseConfig" → false; anything else → not implemented.
inline constexpr const char* deviceId = "app.olvoplayer.tv/device_id";
// "toggleFullScreen" → true; "isFullScreen" → bool.
inline constexpr const char* window = "app.olvoplayer/window";
}
