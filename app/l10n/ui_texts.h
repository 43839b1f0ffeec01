#pragma once

#include <QString>

// User-visible texts by key, in the current UI language. Keys the
// localisation tables do not hold yet fall back to the English texts of the
// keys the core services use; any other unknown key answers itself.
QString uiText(const QString& key);

// "Try again in {s} s" with the seconds filled in.
QString pinTryAgainInSeconds(int seconds);
