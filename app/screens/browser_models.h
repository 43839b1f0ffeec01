#pragma once

// The two list models of the browser: the visible categories and the items
// of the selected category. The item model asks its source for each row;
// for movies and series a row outside the loaded window answers as a
// placeholder and asks for its window, and a landed window repaints its
// rows. Focus is not a role: delegates compare their index with the
// screen's focus, so a move repaints two rows.

#include "models/channel.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>
#include <optional>

class BrowserCategoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { LabelRole = Qt::UserRole + 1, NameRole, SelectedRole, LockedRole };

    struct Source {
        std::function<bool(int row, const QString& name)> selected;
        std::function<bool(const QString& name)> locked;
        std::function<QString(const QString& name)> label;
    };

    explicit BrowserCategoryModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setSource(Source s) { _source = std::move(s); }

    // New names reset the model; the same names repaint every row (the
    // selection or a lock moved).
    void setNames(const QStringList& names);
    const QStringList& names() const { return _names; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList _names;
    Source _source;
};

class BrowserItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1, // cleaned display name
        TitleRole,                   // poster title (display title for the kind)
        YearRole,
        NumberRole,
        BadgeRole,
        HintRole,                    // programme hint of a channel
        LetterRole,                  // fallback letter
        PictureRole,                 // logo or poster URL (http/https only; else empty)
        KindRole,                    // "movie" or "series" for posters, else the type
        PlaceholderRole,             // the row's window is not loaded yet
        BlockedRole,                 // the item is blocked by the parental lock
        HeadersRole,                 // request headers of the picture
        FavoriteRole,                // a movie poster that is a favourite (its heart)
        LockKeyRole,                 // the text key of a blocked item's tile
    };

    struct Source {
        std::function<int()> count;
        // The item at a row, or none (a VOD row outside the window asks for it).
        std::function<std::optional<Channel>(int row)> itemAt;
        std::function<bool(const Channel&)> blocked;
        bool posters = false;
        std::function<bool(const Channel&)> favorite;
        std::function<QString(const Channel&)> lockKey;
    };

    explicit BrowserItemsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setSource(Source s) { _source = std::move(s); }

    // The row count or the item list changed.
    void reset();
    // Rows first..last changed (a window landed).
    void rowsChanged(int first, int last);
    // The favourites changed: every row's heart is read again.
    void favoritesChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    Source _source;
    int _count = 0;
};
