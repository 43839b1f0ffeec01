#pragma once

// The small modal pickers of the settings screen in one common frame: the
// content order with its two Arabic switches, the language chips, the
// parental manage dialog and the two engine pickers. A picker lists its
// options (focus order = position), marks the current one and gives it the
// first focus; an option closes it with its value, a switch row changes its
// switch and keeps it open; Back, Escape or a tap on the barrier dismiss it
// with no value. The view is SettingsPicker.qml.

#include "utils/channel_sort_mode.h"
#include "utils/tv_remote_keys.h"
#include "widgets/activation_repeat_tail.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class Navigator;
class Route;

struct SettingsPickerOption {
    QString key;
    QString label;
    QString hint;
    QString icon;
    QVariant value;
    bool marked = false;
    bool danger = false;
    // A switch row: activating it flips `on` and keeps the picker open.
    bool isSwitch = false;
    bool on = false;
};

class SettingsPicker : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsPickerController)
    Q_PROPERTY(int kind READ kindIndex CONSTANT FINAL)
    Q_PROPERTY(QString objectKey READ objectKey CONSTANT FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(QString icon READ icon CONSTANT FINAL)
    Q_PROPERTY(double maxWidth READ maxWidth CONSTANT FINAL)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed FINAL)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged FINAL)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY changed FINAL)
public:
    enum Kind { Order, Language, Parental, LiveEngine, VodEngine };
    Q_ENUM(Kind)
    static constexpr int kBarrierAlpha = 158; // 62 % black

    explicit SettingsPicker(QObject* parent = nullptr);
    SettingsPicker(Kind kind, QString title, QString icon, QList<SettingsPickerOption> options, QObject* parent = nullptr);

    // The pickers, built with their options.
    static SettingsPicker* order(ChannelSortMode current, std::function<void(int)> onSwitch);
    static SettingsPicker* language(const QString& current);
    static SettingsPicker* parental();
    static SettingsPicker* engine(bool vod, const QString& current);
    static double maxWidthOf(Kind kind);

    // Shows the picker as a dialog route of `navigator` (root when null)
    // and answers the chosen option's value, none when dismissed.
    static QCoro::Task<QVariant> show(SettingsPicker* picker, Navigator* navigator = nullptr);

    Kind kind() const { return _kind; }
    int kindIndex() const { return int(_kind); }
    QString objectKey() const;
    QString title() const { return _title; }
    QString icon() const { return _icon; }
    double maxWidth() const { return maxWidthOf(_kind); }
    QVariantList options() const;
    int focusIndex() const { return _focus; }
    int columns() const { return _columns; }
    void setColumns(int c);
    bool closed() const { return _closed; }

    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void setFocusIndex(int index);
    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);
    void attach(Route* route) { _route = route; }
    // Redraws the switch rows from their flags.
    void refreshSwitches();

signals:
    void changed();
    void focusIndexChanged();

private:
    void close(const QVariant& result);
    Kind _kind = Order;
    QString _title;
    QString _icon;
    QList<SettingsPickerOption> _options;
    std::function<void(int)> _onSwitch;
    int _focus = 0;
    int _columns = 1;
    QPointer<Route> _route;
    bool _closed = false;
    ActivationRepeatTail _tail;
};
