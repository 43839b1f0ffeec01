#pragma once

// The one focusable, pressable surface of the playlist screens. Its look is
// a pure function of (tone, focused, selected, error, calm, accent); the
// controller applies it and CinemaFocusCard.qml paints it.

#include "utils/tv_remote_keys.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>

enum class CinemaTone { card, raised, accent, danger };
QString cinemaToneText(CinemaTone tone); // "CinemaTone.card"

struct CinemaLook {
    std::array<QColor, 3> fill; // top to bottom
    QColor frame;
    double frameWidth = 1.2;
    bool hasGlow = false;
    QColor glow; // alpha carries the opacity
    double glowBlur = 0;
    bool operator==(const CinemaLook&) const = default;
};

CinemaLook cinemaFocusLook(CinemaTone tone, bool focused, bool selected, bool error, bool calm, const QColor& accent);

// The colour with its HSL saturation and lightness replaced.
QColor cinemaWithSatLight(const QColor& c, double saturation, double lightness);
// The colour mixed `t` of the way to white.
QColor cinemaMixToWhite(const QColor& c, double t);

class CinemaFocusCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tone READ toneIndex WRITE setToneIndex NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool error READ error WRITE setError NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool calm READ calm WRITE setCalm NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor fillTop READ fillTop NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor fillMiddle READ fillMiddle NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor fillBottom READ fillBottom NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor frame READ frame NOTIFY lookChanged FINAL)
    Q_PROPERTY(double frameWidth READ frameWidth NOTIFY lookChanged FINAL)
    Q_PROPERTY(bool hasGlow READ hasGlow NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor glow READ glow NOTIFY lookChanged FINAL)
    Q_PROPERTY(double glowBlur READ glowBlur NOTIFY lookChanged FINAL)
public:
    explicit CinemaFocusCardController(QObject* parent = nullptr);

    int toneIndex() const { return int(_tone); }
    void setToneIndex(int t);
    bool focused() const { return _focused; }
    void setFocused(bool v);
    bool selected() const { return _selected; }
    void setSelected(bool v);
    bool error() const { return _error; }
    void setError(bool v);
    bool calm() const { return _calm; }
    void setCalm(bool v);
    QColor accent() const { return _accent; }
    void setAccent(const QColor& c);

    const CinemaLook& look() const { return _look; }
    QColor fillTop() const { return _look.fill[0]; }
    QColor fillMiddle() const { return _look.fill[1]; }
    QColor fillBottom() const { return _look.fill[2]; }
    QColor frame() const { return _look.frame; }
    double frameWidth() const { return _look.frameWidth; }
    bool hasGlow() const { return _look.hasGlow; }
    QColor glow() const { return _look.glow; }
    double glowBlur() const { return _look.glowBlur; }

    // Enter, Select, numpad Enter, Space, game-pad A and Select, Accept
    // activate (repeats too: callers wrap the card in RepeatInertFocus).
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);

signals:
    void lookChanged();
    void activated();

private:
    void recompute();
    CinemaTone _tone = CinemaTone::card;
    bool _focused = false;
    bool _selected = false;
    bool _error = false;
    bool _calm = false;
    QColor _accent{0xA8, 0x55, 0xF7};
    CinemaLook _look;
};
