#pragma once

// The host's two method channels, installed on the host's side of the
// messenger. Handlers look only at the method name and answer before they
// return.

#include "channels/binary_messenger.h"
#include "device_identity.h"

#include <QWindow>

#include <functional>

// "app.olvoplayer.tv/device_id": "getDeviceProfile", "getStableDeviceId",
// "hasFirebaseConfig" (false); anything else is not implemented. The
// handler keeps no reference to the window.
struct DeviceIdChannelSources {
    OlvoMacDeviceId::Sources identity;
    std::function<DeviceFacts()> facts;
};
void installDeviceIdChannel(BinaryMessenger& messenger, DeviceIdChannelSources sources);

// "app.olvoplayer/window": "toggleFullScreen" (true, also once the window is
// gone) and "isFullScreen". The handler holds a weak reference only.
void installWindowChannel(BinaryMessenger& messenger, QWindow* window);
