#pragma once

// The picture of an engine instance in Qt Quick, drawn through libmpv's
// render API (OpenGL) into a framebuffer object. The engine must be created
// with the video output "libmpv", and attached here before its first open;
// attaching it has the render thread make its render context right away.

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

struct MpvUpdateSink;

#include "services/mpv_engine.h"

class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY frameRendered FINAL)
public:
    // Makes the item known to QML as MpvVideoItem of "Olvo.Media".
    static void registerQmlType();

    explicit MpvVideoItem(QQuickItem* parent = nullptr);
    ~MpvVideoItem() override;

    void setEngine(MpvEngine* engine);
    MpvEngine* engine() const { return _engine; }
    // True once the render context for the current engine exists.
    bool renderReady() const { return _renderReady; }
    // True when the window's OpenGL is drawn by the CPU (Mesa's llvmpipe and
    // the like), known once the render context exists.
    bool softwareRenderer() const { return _softwareRenderer; }
    // Whether a GL_RENDERER string names a CPU rasterizer.
    static bool isSoftwareRenderer(const QByteArray& glRenderer);
    int framesRendered() const { return _frames.load(); }

    Renderer* createRenderer() const override;

signals:
    void renderReadyChanged();
    void frameRendered();

private:
    friend class MpvVideoRenderer;
    void noteRenderReady(bool ready, bool software = false);
    void noteFrame();

    QPointer<MpvEngine> _engine;
    bool _renderReady = false;
    bool _softwareRenderer = false;
    std::atomic<int> _frames{0};
    std::shared_ptr<MpvUpdateSink> _sink;
};
