#pragma once

// The one-line text field usable with a remote, a keyboard, a mouse or
// touch. In remote mode it is read-only while merely focused; OK starts
// editing (the system text input, or the on-screen keyboard on TV hosts),
// arrows and Back never move focus themselves but end editing and report a
// `TvSearchExit` to the owner, printable keys type straight into the idle
// field, and the releases and repeats of presses it already acted on are
// swallowed so one press never acts twice. Plain mode is an ordinary field
// whose Up and Down leave it. The view is TvSearchField.qml (a TextInput
// whose read-only state follows this controller).

#include "navigation/navigator.h"
#include "utils/tv_remote_keys.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>


// The text and selection a field and its on-screen keyboard edit in place.
class OlvoTextController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed FINAL)
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY changed FINAL)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY changed FINAL)
public:
    explicit OlvoTextController(QObject* parent = nullptr) : QObject(parent) {}
    explicit OlvoTextController(QString text, QObject* parent = nullptr);

    QString text() const { return _text; }
    // The text with the caret collapsed at its end.
    void setText(const QString& text) { setValue(text, int(text.size()), int(text.size())); }
    int selectionStart() const { return _selStart; }
    int selectionEnd() const { return _selEnd; }
    // One change: text and selection together (the ends are UTF-16 offsets).
    Q_INVOKABLE void setValue(const QString& text, int selectionStart, int selectionEnd);
    Q_INVOKABLE void setSelection(int start, int end) { setValue(_text, start, end); }
    void clear() { setValue({}, 0, 0); }

signals:
    void changed();

private:
    QString _text;
    int _selStart = 0;
    int _selEnd = 0;
};

enum class TvSearchExit { up, down, left, right, back };

struct TvSearchStyle {
    QColor fillColor{0x19, 0x13, 0x21};
    QColor borderColor{0x26, 0x1D, 0x33};
    QColor focusColor{0xA8, 0x55, 0xF7};
    QColor textColor{0xF4, 0xEF, 0xFA};
    QColor hintColor{0x6E, 0x63, 0x80};
    QColor iconColor{0x97, 0x8C, 0xA8};
    QColor clearColor{0x97, 0x8C, 0xA8};
    double fontSize = 13;
    std::optional<int> fontWeight = 600;
    double radius = 17;
    double insetH = 4;
    double insetV = 8;
    double iconSize = 16;
    double iconBox = 32;
    std::optional<double> height = 34;

    TvSearchStyle copyWith(double newFontSize, double newHeight, double newRadius,
                           std::optional<int> newWeight = std::nullopt) const;
    bool operator==(const TvSearchStyle&) const = default;
};

// A key-down or repeat with character text, no Ctrl/Alt/Meta, and every
// code point at least 32 and outside 127..159.
bool tvSearchPrintable(const TvKeyEvent& e);

enum class TvTextInputAction { search, done };
enum class TvTextCapitalization { none, words, sentences, characters };

class TvSearchField : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TvSearchFieldController)
    Q_PROPERTY(OlvoTextController* textController READ textController WRITE setTextController NOTIFY configChanged FINAL)
    Q_PROPERTY(QString hint READ hint WRITE setHint NOTIFY configChanged FINAL)
    Q_PROPERTY(QString focusedHint READ focusedHint WRITE setFocusedHint NOTIFY configChanged FINAL)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY configChanged FINAL)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY configChanged FINAL)
    Q_PROPERTY(bool directTyping READ directTyping WRITE setDirectTyping NOTIFY configChanged FINAL)
    Q_PROPERTY(bool remoteMode READ remoteMode WRITE setRemoteMode NOTIFY configChanged FINAL)
    Q_PROPERTY(bool keepFocusWhileTyping READ keepFocusWhileTyping WRITE setKeepFocusWhileTyping NOTIFY configChanged FINAL)
    Q_PROPERTY(bool ownClear READ ownClear WRITE setOwnClear NOTIFY configChanged FINAL)
    Q_PROPERTY(QString clearTooltip READ clearTooltip WRITE setClearTooltip NOTIFY configChanged FINAL)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY configChanged FINAL)
    // 0 search, 1 done.
    Q_PROPERTY(int textInputAction READ textInputActionIndex WRITE setTextInputActionIndex NOTIFY configChanged FINAL)
    // 0 none, 1 words, 2 sentences, 3 characters.
    Q_PROPERTY(int textCapitalization READ textCapitalizationIndex WRITE setTextCapitalizationIndex NOTIFY configChanged FINAL)
    Q_PROPERTY(int keyboardType READ keyboardType WRITE setKeyboardType NOTIFY configChanged FINAL)
    // The style's size fields (the rest of the style is read-only to QML).
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY configChanged FINAL)
    Q_PROPERTY(double fieldHeight READ fieldHeight WRITE setFieldHeight NOTIFY configChanged FINAL)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY configChanged FINAL)
    Q_PROPERTY(int fontWeight READ fontWeight NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor focusColor READ focusColor NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor hintColor READ hintColor NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor clearColor READ clearColor NOTIFY configChanged FINAL)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY configChanged FINAL)
    Q_PROPERTY(double iconBox READ iconBox NOTIFY configChanged FINAL)
    Q_PROPERTY(double insetH READ insetH NOTIFY configChanged FINAL)
    Q_PROPERTY(double insetV READ insetV NOTIFY configChanged FINAL)

    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged FINAL)
    Q_PROPERTY(bool hasFocus READ hasFocus NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool hasText READ hasText NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool caretShown READ caretShown NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool inputFocusable READ inputFocusable NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool keyboardIconShown READ keyboardIconShown NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool keyboardOpen READ keyboardOpen NOTIFY viewChanged FINAL)
    // The field's width as laid out (< 0: unbounded) and the hint it shows.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString shownHint READ shownHint NOTIFY viewChanged FINAL)
public:
    static constexpr qint64 kReattachAfterMs = 600;
    static constexpr qint64 kInsetGraceMs = 400;

    explicit TvSearchField(QObject* parent = nullptr);
    ~TvSearchField() override;

    // Milliseconds for every time of the field (the shared clock by default).
    static std::function<qint64()> clockMs;
    // The on-screen keyboard may be used (on TV hosts); nothing changes it.
    static bool tvKeyboardEnabled;

    // Owner calls.
    Q_INVOKABLE void beginEdit();
    Q_INVOKABLE void endEdit() { setEditing(false); }
    bool editing() const { return _editing; }
    // The repeat or release of a key the field already acted on.
    bool consumeTail(const TvKeyEvent& e) const;

    // The view's calls.
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers, const QString& text);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers);
    // Focus as the inner text input reports it.
    Q_INVOKABLE void focusChanged(bool focused);
    // A text change made by the system text input (offsets in UTF-16).
    Q_INVOKABLE void inputEdited(const QString& text, int cursor);
    // The text input's submit action.
    Q_INVOKABLE void inputAccepted() { submit(); }
    Q_INVOKABLE void tapped();
    Q_INVOKABLE void clearPressed();
    // The system keyboard's bottom inset while editing.
    void applyBottomInset(double inset);
    // The hint to show at an available width (< 0: unbounded).
    Q_INVOKABLE QString hintFor(double availableWidth) const;

    // Direct editing of the idle field (also reached by keys).
    void insertText(const QString& text);
    void deleteBackward();
    void selectAll();
    void paste();

    OlvoTextController* textController() const { return _text; }
    void setTextController(OlvoTextController* c);
    QString text() const { return _text ? _text->text() : QString(); }
    QString hint() const { return _hint; }
    void setHint(const QString& v);
    QString focusedHint() const { return _focusedHint; }
    void setFocusedHint(const QString& v);
    int maxLength() const { return _maxLength; }
    void setMaxLength(int v);
    bool active() const { return _active; }
    void setActive(bool v);
    bool directTyping() const { return _directTyping; }
    void setDirectTyping(bool v);
    bool remoteMode() const { return _remoteMode; }
    void setRemoteMode(bool v);
    bool keepFocusWhileTyping() const { return _keepFocus; }
    void setKeepFocusWhileTyping(bool v);
    bool ownClear() const { return _ownClear; }
    void setOwnClear(bool v);
    QString clearTooltip() const { return _clearTooltip; }
    void setClearTooltip(const QString& v);
    QString icon() const { return _icon; }
    void setIcon(const QString& v);
    TvTextInputAction textInputAction() const { return _action; }
    int textInputActionIndex() const { return int(_action); }
    void setTextInputActionIndex(int v);
    TvTextCapitalization textCapitalization() const { return _caps; }
    int textCapitalizationIndex() const { return int(_caps); }
    void setTextCapitalizationIndex(int v);
    int keyboardType() const { return _keyboardType; }
    void setKeyboardType(int v);
    const TvSearchStyle& style() const { return _style; }
    void setStyle(const TvSearchStyle& s);
    double fontSize() const { return _style.fontSize; }
    void setFontSize(double v);
    double fieldHeight() const { return _style.height.value_or(-1); }
    void setFieldHeight(double v);
    double radius() const { return _style.radius; }
    void setRadius(double v);
    int fontWeight() const { return _style.fontWeight.value_or(-1); }
    QColor fillColor() const { return _style.fillColor; }
    QColor borderColor() const { return _style.borderColor; }
    QColor focusColor() const { return _style.focusColor; }
    QColor textColor() const { return _style.textColor; }
    QColor hintColor() const { return _style.hintColor; }
    QColor iconColor() const { return _style.iconColor; }
    QColor clearColor() const { return _style.clearColor; }
    double iconSize() const { return _style.iconSize; }
    double iconBox() const { return _style.iconBox; }
    double insetH() const { return _style.insetH; }
    double insetV() const { return _style.insetV; }

    bool hasFocus() const { return _hasFocus; }
    bool hasText() const { return _hasText; }
    bool readOnly() const;
    bool caretShown() const;
    bool inputFocusable() const;
    bool keyboardIconShown() const;
    bool keyboardOpen() const { return _keyboardOpen; }
    double availableWidth() const { return _availableWidth; }
    void setAvailableWidth(double w);
    QString shownHint() const { return hintFor(_availableWidth); }
    bool typed() const { return _typed; }
    bool reattaching() const { return _reattaching; }

signals:
    void configChanged();
    void viewChanged();
    void editingChanged(bool editing);
    // The owner's callbacks.
    void textChanged(const QString& text);
    void submitted(const QString& text);
    void exitRequested(TvSearchExit direction);
    // The view's `exit(int)`: the same direction as a number.
    void exit(int direction);
    void clearRequested();
    // The view gives the inner text input focus.
    void focusRequested();

private:
    enum class KeyClass { other, back, arrow, enter, select, space };
    KeyClass classify(const TvKeyEvent& e) const;
    bool act(const TvKeyEvent& e, KeyClass kc);
    void setEditing(bool on);
    void reattach();
    void submit();
    void markHeldActivationKey();
    bool useOnScreenKeyboard() const;
    QCoro::Task<void> openInAppKeyboard();
    void refocusAfterFrame();
    void writeText(const QString& text, int caret);
    void emitExit(TvSearchExit d);
    void observeMetrics(bool on);
    void onControllerChanged();
    qint64 now() const { return clockMs(); }

    QPointer<OlvoTextController> _text;
    OlvoTextController* _ownText = nullptr;
    QString _hint;
    QString _focusedHint;
    int _maxLength = 100;
    bool _active = false;
    bool _directTyping = true;
    bool _remoteMode = true;
    bool _keepFocus = false;
    bool _ownClear = false;
    QString _clearTooltip;
    QString _icon;
    TvTextInputAction _action = TvTextInputAction::search;
    TvTextCapitalization _caps = TvTextCapitalization::none;
    int _keyboardType = 0;
    TvSearchStyle _style;

    bool _editing = false;
    bool _reattaching = false;
    bool _hasFocus = false;
    bool _hadFocus = false;
    bool _hasText = false;
    bool _typed = false;
    bool _refocusPending = false;
    bool _insetSeen = false;
    qint64 _editClockMs = 0;
    bool _keyboardOpen = false;
    QPointer<Route> _keyboardRoute;
    std::optional<int> _armedKey;
    QSet<int> _typedKeys;
    QSet<int> _tailKeys;
    bool _disposed = false;
    double _availableWidth = -1;
    QMetaObject::Connection _metrics;
};

Q_DECLARE_METATYPE(TvSearchExit)
