#pragma once

// The home's choice of layout from the window's logical size: the TV
// layout on wide landscape windows, the phone layout when the shorter side
// is at least 300, else the classic layout. Other screens ask the same to
// decide whether their phone forms apply.

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

enum class HomeV2Layout { none, phone, tv };

namespace HomeV2 {
// Width ≥ 900, height ≥ 500 and width / height ≥ 1.4 (NaN compares false).
bool enabledFor(const QSizeF& size);
HomeV2Layout layoutFor(const QSizeF& size);
bool anyFor(const QSizeF& size);
bool phoneLandscape(const QSizeF& size);
} // namespace HomeV2
