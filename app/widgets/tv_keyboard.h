#pragma once

// The on-screen keyboard for text entry with a remote. The TV search field
// opens it over the screen on TV hosts; it edits the field's text in place,
// moves a cursor over a fixed grid with the arrows, presses the key under
// it with OK, and closes with a `TvKeyboardResult`. A hardware keyboard
// types into it too. The view is TvKeyboardPanel.qml.

#include "navigation/navigator.h"
#include "utils/tv_remote_keys.h"
#include "widgets/tv_search_field.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

enum class TvKeyKind { char_, backspace, shift, page, system, space, action };
enum class TvShift { off, once, caps };
enum class TvKeyboardOutcome { dismissed, submitted, system };

struct TvKeySpec {
    TvKeyKind kind = TvKeyKind::char_;
    QString text;
    int units = 2;
};

struct TvKeyPos {
    int row = 0;
    int col = 0;
    bool operator==(const TvKeyPos&) const = default;
    QString toString() const { return QStringLiteral("TvKeyPos(%1, %2)").arg(row).arg(col); }
};
inline size_t qHash(const TvKeyPos& p, size_t seed = 0) { return qHashMulti(seed, p.row, p.col); }

struct TvKeyboardResult {
    TvKeyboardOutcome outcome = TvKeyboardOutcome::dismissed;
    std::optional<int> keyId; // none when a tap closed it

    QVariant toVariant() const;
    // A missing or foreign value reads as dismissed.
    static TvKeyboardResult fromVariant(const QVariant& v);
};

using TvKeyRows = std::vector<std::vector<TvKeySpec>>;

class TvKeyboardLayout {
public:
    static const TvKeyRows& letters();
    static const TvKeyRows& symbols();
    static const TvKeyRows& rowsFor(bool symbols) { return symbols ? TvKeyboardLayout::symbols() : letters(); }
    static TvKeyPos left(const TvKeyRows& rows, TvKeyPos p);
    static TvKeyPos right(const TvKeyRows& rows, TvKeyPos p);
    static TvKeyPos up(const TvKeyRows& rows, TvKeyPos p);
    static TvKeyPos down(const TvKeyRows& rows, TvKeyPos p);
    static TvKeyPos clamp(const TvKeyRows& rows, TvKeyPos p);

private:
    static TvKeyPos vertical(const TvKeyRows& rows, TvKeyPos p, int targetRow);
};

// Transforms (old text, new text) into the text to keep.
using TvTextFormatter = std::function<QString(const QString& oldText, const QString& newText)>;

class TvKeyboardPanel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TvKeyboardPanelController)
    Q_PROPERTY(QVariantList rows READ rowsModel NOTIFY pageChanged FINAL)
    Q_PROPERTY(bool symbols READ symbols NOTIFY pageChanged FINAL)
    Q_PROPERTY(int shift READ shiftIndex NOTIFY pageChanged FINAL)
    Q_PROPERTY(int cursorRow READ cursorRow NOTIFY cursorChanged FINAL)
    Q_PROPERTY(int cursorCol READ cursorCol NOTIFY cursorChanged FINAL)
    Q_PROPERTY(bool panelFocused READ panelFocused WRITE setPanelFocused NOTIFY cursorChanged FINAL)
    Q_PROPERTY(QString displayText READ displayText NOTIFY textChanged FINAL)
    Q_PROPERTY(bool textEmpty READ textEmpty NOTIFY textChanged FINAL)
    Q_PROPERTY(QString hint READ hint CONSTANT FINAL)
    Q_PROPERTY(QString icon READ icon CONSTANT FINAL)
    Q_PROPERTY(bool searchAction READ searchAction CONSTANT FINAL)
public:
    static constexpr qint64 kUnseenReleaseMs = 350;
    static std::function<qint64()> clockMs;

    // A panel over `controller` (default: a text of its own, for the gallery).
    explicit TvKeyboardPanel(QObject* parent = nullptr);
    TvKeyboardPanel(OlvoTextController* controller, QString hint, int maxLength, TvTextInputAction action,
                    QString icon, TvTextCapitalization caps, std::vector<TvTextFormatter> formatters = {},
                    QObject* parent = nullptr);

    // A guarded dialog route with a transparent barrier showing this panel
    // (the route takes it); the route's result is the panel's result.
    Route* makeRoute();
    void attach(Route* route) { _route = route; }

    static QString keyCell(int row, int col) { return QStringLiteral("tvkb-key-%1-%2").arg(row).arg(col); }
    static double scaleFor(QSizeF screen);
    Q_INVOKABLE double scaleForSize(double width, double height) const { return scaleFor(QSizeF(width, height)); }
    // What the display line shows of a text: longer than 34 characters,
    // "…" and its last 33.
    static QString displayOf(const QString& text);

    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers, const QString& text);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat, int modifiers);
    // A pointer tap on a key: the cursor moves there and the key is pressed.
    Q_INVOKABLE void tapKey(int row, int col);
    void press(TvKeyPos pos, std::optional<int> keyId);

    // Each new text (the field forwards it to its owner).
    std::function<void(const QString&)> onChanged;

    const TvKeyRows& rows() const { return TvKeyboardLayout::rowsFor(_symbols); }
    QVariantList rowsModel() const;
    bool symbols() const { return _symbols; }
    TvShift shift() const { return _shift; }
    int shiftIndex() const { return int(_shift); }
    TvKeyPos cursor() const { return _cursor; }
    int cursorRow() const { return _cursor.row; }
    int cursorCol() const { return _cursor.col; }
    bool panelFocused() const { return _panelFocused; }
    void setPanelFocused(bool f);
    bool hardwareTyping() const { return _hardwareTyping; }
    QString text() const { return _controller ? _controller->text() : QString(); }
    QString displayText() const { return displayOf(text()); }
    bool textEmpty() const { return text().isEmpty(); }
    QString hint() const { return _hint; }
    QString icon() const { return _icon; }
    bool searchAction() const { return _action == TvTextInputAction::search; }
    bool closed() const { return _closing; }
    std::optional<TvKeyboardResult> result() const { return _result; }

signals:
    void pageChanged();
    void cursorChanged();
    void textChanged();
    void closeRequested();

private:
    void init();
    bool activates(const TvKeyEvent& e);
    void moveTo(TvKeyPos p);
    void type(const QString& t);
    void deleteLast();
    void setTextValue(const QString& t);
    void close(TvKeyboardOutcome outcome, std::optional<int> keyId);

    QPointer<OlvoTextController> _controller;
    OlvoTextController* _own = nullptr;
    QString _hint;
    int _maxLength = 100;
    TvTextInputAction _action = TvTextInputAction::search;
    QString _icon;
    TvTextCapitalization _caps = TvTextCapitalization::none;
    std::vector<TvTextFormatter> _formatters;

    TvKeyPos _cursor{1, 0};
    bool _symbols = false;
    TvShift _shift = TvShift::off;
    bool _panelFocused = true;
    bool _hardwareTyping = false;
    bool _closing = false;
    qint64 _openedAtMs = 0;
    QSet<int> _downKeys;
    QSet<int> _openKeys;
    QPointer<Route> _route;
    std::optional<TvKeyboardResult> _result;
};
