#pragma once

// The on-screen keypad for pairing codes: the 32 code characters in a grid
// of 6 or 8 columns and a row of three action keys (Backspace, Paste,
// Connect), moved through with the arrows and pressed with OK, also usable
// with a hardware keyboard and by touch. It keeps no code itself; it
// reports presses through its signals. It is always laid out left to
// right. The view is CodeKeypad.qml.

#include "utils/tv_remote_keys.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Clock;

namespace CodeKeypadGrid {
inline constexpr int kChars = 32;
inline constexpr int kBackspace = 32;
inline constexpr int kPaste = 33;
inline constexpr int kConnect = 34;
// 8 from 520 logical pixels, else 6; an unbounded width (negative or
// infinite) counts as 480.
int columnsFor(double width);
int up(int index, int columns, int lastChar);
int down(int index, int columns);
int left(int index, int columns);
int right(int index, int columns);
} // namespace CodeKeypadGrid

class CodeKeypad : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CodeKeypadController)
    QML_UNCREATABLE("Made by the quick-pair screen")
    Q_PROPERTY(int focused READ focused NOTIFY focusedChanged FINAL)
    Q_PROPERTY(int lastLetter READ lastLetter NOTIFY focusedChanged FINAL)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged FINAL)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(bool canConnect READ canConnect WRITE setCanConnect NOTIFY canConnectChanged FINAL)
    Q_PROPERTY(QStringList characters READ characters CONSTANT FINAL)
public:
    static constexpr qint64 kOpenGuardMs = 350;

    // Reads the held keys and the clock once: keys held now never press.
    explicit CodeKeypad(QObject* parent = nullptr);
    CodeKeypad(Clock* clock, QObject* parent = nullptr);

    // "code-key-<index>", "code-key-backspace", "code-key-paste", "code-key-connect".
    Q_INVOKABLE static QString keyCell(int index);

    int focused() const { return _focused; }
    int lastLetter() const { return _lastLetter; }
    int columns() const { return _columns; }
    void setColumns(int c);
    bool enabled() const { return _enabled; }
    void setEnabled(bool e);
    bool canConnect() const { return _canConnect; }
    // Turning true moves the highlight to Connect.
    void setCanConnect(bool c);
    QStringList characters() const;

    // A tap: moves the highlight there, then presses it.
    Q_INVOKABLE void tap(int index);
    // After a dialog closed: the release of an OK key still held from it
    // does not press.
    Q_INVOKABLE void swallowHeldOk();

    // True when the keypad used the event (Back and Escape never).
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers, const QString& text);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers);

signals:
    void focusedChanged();
    void columnsChanged();
    void enabledChanged();
    void canConnectChanged();
    void charTyped(const QString& c);
    void backspacePressed();
    void pastePressed();
    void connectPressed();
    void rejected();

private:
    void move(int index);
    void press();
    bool activates(const TvKeyEvent& e);
    static int keyId(const TvKeyEvent& e);

    Clock* _clock;
    int _focused = 0;
    int _lastLetter = 0;
    int _columns = 8;
    bool _enabled = true;
    bool _canConnect = false;
    qint64 _openedAtMs = 0;
    QSet<int> _openKeys;
    QSet<int> _downKeys;
    bool _swallowOk = false;
};
