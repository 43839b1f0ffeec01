#pragma once

// The one key vocabulary every screen shares: which keys mean OK, Back and
// open-the-menu, and the OK debounce. Key events are described by a small
// value type so that every rule here runs without a window.

#include <QString>
#include <QtGlobal>

class QKeyEvent;
class QQuickItem;
class QQuickWindow;

// Logical keys are Qt key codes. The few keys a remote or game pad sends
// that Qt's keyboard has no code for get codes of our own above Qt's range.
namespace TvKeys {
constexpr int GameButtonA = 0x02000001;
constexpr int GameButtonSelect = 0x02000002;
constexpr int Accept = 0x02000003;
constexpr int GoBack = Qt::Key_Back;

// USB HID usages (page 7) of the physical OK keys.
constexpr quint32 UsageEnter = 0x70028;
constexpr quint32 UsageNumpadEnter = 0x70058;
constexpr quint32 UsageSelect = 0x70077;

// The HID usage of the physical key behind a native scan code, 0 when it is
// none of the keys the input model cares about. X11 and Wayland report the
// Linux input code plus 8.
quint32 usageForNativeScanCode(quint32 nativeScanCode);
}

struct TvKeyEvent {
    enum Type : quint8 { Down, Up, Repeat };
    Type type = Down;
    int logicalKey = 0;        // Qt::Key or a TvKeys code
    quint32 physicalUsage = 0; // HID usage of the physical key, 0 when unknown
    quint32 nativeScanCode = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;

    bool isDown() const { return type == Down; }
    bool isUp() const { return type == Up; }
    bool isRepeat() const { return type == Repeat; }

    // The abstract event of a Qt key event; false for the release half of
    // an auto-repeat pair, which is no event of its own here.
    static bool fromQt(const QKeyEvent& e, TvKeyEvent& out);
    // The same for QML key handlers, which hand over the fields one by one.
    // A held key arrives as a press, then one auto-repeat release and
    // auto-repeat press pair per repeat, then a plain release: the pair is
    // one Repeat, carried by its press; its release half gives false.
    static bool fromQuick(bool pressed, int key, quint32 nativeScanCode, bool autoRepeat, TvKeyEvent& out);
    static TvKeyEvent make(Type type, int key, quint32 nativeScanCode = 0);
};

// True when the logical key is one of the seven activation keys.
bool tvRemoteActivate(int logicalKey);
// The OK test: an activation key, or a physical Enter/Numpad Enter/Select.
bool tvIsOkPress(const TvKeyEvent& e);
// A key-down or key-up of an OK press that survives the 139 ms debounce.
bool tvRemoteActivateEvent(const TvKeyEvent& e);
// Context Menu and F10.
bool tvRemoteContextMenu(int logicalKey);
// Go Back and Escape.
bool tvIsBackKey(int logicalKey);

// Focus helpers over a Qt Quick window (the focus window when none given).
bool tvPrimaryFocusInsideEditableText(QQuickWindow* window = nullptr);
bool tvPrimaryFocusUnderSubtree(QQuickItem* node);
// After the current frame, gives focus back to `node` unless the user is
// typing, the focus already lies inside it or it is gone.
void tvReclaimFocusUnlessTyping(QQuickItem* node);
