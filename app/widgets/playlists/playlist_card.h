/*
 * Offers two kinds of parts for a playlist card: static helpers that work from their arguments
 * alone, and an object that QML creates to read sizes. The view writes the window's width and
 * height into that object, update() derives one PlaylistsMetrics from both, and a single changed()
 * signal refreshes every size together. No size can be set by itself.
 */
#pragma once

// The pieces of a playlist card: the monogram's initial, the widget keys
// built from a playlist id, the chips in their order, and the window's size
// scale as the views read it.

#include "widgets/playlists/playlists_metrics.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// PlaylistActionSheet::initial() uses this as well, so a change here also alters the letter on the
// action sheet.
class PlaylistMonogram {
public:
    // The trimmed text's first code point, upper-cased (which may give more
    // than one character: "ß" gives "SS"); empty for an empty text.
    static QString initialOf(const QString& text);
};

// A chip as plain data, with the text and colour already chosen by chipsFor(). Equality covers all
// three fields, so whole chip lists can be compared.
struct PlaylistChipSpec {
    // The values follow the order in which chipsFor() appends, but nothing sorts by them; the
    // append order alone sets the order of the list.
    enum Kind { type, isDefault, inUse };
    Kind kind;
    QString text;
    QColor color;
    bool operator==(const PlaylistChipSpec&) const = default;
};

class PlaylistCard {
public:
    // Each key is a fixed prefix plus the unchanged id, so id "7" gives "playlist-card-7". The
    // prefixes differ, which keeps the parts of one card apart; cards stay apart only while their
    // ids are unique.
    static QString cardKeyFor(const QString& id) { return QStringLiteral("playlist-card-") + id; }
    static QString moreKeyFor(const QString& id) { return QStringLiteral("playlist-more-") + id; }
    static QString statusKeyFor(const QString& id) { return QStringLiteral("playlist-status-") + id; }
    static QString inUseKeyFor(const QString& id) { return QStringLiteral("playlist-inuse-") + id; }
    static QString monogramKeyFor(const QString& id) { return QStringLiteral("playlist-monogram-") + id; }
    // Type, then default, then in use.
    static QList<PlaylistChipSpec> chipsFor(bool xtream, bool isDefault, bool inUse, const QString& inUseLabel,
                                            const QString& defaultLabel, const QColor& accent);
    // The accent mixed 45 % of the way to white.
    static QColor peach(const QColor& accent);
};

// The size scale of the playlist screens for the views.
class PlaylistsLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY changed FINAL)
    Q_PROPERTY(double windowHeight READ windowHeight WRITE setWindowHeight NOTIFY changed FINAL)
    Q_PROPERTY(bool wide READ wide NOTIFY changed FINAL)
    Q_PROPERTY(double scale READ scale NOTIFY changed FINAL)
    Q_PROPERTY(double titleSize READ titleSize NOTIFY changed FINAL)
    Q_PROPERTY(double subtitleSize READ subtitleSize NOTIFY changed FINAL)
    Q_PROPERTY(double backSize READ backSize NOTIFY changed FINAL)
    Q_PROPERTY(double bodySize READ bodySize NOTIFY changed FINAL)
    Q_PROPERTY(double hostSize READ hostSize NOTIFY changed FINAL)
    Q_PROPERTY(double nameSize READ nameSize NOTIFY changed FINAL)
    Q_PROPERTY(double hintSize READ hintSize NOTIFY changed FINAL)
    Q_PROPERTY(double chipText READ chipText NOTIFY changed FINAL)
    Q_PROPERTY(double badge READ badge NOTIFY changed FINAL)
    Q_PROPERTY(double gapBadge READ gapBadge NOTIFY changed FINAL)
    Q_PROPERTY(double padH READ padH NOTIFY changed FINAL)
    Q_PROPERTY(double padV READ padV NOTIFY changed FINAL)
    Q_PROPERTY(double moreSize READ moreSize NOTIFY changed FINAL)
    Q_PROPERTY(double moreInset READ moreInset NOTIFY changed FINAL)
    Q_PROPERTY(double endSlot READ endSlot NOTIFY changed FINAL)
public:
    explicit PlaylistsLayout(QObject* parent = nullptr) : QObject(parent) {}
    double windowWidth() const { return _w; }
    void setWindowWidth(double w);
    double windowHeight() const { return _h; }
    void setWindowHeight(double h);
    // Refers to the stored metrics, which a later window size overwrites; copy them to keep a
    // snapshot.
    const PlaylistsMetrics& metrics() const { return _m; }
    bool wide() const { return _m.wide; }
    // Stays 1 on a window that is not wide, where sizes are fixed numbers; on a wide one it lies
    // between 0.5 and 1.3.
    double scale() const { return _m.scale; }
    double titleSize() const { return _m.titleSize(); }
    double subtitleSize() const { return _m.subtitleSize(); }
    double backSize() const { return _m.backSize(); }
    double bodySize() const { return _m.bodySize(); }
    double hostSize() const { return _m.hostSize(); }
    double nameSize() const { return _m.nameSize(); }
    double hintSize() const { return _m.hintSize(); }
    double chipText() const { return _m.chipText(); }
    double badge() const { return _m.badge(); }
    double gapBadge() const { return _m.gapBadge(); }
    double padH() const { return _m.padH(); }
    double padV() const { return _m.padV(); }
    double moreSize() const { return _m.moreSize(); }
    double moreInset() const { return _m.moreInset(); }
    // At the starting size this is 40 + 13.33 + 9.33, about 62.7, with the first term held up by
    // its floor.
    double endSlot() const { return _m.endSlot(); }

signals:
    void changed();

private:
    void update();
    // 1280 by 820 has a ratio of about 1.56 and so starts as wide, with a scale of 1280 / 1920,
    // about 0.667.
    double _w = 1280;
    double _h = 820;
    // Must be built from the same numbers as _w and _h: the setters return early on an equal
    // value, so a mismatch would last until the window size changes.
    PlaylistsMetrics _m = PlaylistsMetrics::of(1280, 820);
};
