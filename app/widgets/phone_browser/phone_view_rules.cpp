/*
 * Adapts the phone browser's layout and text helpers to types QML can bind to. Optional values
 * become empty strings on the way out, and empty strings become absent values on the way in. The
 * numbers pass through unchanged, and no method keeps state, so a binding depends only on its
 * arguments.
 */
#include "widgets/phone_browser/phone_view_rules.h"

#include "models/text_sanitizer.h"
#include "services/display_title.h"
#include "services/stream_host_prewarm.h"
#include "widgets/phone_browser/phone_category_panel.h"
#include "widgets/phone_browser/phone_cells.h"
#include "widgets/phone_browser/phone_notch_rail.h"

namespace {
// QML has no optional to pass, so an empty string stands for a missing caption part.
std::optional<QString> opt(const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); }
QString kindOf(const QString& type)
{
    // Case is ignored, so "Series" counts as a series; any other type, the empty one included, is
    // treated as a movie.
    return type.compare(QLatin1String("series"), Qt::CaseInsensitive) == 0 ? QStringLiteral("series")
                                                                             : QStringLiteral("movie");
}
} // namespace

int PhoneViewRules::liveColumns(double width) const { return phonePaneLiveColumns(width); }
int PhoneViewRules::posterColumns(double width) const { return phonePanePosterColumns(width); }
QString PhoneViewRules::qualityLabel(const QString& name) const { return phoneQualityLabel(name).value_or(QString()); }

QString PhoneViewRules::captionLead(const QString& year, const QString& quality) const
{
    // The lead is built with no tag given, whereas `captionTag` passes all three parts.
    return phoneCaption(opt(year), opt(quality), std::nullopt).lead;
}

QString PhoneViewRules::captionTag(const QString& year, const QString& quality, const QString& tag) const
{
    return phoneCaption(opt(year), opt(quality), opt(tag)).tag;
}

QVariantMap PhoneViewRules::poster(const QString& rawName, const QString& type) const
{
    // The name is cleaned before it is split, so the title parts and the caption come from the
    // same cleaned text.
    const DisplayParts parts = DisplayTitle::of(TextSanitizer::clean(rawName), kindOf(type));
    const PhoneCaptionText caption = phoneCaption(parts.year, parts.qualifier, parts.tag);
    const QString name = parts.name;
    // The initial skips leading spaces, so "  dune" gives "D", while `name` is handed on
    // untrimmed.
    return {{QStringLiteral("name"), name},
            {QStringLiteral("initial"), name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper()},
            {QStringLiteral("lead"), caption.lead},
            {QStringLiteral("tag"), caption.tag}};
}

QString PhoneViewRules::initialOf(const QString& text) const { return phoneInitial(text); }

QVariantList PhoneViewRules::railCenters(double height, double inset) const
{
    // Repacked as variants for QML in the same order: the upper two centres, then the lower two,
    // top to bottom.
    QVariantList out;
    for (double c : phoneNotchRailCenters(height, inset))
        out.append(c);
    return out;
}

double PhoneViewRules::panelRowExtent(double textScale) const { return phonePanelRowExtent(textScale); }

double PhoneViewRules::panelRevealOffset(int index, double rowExtent, double offset, double viewport,
                                         double maxOffset) const
{
    // Only computes an offset; scrolling to it is left to the caller.
    return phonePanelRevealOffset(index, rowExtent, offset, viewport, maxOffset);
}

bool PhoneViewRules::viewportMoved(double before, double after) const { return phonePanelViewportMoved(before, after); }

void PhoneViewRules::prewarm(const QString& url) const { StreamHostPrewarm::prewarm(url); }
