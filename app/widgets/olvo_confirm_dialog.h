#pragma once

// The kit's one yes/no question. `showOlvoConfirm` pushes the dialog on the
// root navigator over a dark barrier and completes with true only when the
// confirm button closed it. Activations in the first 400 ms are dropped (the
// OK press that opened it cannot answer it), Back or Escape cancels at once,
// and focus starts on Cancel. The view is OlvoConfirmDialog.qml.

#include "design/olvo_tokens.h"
#include "utils/tv_remote_keys.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class Route;

struct OlvoConfirmOptions {
    QString title;
    QString body;
    QString confirm;
    QString cancel;
    QString icon;
    OlvoTone tone = OlvoTone::brand;
    bool destructive = true;
    QStringList removes;
    QStringList keeps;
};

// A question with its texts, the word that says no, an icon and a tone;
// the other options as they default.
OlvoConfirmOptions olvoQuestion(QString title, QString body, QString confirm, QString cancel, QString icon, OlvoTone tone);

class OlvoConfirmDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OlvoConfirmDialogController)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed FINAL)
    Q_PROPERTY(QString tone READ toneName WRITE setToneName NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed FINAL)
    Q_PROPERTY(QStringList removes READ removes WRITE setRemoves NOTIFY changed FINAL)
    Q_PROPERTY(QStringList keeps READ keeps WRITE setKeeps NOTIFY changed FINAL)
    Q_PROPERTY(QString confirmText READ confirmText WRITE setConfirmText NOTIFY changed FINAL)
    Q_PROPERTY(QString cancelText READ cancelText WRITE setCancelText NOTIFY changed FINAL)
    Q_PROPERTY(bool destructive READ destructive WRITE setDestructive NOTIFY changed FINAL)
    Q_PROPERTY(QColor confirmColor READ confirmColor NOTIFY changed FINAL)
public:
    static constexpr qint64 kArmMs = 400;
    static constexpr int kBarrierAlpha = 0xB3;
    static constexpr double kMaxWidth = 560;
    static constexpr double kSideBySideWidth = 480;

    explicit OlvoConfirmDialog(QObject* parent = nullptr);
    explicit OlvoConfirmDialog(OlvoConfirmOptions options, QObject* parent = nullptr);

    // A guarded dialog route showing this dialog (the route takes it).
    static Route* makeRoute(OlvoConfirmOptions options);

    // Removes and keeps stand side by side when both exist and have at
    // least 480 logical pixels; otherwise one under the other.
    static bool listsSideBySide(double width, bool hasRemoves, bool hasKeeps);
    Q_INVOKABLE bool sideBySide(double width) const { return listsSideBySide(width, !_o.removes.isEmpty(), !_o.keeps.isEmpty()); }
    // Danger when destructive, else the tone's colour (brand: the seller's).
    static QColor confirmColorFor(bool destructive, OlvoTone tone, const QColor& brandAccent);

    QString icon() const { return _o.icon; }
    void setIcon(const QString& v);
    QString toneName() const;
    void setToneName(const QString& v);
    QString title() const { return _o.title; }
    void setTitle(const QString& v);
    QString body() const { return _o.body; }
    void setBody(const QString& v);
    QStringList removes() const { return _o.removes; }
    void setRemoves(const QStringList& v);
    QStringList keeps() const { return _o.keeps; }
    void setKeeps(const QStringList& v);
    QString confirmText() const { return _o.confirm; }
    void setConfirmText(const QString& v);
    QString cancelText() const { return _o.cancel; }
    void setCancelText(const QString& v);
    bool destructive() const { return _o.destructive; }
    void setDestructive(bool v);
    QColor confirmColor() const;

    bool armed() const;
    bool closed() const { return _closed; }
    void attach(Route* route) { _route = route; }

    // A button's activation (true: confirm); dropped until armed.
    Q_INVOKABLE void activate(bool result);
    // The key handler around the dialog, for what the buttons leave.
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);

signals:
    void changed();

private:
    void close(bool result);
    OlvoConfirmOptions _o;
    qint64 _openedMs;
    QPointer<Route> _route;
    bool _closed = false;
};

// Asks and completes with true only for the confirm button.
QCoro::Task<bool> showOlvoConfirm(QObject* context, OlvoConfirmOptions options);
