#pragma once

// Whether the live channels may still change without the user: the
// provider link is being restored, the app is loading the catalogue, or the
// live section is loading.

class AppProvider;

bool liveListRestoring(const AppProvider& app);
