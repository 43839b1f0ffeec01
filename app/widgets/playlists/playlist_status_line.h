#pragma once

#include "services/playlist_subscription.h"
#include "widgets/playlists/playlists_metrics.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the provider status line of a playlist card shows: one text of at
// most two lines, led by a dot in the tone colour, then the label in the
// tone colour and the detail. The view only lays out these values.
class PlaylistStatusLine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool alignEnd READ alignEnd WRITE setAlignEnd NOTIFY changed FINAL)
    Q_PROPERTY(bool present READ present NOTIFY changed FINAL)
    Q_PROPERTY(double textSize READ textSize NOTIFY changed FINAL)
    Q_PROPERTY(double lineHeight READ lineHeight CONSTANT FINAL)
    Q_PROPERTY(int maxLines READ maxLines CONSTANT FINAL)
    Q_PROPERTY(int weight READ weight CONSTANT FINAL)
    Q_PROPERTY(int labelWeight READ labelWeight CONSTANT FINAL)
    Q_PROPERTY(QColor baseColor READ baseColor CONSTANT FINAL)
    Q_PROPERTY(QColor toneColor READ toneColor NOTIFY changed FINAL)
    Q_PROPERTY(double dotDiameter READ dotDiameter NOTIFY changed FINAL)
    Q_PROPERTY(double dotGap READ dotGap NOTIFY changed FINAL)
    Q_PROPERTY(QString label READ label NOTIFY changed FINAL)
    Q_PROPERTY(QString separator READ separator NOTIFY changed FINAL)
    Q_PROPERTY(QString detail READ detail NOTIFY changed FINAL)
public:
    explicit PlaylistStatusLine(QObject* parent = nullptr);

    void setMetrics(const PlaylistsMetrics& metrics);
    void setInfo(const std::optional<PlaylistStatusInfo>& info);
    Q_INVOKABLE void setWindowSize(double width, double height) { setMetrics(PlaylistsMetrics::of(width, height)); }
    // The same from QML: an empty label and detail mean no status.
    Q_INVOKABLE void setStatus(const QString& label, const QString& detail, const QColor& color)
    {
        if (label.isEmpty() && detail.trimmed().isEmpty()) {
            setInfo(std::nullopt);
            return;
        }
        PlaylistStatusInfo i;
        if (!label.isEmpty())
            i.label = label;
        i.detail = detail;
        i.color = color.rgba();
        setInfo(i);
    }

    bool alignEnd() const { return _alignEnd; }
    void setAlignEnd(bool on);
    bool present() const { return _info.has_value(); }
    double textSize() const { return _metrics.statusText(); }
    double lineHeight() const { return 1.25; }
    int maxLines() const { return 2; }
    int weight() const { return 400; }
    int labelWeight() const { return 600; }
    QColor baseColor() const { return QColor::fromRgba(0xFFB3A9C4); }
    QColor toneColor() const;
    double dotDiameter() const { return textSize() / 2; }
    double dotGap() const { return _metrics.pick(6, 8, 6); }
    QString label() const;
    // Two blanks between a label and a non-blank detail, else nothing.
    QString separator() const;
    QString detail() const;

signals:
    void changed();

private:
    PlaylistsMetrics _metrics;
    std::optional<PlaylistStatusInfo> _info;
    bool _alignEnd = false;
};
