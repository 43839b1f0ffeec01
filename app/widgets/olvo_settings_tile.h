#pragma once

// The row elements of the settings screens: an activatable row (tile), a
// read-only row (info row), a group header and the value pill. Each is an
// immutable description; `olvoTileLook` and `olvoInfoLook` decide how a
// value shows (pill at the end or a line under the title), the colours of
// busy and destructive rows and what a screen reader announces. The views
// are OlvoSettingsTile.qml, OlvoInfoRow.qml, OlvoSettingsSectionHeader.qml
// and OlvoValuePill.qml; they paint the look's fields and nothing else.

#include "design/olvo_tokens.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <optional>

// The trailing chevron of a row that opens something; it is drawn turned
// to the reading way.
inline const QString kOlvoChevron = QStringLiteral("\u203A");

// The longest value that still fits a pill.
constexpr int kOlvoPillMaxChars = 16;

// True exactly when `compact` is off, the text is present and not empty,
// and `force` is on or the text has at most 16 characters.
bool olvoValueFitsPill(const std::optional<QString>& text, bool compact, bool force);

// The semantics label of a row: the parts present and not empty, joined
// with ". ".
QString olvoSemanticsLabel(const QStringList& parts);

// The value colours by tone (brand: the seller's accent).
QColor olvoSettingsToneColor(OlvoTone tone, const QColor& brandAccent);

struct OlvoSettingsTile {
    QString key;
    QString title;
    QString icon;
    bool activatable = true; // onTap present
    std::optional<QString> hint;
    std::optional<QString> value;
    OlvoTone tone = OlvoTone::brand;
    std::optional<OlvoTone> valueTone;
    bool valueDot = false;
    bool pillAlways = false;
    bool valueLtr = false;
    bool valueMono = false;
    bool destructive = false;
    bool busy = false;
    std::optional<QString> busyText;
    bool autofocus = false;
    bool compact = false;
    bool tall = false;
    QString trailingIcon = kOlvoChevron;
};

struct OlvoInfoRow {
    QString key;
    QString title;
    QString icon;
    std::optional<QString> hint;
    std::optional<QString> detail;
    std::optional<QString> pillText;
    OlvoTone tone = OlvoTone::info;
    bool pillDot = false;
    bool ltr = false;
    bool compact = false;
    bool tall = false;
};

struct OlvoSettingsSectionHeader {
    QString title;
    bool first = false;
};

// What a tile looks like, each time it is built.
struct OlvoTileLook {
    OlvoTone effectiveTone = OlvoTone::brand;
    QColor glow;
    std::optional<QString> shown; // busy text while busy, else the value
    QColor valueColor;
    bool pill = false;
    bool line = false; // the shown value as a line under the title
    bool dot = false;
    bool trailing = true;
    bool enabled = true;
    QString semantics;
};
OlvoTileLook olvoTileLook(const OlvoSettingsTile& tile, const QColor& brandAccent);

struct OlvoInfoLook {
    QColor pillColor;
    bool pill = false;
    // Compact rows show the pill's text as a line instead.
    bool pillLine = false;
    bool detail = false;
    QString semantics;
};
OlvoInfoLook olvoInfoLook(const OlvoInfoRow& row, const QColor& brandAccent);

// The maps the views bind to ("kind": "tile", "info" or "header").
QVariantMap olvoTileMap(const OlvoSettingsTile& tile, const QColor& brandAccent);
QVariantMap olvoInfoMap(const OlvoInfoRow& row, const QColor& brandAccent);
QVariantMap olvoHeaderMap(const OlvoSettingsSectionHeader& header);
