#pragma once

#include <QString>

#include <functional>

// User-visible texts by key, in the current UI language. Keys the
// localisation tables do not hold yet fall back to the English texts of the
// keys the core services use; any other unknown key answers itself.
using UiTextLookup = std::function<QString(const QString& key)>;

QString uiText(const QString& key);
// Points the lookup at another source (the localisations); empty restores the default.
void setUiTextLookup(UiTextLookup lookup);

// "Try again in {s} s" with the seconds filled in.
QString pinTryAgainInSeconds(int seconds);
