/*
 * Answers the view's role reads for categories and items from a little stored state plus the
 * callbacks of a source. The category model keeps its names and the item model only a row count,
 * which reset() takes from the source. Names, titles, pictures and headers are worked out again
 * from the Channel at each read. A new source therefore reaches the view only once a reset or a
 * change signal makes it read again.
 */
#include "screens/browser_models.h"

#include "design/browser_metrics.h"
#include "services/display_title.h"
#include "services/image_caches.h"
#include "models/text_sanitizer.h"

void BrowserCategoryModel::setNames(const QStringList& names)
{
    // The comparison covers order as well as content, so the same names in another order also
    // reset.
    if (names != _names) {
        beginResetModel();
        _names = names;
        endResetModel();
        return;
    }
    // An empty list has no last row to name: index(-1) would be invalid. Three names signal rows 0
    // to 2.
    if (!_names.isEmpty())
        emit dataChanged(index(0), index(int(_names.size()) - 1));
}

int BrowserCategoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_names.size());
}

QVariant BrowserCategoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _names.size())
        return {};
    const QString& name = _names.at(index.row());
    switch (role) {
    // Only the label is cleaned or replaced; NameRole and the callbacks get the stored name
    // unchanged, so it can serve as a key.
    case LabelRole: return _source.label ? _source.label(name) : TextSanitizer::clean(name);
    case NameRole: return name;
    case SelectedRole: return _source.selected ? _source.selected(index.row(), name) : false;
    case LockedRole: return _source.locked ? _source.locked(name) : false;
    default: return {};
    }
}

QHash<int, QByteArray> BrowserCategoryModel::roleNames() const
{
    return {{LabelRole, "label"}, {NameRole, "name"}, {SelectedRole, "selected"}, {LockedRole, "locked"}};
}

void BrowserItemsModel::reset()
{
    beginResetModel();
    // The count stays fixed between resets, so rowCount() keeps agreeing with what the view was
    // told. A negative count becomes 0.
    _count = _source.count ? std::max(0, _source.count()) : 0;
    endResetModel();
}

void BrowserItemsModel::rowsChanged(int first, int last)
{
    // With 50 rows, a window of 40..59 repaints 40..49, while 60..79 ends up as 60..49 and signals
    // nothing.
    first = std::max(first, 0);
    last = std::min(last, _count - 1);
    if (first <= last)
        emit dataChanged(index(first), index(last));
}

void BrowserItemsModel::favoritesChanged()
{
    if (_count > 0)
        emit dataChanged(index(0), index(_count - 1), {FavoriteRole});
}

int BrowserItemsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _count; }

QVariant BrowserItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _count || !_source.itemAt)
        return {};
    // Foreign roles leave before itemAt, which may ask for a window to load. The test needs
    // NameRole first and LockKeyRole last in the enum, so a new role belongs between them.
    if (role < NameRole || role > LockKeyRole)
        return {};
    const std::optional<Channel> item = _source.itemAt(index.row());
    if (role == PlaceholderRole)
        return !item.has_value();
    if (role == NumberRole)
        return index.row() + 1;
    // A row without an item still answers each role with the type a loaded row gives: bool, map or
    // string.
    if (!item) {
        if (role == BlockedRole)
            return false;
        if (role == HeadersRole)
            return QVariantMap();
        if (role == FavoriteRole)
            return false;
        return QString();
    }
    const Channel& c = *item;
    // Whatever is not a series counts as a movie here, live channels included, so KindRole uses
    // this value only for posters.
    const QString kind = c.isType(QStringLiteral("series")) ? QStringLiteral("series") : QStringLiteral("movie");
    switch (role) {
    case NameRole: return TextSanitizer::clean(c.name);
    case TitleRole: return DisplayTitle::of(TextSanitizer::clean(c.name), kind).name;
    case YearRole: return DisplayTitle::of(TextSanitizer::clean(c.name), kind).year.value_or(QString());
    case BadgeRole: return browser_metrics::qualityBadge(c.name);
    case HintRole: return c.tvgProgram.value_or(QString()).trimmed();
    case LetterRole:
        return _source.posters ? browser_metrics::posterLetter(c.name, kind) : browser_metrics::logoLetter(c.name);
    case PictureRole: {
        const QString url = browser_metrics::fetchablePictureUrl(c.logoUrl.value_or(QString()));
        return _source.posters && !url.isEmpty() ? tieredPosterUrl(url) : url;
    }
    case HeadersRole: {
        // The headers belong to the URL that PictureRole returns, so both roles must derive it by
        // the same steps.
        if (!_source.posters)
            return QVariantMap();
        const QString url = browser_metrics::fetchablePictureUrl(c.logoUrl.value_or(QString()));
        if (url.isEmpty())
            return QVariantMap();
        return posterHeadersFor(tieredPosterUrl(url), url).value_or(QVariantMap());
    }
    case KindRole: return _source.posters ? kind : c.typeLower();
    case BlockedRole: return _source.blocked ? _source.blocked(c) : false;
    case LockKeyRole: return _source.lockKey ? _source.lockKey(c) : QString();
    case FavoriteRole:
        return _source.posters && kind == QLatin1String("movie") && _source.favorite && _source.favorite(c);
    default: return {};
    }
}

QHash<int, QByteArray> BrowserItemsModel::roleNames() const
{
    return {{NameRole, "name"},       {TitleRole, "title"},   {YearRole, "year"},
            {NumberRole, "number"},   {BadgeRole, "badge"},   {HintRole, "hint"},
            {LetterRole, "letter"},   {PictureRole, "picture"}, {KindRole, "kind"},
            {PlaceholderRole, "placeholder"}, {BlockedRole, "blocked"},
            {HeadersRole, "headers"}, {FavoriteRole, "favorite"}, {LockKeyRole, "lockKey"}};
}
