#pragma once

#include <QQuickWindow>

#include <optional>

class BinaryMessenger;
class PluginRegistry;

// The one main window. It adds no state of its own; `setUp` places and
// sizes it, names it, registers the plug-ins and installs the host channels.
class MainWindow : public QQuickWindow {
    Q_OBJECT
public:
    using QQuickWindow::QQuickWindow;

    // The main screen's available geometry, when there is a screen.
    static std::optional<QRectF> mainScreenVisibleFrame();

    void setUp(BinaryMessenger& hostMessenger, PluginRegistry& plugins);
};
