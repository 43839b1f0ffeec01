#pragma once

// Asks for one line of text in a modal dialog: a title, a remote-ready
// field (editing from the start), and Paste, Cancel and Done. Like the
// confirm dialog it ignores activations in its first 400 ms and closes at
// most once. The view is OlvoTextPrompt.qml.

#include "navigation/navigator.h"
#include "utils/tv_remote_keys.h"
#include "widgets/tv_search_field.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

struct OlvoTextPromptOptions {
    QString initial;
    int maxLength = 40;
    QString title;
    std::optional<QString> hint;
    int keyboard = 0; // input method hints of the system text input
};

class OlvoTextPrompt : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OlvoTextPromptController)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString hint READ hint NOTIFY changed FINAL)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY changed FINAL)
    Q_PROPERTY(int keyboard READ keyboard NOTIFY changed FINAL)
    Q_PROPERTY(OlvoTextController* textController READ textController CONSTANT FINAL)
    // The field's controller, set by the view.
    Q_PROPERTY(TvSearchField* field READ field WRITE setField NOTIFY changed FINAL)
public:
    static constexpr qint64 kArmMs = 400;

    explicit OlvoTextPrompt(QObject* parent = nullptr);
    explicit OlvoTextPrompt(OlvoTextPromptOptions options, QObject* parent = nullptr);

    // The entered text (untrimmed) on Done, none when cancelled.
    static QCoro::Task<std::optional<QString>> show(QObject* context, OlvoTextPromptOptions options);
    static Route* makeRoute(OlvoTextPromptOptions options);

    QString title() const { return _o.title; }
    void setTitle(const QString& t);
    QString hint() const { return _o.hint.value_or(QString()); }
    int maxLength() const { return _o.maxLength; }
    void setMaxLength(int n);
    int keyboard() const { return _o.keyboard; }
    OlvoTextController* textController() const { return _text; }
    TvSearchField* field() const { return _field; }
    void setField(TvSearchField* f);
    bool armed() const;
    bool closing() const { return _closing; }
    void attach(Route* route) { _route = route; }

    // The view calls this once it is shown: the field starts editing after
    // the first frame.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void done();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void paste();
    // How focus wants to leave the field (a TvSearchExit).
    Q_INVOKABLE void fieldExit(int direction);
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);

signals:
    void changed();
    void focusDoneRequested();

private:
    void close(std::optional<QString> result);
    OlvoTextPromptOptions _o;
    OlvoTextController* _text;
    QPointer<TvSearchField> _field;
    qint64 _openedMs;
    QPointer<Route> _route;
    bool _closing = false;
};
