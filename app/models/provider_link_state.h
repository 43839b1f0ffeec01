#pragma once

// Whether the device record links a provider playlist.
enum class ProviderLinkState { ready, restoring, invalid };
