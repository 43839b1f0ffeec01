#pragma once

// The round back button of screen headers. Without a tap action it is a
// plain picture; with one it takes focus and answers OK on key-down, and
// consumes every down, repeat and up of the OK keys.

#include "theme/app_theme.h"
#include "utils/tv_remote_keys.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct BackChipLook {
    double borderWidth;
    QColor border;
    QColor fill;
    bool operator==(const BackChipLook&) const = default;
};
BackChipLook backChipLook(bool highlighted);

class OlvoBackChipController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasTap READ hasTap WRITE setHasTap NOTIFY changed FINAL)
    Q_PROPERTY(bool highlighted READ highlighted WRITE setHighlighted NOTIFY changed FINAL)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed FINAL)
    Q_PROPERTY(bool lit READ lit NOTIFY changed FINAL)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed FINAL)
    Q_PROPERTY(QColor border READ border NOTIFY changed FINAL)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed FINAL)
public:
    using QObject::QObject;

    bool hasTap() const { return _hasTap; }
    void setHasTap(bool v);
    bool highlighted() const { return _highlighted; }
    void setHighlighted(bool v);
    bool focused() const { return _focused; }
    void setFocused(bool v);
    bool lit() const { return _highlighted || _focused; }
    double borderWidth() const { return backChipLook(lit()).borderWidth; }
    QColor border() const { return backChipLook(lit()).border; }
    QColor fill() const { return backChipLook(lit()).fill; }

    bool handleKey(const TvKeyEvent& e);
    Q_INVOKABLE bool keyPressed(int key, quint32 nativeScanCode, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, quint32 nativeScanCode, bool autoRepeat);

signals:
    void changed();
    void tapped();

private:
    bool _hasTap = false;
    bool _highlighted = false;
    bool _focused = false;
};
