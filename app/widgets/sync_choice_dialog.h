#pragma once

// A short multiple-choice question of the sync screens: a title, an
// optional body and a column of choice cards. It arms 400 ms after it
// opened (the press that opened it cannot answer it), closes once, and
// answers Back and Escape with none. The view is SyncChoiceDialog.qml.

#include "services/cloudsync/cloudsync_service.h"
#include "utils/tv_remote_keys.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class Clock;
class Route;

struct SyncChoice {
    QVariant value; // invalid: the choice only dismisses
    QString icon;
    QString label;
    std::optional<QColor> color;
    QString cardKey;
};

class SyncChoiceDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SyncChoiceDialogController)
    QML_UNCREATABLE("Made by showSyncChoice")
    Q_PROPERTY(QString icon READ icon CONSTANT FINAL)
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString body READ body CONSTANT FINAL)
    // {label, icon, key, color (may be invalid)} per choice.
    Q_PROPERTY(QVariantList choices READ choices CONSTANT FINAL)
    Q_PROPERTY(int focusIndex READ focusIndex CONSTANT FINAL)
public:
    static constexpr qint64 kArmMs = 400;

    SyncChoiceDialog(QList<SyncChoice> choices, int focusIndex, QString icon, QString title, QString body,
                     Clock* clock = nullptr, QObject* parent = nullptr);

    static Route* makeRoute(SyncChoiceDialog* dialog);

    QString icon() const { return _icon; }
    QString title() const { return _title; }
    QString body() const { return _body; }
    QVariantList choices() const;
    int focusIndex() const { return _focusIndex; }
    bool armed() const;
    bool closed() const { return _closed; }
    void attach(Route* route) { _route = route; }
    // Called once with the answer when the dialog closes.
    void setOnClose(std::function<void(std::optional<QVariant>)> f) { _onClose = std::move(f); }

    // A card's activation; dropped until armed.
    Q_INVOKABLE void activate(int index);
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);

private:
    void close(std::optional<QVariant> value);
    QList<SyncChoice> _choices;
    int _focusIndex;
    QString _icon, _title, _body;
    Clock* _clock;
    qint64 _openedMs;
    QPointer<Route> _route;
    bool _closed = false;
    std::function<void(std::optional<QVariant>)> _onClose;
};

// The chosen card's value, none for a dismissing card, Back or Escape.
QCoro::Task<std::optional<QVariant>> showSyncChoice(QList<SyncChoice> choices, int focusIndex, QString icon,
                                                    QString title, QString body = {});
// The merge question before a code is claimed.
QList<SyncChoice> quickPairMergeChoices();
QCoro::Task<std::optional<MergeChoice>> showQuickPairMerge();
