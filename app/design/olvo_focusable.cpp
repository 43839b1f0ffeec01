/*
 * Computes the look of a focusable tile and the scroll offset that brings an item into view. The
 * QVariantMap methods repack the plain structs for QML, so their string keys are a contract with
 * the QML that reads them.
 */
#include "design/olvo_focusable.h"

#include "design/olvo_focus_frame.h"

#include <QVariantMap>

OlvoFocusableLook olvoFocusableLook(bool focused, bool calm, double focusScale)
{
    OlvoFocusableLook l;
    l.borderWidth = focused ? 2.5 : 2;
    l.borderColor = focused ? Palette::accent : QColor(Qt::transparent);
    l.hasGlow = focused;
    l.glowColor = focused ? QColor(0xA8, 0x55, 0xF7, 0x66) : QColor(Qt::transparent);
    l.glowBlur = focused ? 26 : 0;
    l.glowSpread = focused ? 1 : 0;
    l.scale = !calm && focused ? focusScale : 1.0;
    l.animMs = calm ? 0 : 200;
    return l;
}

QVariantMap OlvoFocusableLooks::focusable(bool focused, bool calm, double focusScale) const
{
    const OlvoFocusableLook l = olvoFocusableLook(focused, calm, focusScale);
    return {{QStringLiteral("borderWidth"), l.borderWidth}, {QStringLiteral("borderColor"), l.borderColor},
            {QStringLiteral("hasGlow"), l.hasGlow},         {QStringLiteral("glowColor"), l.glowColor},
            {QStringLiteral("glowBlur"), l.glowBlur},       {QStringLiteral("glowSpread"), l.glowSpread},
            {QStringLiteral("scale"), l.scale},             {QStringLiteral("animMs"), l.animMs}};
}

QVariantMap OlvoFocusableLooks::frame(int level, double lift, double scale) const
{
    // Keeps the cast inside the three levels: 5 is taken as 2 and -1 as 0.
    const FocusFrameMotion m = focusFrameMotion(MotionLevel(std::clamp(level, 0, 2)), lift, scale);
    return {{QStringLiteral("durationMs"), m.durationMs}, {QStringLiteral("lift"), m.lift}, {QStringLiteral("scale"), m.scale}};
}

double ensureVisibleOffset(double itemPos, double itemExtent, double viewportExtent, double contentExtent, double alignment)
{
    // An item at 500, 100 long, in a 400 viewport over 1000 of content with alignment 0.5 wants
    // 500 - 0.5 * 300 = 350, within the maximum of 600. An item at 0 wants -150 and gets 0.
    const double want = itemPos - alignment * (viewportExtent - itemExtent);
    const double maxOffset = std::max(0.0, contentExtent - viewportExtent);
    return std::clamp(want, 0.0, maxOffset);
}
