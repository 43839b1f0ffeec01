#pragma once

// The look of a tile whose focus the caller tracks: accent border, glow and
// an optional scale that calm devices skip.

#include "theme/app_theme.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct OlvoFocusableLook {
    double borderWidth;
    QColor borderColor;
    bool hasGlow;
    QColor glowColor;
    double glowBlur;
    double glowSpread;
    double scale;
    int animMs; // 0: changes at once
    bool operator==(const OlvoFocusableLook&) const = default;
};

OlvoFocusableLook olvoFocusableLook(bool focused, bool calm, double focusScale);

// The scroll offset that shows an item at `alignment` of the viewport (0 the
// leading edge, 1 the trailing one), clamped to the scrollable range.
double ensureVisibleOffset(double itemPos, double itemExtent, double viewportExtent, double contentExtent, double alignment);

// QML face of the rule, for `OlvoFocusable.qml`.
class OlvoFocusableLooks : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FocusLooks)
    QML_SINGLETON
public:
    Q_INVOKABLE QVariantMap focusable(bool focused, bool calm, double focusScale) const;
    // The frame's motion: duration, effective lift and scale for a level (0..2).
    Q_INVOKABLE QVariantMap frame(int level, double lift, double scale) const;
    Q_INVOKABLE double ensureVisibleOffset(double itemPos, double itemExtent, double viewportExtent, double contentExtent,
                                           double alignment) const
    {
        return ::ensureVisibleOffset(itemPos, itemExtent, viewportExtent, contentExtent, alignment);
    }
};
