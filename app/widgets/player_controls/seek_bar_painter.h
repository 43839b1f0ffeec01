#pragma once

// Paints a seek bar from its controller's frame: the track, the buffered
// and played parts, the scrub range, the ghost mark at the position and the
// thumb with its rings. Only this layer repaints as frames arrive.

#include "widgets/player_controls/seek_bar_controller.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class SeekBarPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SeekBarController* controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(bool barFocused READ barFocused WRITE setBarFocused NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(double screenWidth READ screenWidth WRITE setScreenWidth NOTIFY lookChanged FINAL)
    Q_PROPERTY(double thumbX READ thumbX NOTIFY thumbXChanged FINAL)
public:
    explicit SeekBarPainter(QQuickItem* parent = nullptr);

    SeekBarController* controller() const { return _controller; }
    void setController(SeekBarController* c);
    bool barFocused() const { return _focused; }
    void setBarFocused(bool on);
    QColor accent() const { return _accent; }
    void setAccent(const QColor& c);
    QColor trackColor() const { return _track; }
    void setTrackColor(const QColor& c);
    double screenWidth() const { return _screenWidth; }
    void setScreenWidth(double w);
    double thumbX() const { return _thumbX; }

    void paint(QPainter* painter) override;

signals:
    void controllerChanged();
    void lookChanged();
    void thumbXChanged();

private:
    void refresh();
    QPointer<SeekBarController> _controller;
    QMetaObject::Connection _link;
    bool _focused = false;
    QColor _accent{0xA8, 0x55, 0xF7};
    QColor _track{Qt::white};
    double _screenWidth = 1920;
    double _thumbX = 0;
};
