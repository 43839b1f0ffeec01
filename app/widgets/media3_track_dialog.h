#pragma once

// The audio and subtitle dialog of the native VOD screen: one row per
// track, "Off", the subtitle style rows with a live sample. Picking a track
// or "Off" closes it with the choice; the style rows change the style at
// once and keep it open; Back closes it without a result. Up and Down walk
// the rows that take focus; OK on a held key acts once; activations in the
// first 400 ms are dropped. The view is Media3TrackDialog.qml.

#include "media3/media3_track_labels.h"
#include "utils/tv_remote_keys.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

class Clock;
class Route;

class Media3TrackDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Media3TrackDialogController)
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    // [{key, kind, label, note, enabled, selected, focusable}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY focusRowChanged FINAL)
    Q_PROPERTY(QString sampleText READ sampleText CONSTANT FINAL)
    Q_PROPERTY(double sampleFontPx READ sampleFontPx NOTIFY rowsChanged FINAL)
    Q_PROPERTY(QColor sampleColor READ sampleColor NOTIFY rowsChanged FINAL)
    Q_PROPERTY(bool sampleBox READ sampleBox NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int sampleSize READ sampleSize NOTIFY rowsChanged FINAL)
public:
    static constexpr qint64 kArmMs = 400;
    using Outcome = std::shared_ptr<std::optional<Media3TrackDialogResult>>;

    explicit Media3TrackDialog(QObject* parent = nullptr);
    Media3TrackDialog(std::shared_ptr<const Media3VodTracks> tracks, QObject* parent = nullptr);

    // A guarded dialog route over a 62 % black barrier; `outcome` gets the
    // answer when the dialog closes with one.
    static Route* makeRoute(std::shared_ptr<const Media3VodTracks> tracks, Outcome outcome);

    QString title() const;
    QVariantList rows() const;
    const Media3TrackDialogPlan& plan() const { return _plan; }
    int focusRow() const { return _focus; }
    QString sampleText() const;
    double sampleFontPx() const;
    QColor sampleColor() const;
    bool sampleBox() const;
    int sampleSize() const;

    void setClock(Clock* clock) { _clock = clock; }
    void attach(Route* route, Outcome outcome)
    {
        _route = route;
        _outcome = std::move(outcome);
    }
    bool armed() const;

    bool onKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);
    // A tap or OK on a row; a disabled or unfocusable row ignores it.
    Q_INVOKABLE void activate(int row);

signals:
    void rowsChanged();
    void focusRowChanged();
    // The dialog closed: with a result, or dismissed.
    void finished();

private:
    void rebuildStyleRows();
    void moveFocus(int delta);
    void close(std::optional<Media3TrackDialogResult> result);
    qint64 now() const;

    std::shared_ptr<const Media3VodTracks> _tracks;
    Media3TrackDialogPlan _plan;
    int _focus = -1;
    qint64 _openedMs = 0;
    Clock* _clock = nullptr;
    QPointer<Route> _route;
    Outcome _outcome;
    bool _closed = false;
};

// Opens the dialog on the root navigator and completes with the choice, or
// none when it was dismissed.
QCoro::Task<std::optional<Media3TrackDialogResult>> showMedia3TrackDialog(QObject* context,
                                                                          std::shared_ptr<const Media3VodTracks> tracks);
