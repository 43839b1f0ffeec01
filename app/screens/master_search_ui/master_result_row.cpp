/*
 * Turns a search hit into the ready-to-show strings and poster data of one row, and keeps the
 * row's two focus flags. Setting a hit rebuilds the whole data block and then announces it with
 * one signal, while the focus flags change on their own through a second signal.
 */
#include "screens/master_search_ui/master_result_row.h"

#include "l10n/app_localizations.h"
#include "services/display_title.h"
#include "services/image_caches.h"
#include "models/text_sanitizer.h"

MasterResultRowData MasterResultRowData::of(const MasterHit& hit, const AppLocalizations& l10n, bool lowTier)
{
    MasterResultRowData d;
    const QString logo = hit.channel.logoUrl.value_or(QString()).trimmed();
    if (!logo.isEmpty()) {
        d.posterUrl = posterUrlForWidth(logo, lowTier ? QStringLiteral("w92") : QStringLiteral("w154"));
        // When no headers come back for the poster, the map stays empty.
        if (const auto h = posterHeadersFor(d.posterUrl, logo))
            d.posterHeaders = *h;
    }
    d.seriesPoster = hit.channel.isType(QStringLiteral("series"));
    // The series flag must be set by now, since it also picks the kind the title is parsed as.
    const QString kind = d.seriesPoster ? QStringLiteral("series") : QStringLiteral("movie");
    d.title = DisplayTitle::of(TextSanitizer::clean(hit.channel.name), kind).lineWithYear();
    d.categoryText = hit.categoryName == Channel::kUncategorized ? l10n.text(u"uncategorized") : hit.categoryName;
    d.goToCategoryText = l10n.text(u"goToCategory");
    return d;
}

MasterResultRowController::MasterResultRowController(QObject* parent) : QObject(parent) {}

void MasterResultRowController::setHit(const MasterHit& hit, const AppLocalizations& l10n, bool lowTier)
{
    _data = MasterResultRowData::of(hit, l10n, lowTier);
    emit hitChanged();
}

void MasterResultRowController::setRowFocused(bool on)
{
    // An unchanged value emits nothing, so bindings are not re-evaluated for no reason.
    if (_rowFocused == on)
        return;
    _rowFocused = on;
    emit focusChanged();
}

void MasterResultRowController::setActionFocused(bool on)
{
    if (_actionFocused == on)
        return;
    _actionFocused = on;
    emit focusChanged();
}
