#pragma once

// The continue-watching page: what the user started on the active playlist,
// in rows of films, series episodes and live channels, each tile playable
// (through the continue player) and removable (through the item options).
// The controller reads the rows from storage through the parental guard,
// drops finished titles, keeps removed tiles hidden for the page's life,
// owns the focus (a tile key, or the back button) and the keys: arrows
// between tiles and rows, OK press/release to play, OK held or the menu
// keys for the options, with the OK that opened the page and the OK that
// chose in the options never playing a tile. ContinueWatchingScreen.qml
// draws what it exposes.

#include "models/channel.h"
#include "navigation/navigator.h"
#include "utils/library_ok_gesture.h"
#include "utils/tv_remote_keys.h"
#include "widgets/library_tiles.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class Clock;
class ParentalGuard;
class StorageService;

class ContinueWatchingScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ContinueWatchingScreen::route")
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList rows READ rowsModel NOTIFY changed FINAL)
    Q_PROPERTY(bool hintShown READ hintShown NOTIFY changed FINAL)
    Q_PROPERTY(bool empty READ empty NOTIFY changed FINAL)
    Q_PROPERTY(QString focusKey READ focusKey NOTIFY focusChanged FINAL)
    Q_PROPERTY(bool phone READ phone NOTIFY changed FINAL)
    Q_PROPERTY(double tileWidth READ tileWidth NOTIFY changed FINAL)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY changed FINAL)
    // The page's history glyph (header, empty state, options header).
    Q_PROPERTY(QString historyIcon READ historyIcon CONSTANT FINAL)
public:
    static inline const QString kBackKey = QStringLiteral("cw-back");
    static constexpr qint64 kIgnoreActivateMs = 2000;

    // Parts used in place of the app's own; null and unset take the app's.
    struct Deps {
        StorageService* storage = nullptr;
        ParentalGuard* guard = nullptr;
        Navigator* navigator = nullptr;
        Clock* clock = nullptr;
        // Plays an item (default: the continue player, opening the standard player).
        std::function<QCoro::Task<void>(QObject* context, Channel item)> play;
        // The item options (default: the library options sheet).
        std::function<QCoro::Task<std::optional<LibraryOption>>(Channel item)> options;
        std::function<void(const QString& message)> snack;
        // Whether an OK key is down now (default: the app's keyboard state).
        std::function<bool()> okDown;
        // Pulls the group's history when this device is stale; unset until
        // cloud sync provides it.
        std::function<void()> syncIfStale;
        std::function<bool()> isTv;
        double textScale = 1.0;
    };

    explicit ContinueWatchingScreen(Deps deps, QObject* parent = nullptr);
    ~ContinueWatchingScreen() override;

    // The page on a route of its own (not pushed yet).
    static Route* route(Deps deps);
    static Route* route();
    void attachRoute(Route* route);

    // "movie|4711": the tile's key everywhere on the page.
    static QString tileKey(const Channel& item);
    static double phoneCwRailHeight(double textScale, double tileWidth);
    // Focus candidates after removing `key` from `rows` (films, series, live,
    // as before the removal; empty rows are skipped).
    static QStringList focusFallback(const QList<QList<Channel>>& rows, const QString& key);
    // "Movies · 42%": the row label and the whole percentage when above 0.
    static QString caption(const QString& label, std::optional<double> progress);

    bool loading() const { return _loading; }
    static QString historyIcon();
    bool hintShown() const { return !_loading && !shownRows().isEmpty(); }
    bool empty() const { return !_loading && shownRows().isEmpty(); }
    QVariantList rowsModel() const;
    QString focusKey() const { return _focus; }
    bool phone() const;
    double tileWidth() const;
    double rowHeight() const;
    const QList<Channel>& movies() const { return _movies; }
    const QList<Channel>& series() const { return _series; }
    const QList<Channel>& live() const { return _live; }
    const QHash<QString, double>& progress() const { return _progress; }
    bool optionsOpen() const { return _optionsOpen; }
    int loadsCommitted() const { return _loadsCommitted; }

    Q_INVOKABLE void setViewSize(double width, double height);
    // After the first frame: the stale-history pull.
    Q_INVOKABLE void firstFrame();
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);
    bool handleKey(const TvKeyEvent& e);
    // A click or tap on a tile plays it at once.
    Q_INVOKABLE void tapTile(const QString& key);
    // A long press, a right click or the "Options" action.
    Q_INVOKABLE void optionsFor(const QString& key);
    Q_INVOKABLE void setFocusKey(const QString& key);
    Q_INVOKABLE void back();

    // Reads the rows again (also on every storage or parental change).
    void reload();
    QCoro::Task<void> remove(QString key);

signals:
    void changed();
    void focusChanged();

private:
    struct Row {
        QString label;
        QList<Channel> items;
    };
    QList<Row> shownRows() const;
    std::optional<Channel> itemOf(const QString& key) const;
    void focusFirst();
    void moveFocus(int dRow, int dCol);
    void activate(const Channel& item);
    void play(const Channel& item);
    static QCoro::Task<void> runLoad(QPointer<ContinueWatchingScreen> self, int seq);
    static QCoro::Task<void> runOptions(QPointer<ContinueWatchingScreen> self, Channel item);
    qint64 nowMs() const;
    StorageService& storage() const;
    ParentalGuard& guard() const;
    Navigator* navigator() const;
    bool okDownNow() const;

    Deps _deps;
    QPointer<Route> _route;
    bool _closed = false;
    bool _loading = true;
    QList<Channel> _movies;
    QList<Channel> _series;
    QList<Channel> _live;
    QHash<QString, double> _progress;
    QSet<QString> _removed;
    QString _focus;
    bool _optionsOpen = false;
    bool _okHeldAtOpen = false;
    std::optional<qint64> _ignoreActivateUntil;
    LibraryOkGesture _gesture;
    int _loadSeq = 0;
    int _loadsCommitted = 0;
    QSizeF _size{1280, 720};
};
