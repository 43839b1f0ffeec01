#pragma once

#include "channels/binary_messenger.h"

// The application's end of the host channels. The entry point installs the
// messenger the host passed in; tests install one side of an
// InProcessMessenger. Until one is installed (and after `install(nullptr)`)
// `get()` returns a messenger with no peer: every message gets the empty
// reply, so a method call reads as not implemented.
//
//   MethodChannel channel(HostMessenger::get(), QString::fromLatin1(HostChannelNames::deviceId));
//   MethodResponse r = co_await channel.invoke(QStringLiteral("getStableDeviceId"), {}, 3000);
class HostMessenger {
public:
    static BinaryMessenger* get(); // never null
    static void install(BinaryMessenger* messenger);
};
