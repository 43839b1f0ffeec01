#pragma once

// The painter under `OlvoIcon` (design/OlvoIcon.qml): an icon of the app's
// own set drawn with QPainter into the item's square, centred. A symbol the
// set lacks is drawn from the one font that holds it; a name it lacks is
// drawn as nothing (never as its letters).

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class OlvoIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(OlvoIconShape)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(bool layoutMirrored READ layoutMirrored WRITE setLayoutMirrored NOTIFY layoutMirroredChanged FINAL)
    // Drawn from the app's own set; false for a symbol drawn from a font
    // and for nothing at all.
    Q_PROPERTY(bool drawn READ drawn NOTIFY iconChanged FINAL)
public:
    explicit OlvoIconItem(QQuickItem* parent = nullptr);

    QString icon() const { return _icon; }
    void setIcon(const QString& icon);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    bool layoutMirrored() const { return _mirrored; }
    void setLayoutMirrored(bool mirrored);
    bool drawn() const;

    void paint(QPainter* painter) override;

signals:
    void iconChanged();
    void colorChanged();
    void layoutMirroredChanged();

private:
    QString _icon;
    QColor _color = Qt::white;
    bool _mirrored = false;
};
