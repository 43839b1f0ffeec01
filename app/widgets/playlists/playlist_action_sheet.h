#pragma once

// The dialog the playlists screen opens for one playlist: its name and one
// row per action; a row closes it with its action, Back with none. The view
// is PlaylistActionSheet.qml.

#include "navigation/navigator.h"
#include "utils/tv_remote_keys.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class PlaylistActionSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlaylistActionSheetController)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString initial READ initial NOTIFY changed FINAL)
    // Each row: {act, key ("playlist-sheet-switchTo"), label, icon}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed FINAL)
public:
    // The actions, by member name.
    enum Act { switchTo = 0, reload = 1 };
    Q_ENUM(Act)

    explicit PlaylistActionSheet(QObject* parent = nullptr);
    PlaylistActionSheet(QString title, QList<int> actions, QObject* parent = nullptr);

    static Route* makeRoute(QString title, QList<int> actions);
    // The chosen action, none when the sheet closed without one.
    static QCoro::Task<std::optional<int>> show(QString title, QList<int> actions);

    QString title() const { return _title; }
    QString initial() const;
    void setTitle(const QString& t);
    QList<int> actions() const { return _actions; }
    Q_INVOKABLE void setActions(const QList<int>& a);
    QVariantList rows() const;
    void attach(Route* r) { _route = r; }

    Q_INVOKABLE void choose(int act);
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);

signals:
    void changed();

private:
    void close(const QVariant& result);
    QString _title;
    QList<int> _actions{switchTo};
    QPointer<Route> _route;
    bool _closed = false;
};
