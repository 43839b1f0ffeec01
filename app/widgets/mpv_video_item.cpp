#include "widgets/mpv_video_item.h"

#include "utils/olvo_perf.h"
#include "services/mpv_engine.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <QtQml/qqml.h>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <mutex>

class MpvVideoRenderer;

// Where libmpv's update callback posts: the item while it lives. The
// callback comes from libmpv's threads and can race the item's end, so the
// item is read under a lock and cleared by the item's destructor.
struct MpvUpdateSink {
    std::mutex mutex;
    MpvVideoItem* item = nullptr;
    // The engine the item shows (its id, 0 for none), set on the item's thread.
    std::atomic<quint64> wanted{0};
    // The item's renderer, touched on the render thread only.
    MpvVideoRenderer* renderer = nullptr;
};

namespace {
void* procAddress(void*, const char* name)
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(QByteArray(name))) : nullptr;
}
} // namespace

// Lives on the scene graph's render thread with the GL context current.
class MpvVideoRenderer final : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvVideoRenderer(std::shared_ptr<MpvUpdateSink> sink) : _sink(std::move(sink)) { _sink->renderer = this; }
    ~MpvVideoRenderer() override
    {
        release();
        if (_sink->renderer == this)
            _sink->renderer = nullptr;
    }

    // Makes the render context of a newly attached engine as soon as the
    // render thread is between two frames, rather than in the item's next
    // draw (a whole frame of the window later): the engine's first open waits
    // for that context. Does nothing when the item has moved on to another
    // engine since; `hold` was taken on the item's thread.
    void adoptEarly(quint64 id, MpvEngine::RenderHold hold, mpv_handle* handle)
    {
        if (_engineId == id || _sink->wanted.load() != id)
            return;
        release();
        _engineId = id;
        _hold = std::move(hold);
        _handle = handle;
        create();
        QQuickOpenGLUtils::resetOpenGLState();
    }

    void synchronize(QQuickFramebufferObject* fbo) override
    {
        // The UI thread is blocked here: the item and its engine can be read.
        auto* item = static_cast<MpvVideoItem*>(fbo);
        MpvEngine* engine = item->_engine.data();
        if (engine && engine->isDisposed())
            engine = nullptr;
        const quint64 id = engine ? engine->id() : 0;
        if (id != _engineId)
            release();
        if (engine && !_hold && _engineId != id) {
            _engineId = id;
            _hold = engine->holdForRender();
            _handle = engine->handle();
        }
    }

    void render() override
    {
        if (_handle && !_ctx)
            create();
        if (!_ctx)
            return;
        QOpenGLFramebufferObject* fbo = framebufferObject();
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = 0;
        // The frame is drawn at once: libmpv hands it over at its display
        // time (the engine's "video-timing-offset" is 0), so a wait here for
        // that time would only hold up the render thread, and with it every
        // scene graph sync the UI thread waits on.
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(_ctx, params);
        QQuickOpenGLUtils::resetOpenGLState();
        postToItem([](MpvVideoItem* item) { item->noteFrame(); });
    }

private:
    // Runs `f` on the item's thread, unless the item is gone by then.
    template <typename F>
    void postToItem(F f)
    {
        std::lock_guard<std::mutex> lock(_sink->mutex);
        if (!_sink->item)
            return;
        QMetaObject::invokeMethod(_sink->item, [item = QPointer<MpvVideoItem>(_sink->item), f] {
            if (item)
                f(item.data());
        }, Qt::QueuedConnection);
    }

    void create()
    {
        OlvoPerfSpan span = OlvoPerf::begin(QStringLiteral("player.render_context"));
        mpv_opengl_init_params gl{&procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&_ctx, _handle, params) < 0) {
            // No context: nothing holds the core; not tried again for this instance.
            _ctx = nullptr;
            _handle = nullptr;
            _hold.reset();
            return;
        }
        // libmpv asks for a new frame from its own threads.
        mpv_render_context_set_update_callback(_ctx, &MpvVideoRenderer::onUpdate, _sink.get());
        QOpenGLContext* current = QOpenGLContext::currentContext();
        const auto* name = current ? current->functions()->glGetString(GL_RENDERER) : nullptr;
        const bool software = name && MpvVideoItem::isSoftwareRenderer(QByteArray(reinterpret_cast<const char*>(name)));
        postToItem([software](MpvVideoItem* item) { item->noteRenderReady(true, software); });
    }

    void release()
    {
        if (_ctx) {
            mpv_render_context_set_update_callback(_ctx, nullptr, nullptr);
            // A frame libmpv queued for this item and no longer drawn holds
            // its video output in a wait of up to 0.2 s, and the free below
            // waits for that output: take the frame without drawing it.
            int skip = 1;
            int block = 0;
            mpv_render_param take[] = {
                {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            mpv_render_context_render(_ctx, take);
            mpv_render_context_free(_ctx);
            _ctx = nullptr;
        }
        // After the context: the last hold of a disposed instance
        // destroys its core.
        _hold.reset();
        _engineId = 0;
        _handle = nullptr;
        postToItem([](MpvVideoItem* item) { item->noteRenderReady(false); });
    }

    static void onUpdate(void* ctx)
    {
        auto* sink = static_cast<MpvUpdateSink*>(ctx);
        std::lock_guard<std::mutex> lock(sink->mutex);
        if (sink->item)
            QMetaObject::invokeMethod(sink->item, &QQuickItem::update, Qt::QueuedConnection);
    }

    std::shared_ptr<MpvUpdateSink> _sink; // the item, while it lives
    quint64 _engineId = 0;           // the instance held, 0 for none
    MpvEngine::RenderHold _hold;     // keeps its core while the context lives
    mpv_handle* _handle = nullptr;
    mpv_render_context* _ctx = nullptr;
};

namespace {
// A render-thread job that hands a newly attached engine to the item's
// renderer (when it has one and the engine is still the item's).
class EarlyContextJob final : public QRunnable {
public:
    EarlyContextJob(std::shared_ptr<MpvUpdateSink> sink, quint64 id, MpvEngine::RenderHold hold, mpv_handle* handle)
        : _sink(std::move(sink)), _id(id), _hold(std::move(hold)), _handle(handle)
    {
    }
    void run() override
    {
        // Without a current context the draw makes it, as before.
        if (_sink->renderer && QOpenGLContext::currentContext())
            _sink->renderer->adoptEarly(_id, std::move(_hold), _handle);
    }

private:
    std::shared_ptr<MpvUpdateSink> _sink;
    quint64 _id;
    MpvEngine::RenderHold _hold; // let go with the job when not adopted
    mpv_handle* _handle;
};
} // namespace

MpvVideoItem::MpvVideoItem(QQuickItem* parent) : QQuickFramebufferObject(parent), _sink(std::make_shared<MpvUpdateSink>())
{
    _sink->item = this;
}

MpvVideoItem::~MpvVideoItem()
{
    std::lock_guard<std::mutex> lock(_sink->mutex);
    _sink->item = nullptr;
}

void MpvVideoItem::registerQmlType() { qmlRegisterType<MpvVideoItem>("Olvo.Media", 1, 0, "MpvVideoItem"); }

void MpvVideoItem::setEngine(MpvEngine* engine)
{
    if (_engine == engine)
        return;
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
    _engine = engine;
    _sink->wanted = engine && !engine->isDisposed() ? engine->id() : 0;
    if (engine)
        connect(engine, &MpvEngine::aboutToDispose, this, [this] { setEngine(nullptr); });
    update();
    QQuickWindow* w = window();
    if (engine && !engine->isDisposed() && w && w->isSceneGraphInitialized())
        w->scheduleRenderJob(new EarlyContextJob(_sink, engine->id(), engine->holdForRender(), engine->handle()),
                             QQuickWindow::NoStage);
}

QQuickFramebufferObject::Renderer* MpvVideoItem::createRenderer() const
{
    return new MpvVideoRenderer(_sink);
}

bool MpvVideoItem::isSoftwareRenderer(const QByteArray& glRenderer)
{
    const QByteArray r = glRenderer.toLower();
    for (const char* cpu : {"llvmpipe", "softpipe", "software rasterizer", "swiftshader", "swrast", "microsoft basic render",
                            "gdi generic", "apple software renderer"})
        if (r.contains(cpu))
            return true;
    return false;
}

void MpvVideoItem::noteRenderReady(bool ready, bool software)
{
    if (ready)
        _softwareRenderer = software;
    if (_renderReady == ready)
        return;
    _renderReady = ready;
    emit renderReadyChanged();
}

void MpvVideoItem::noteFrame()
{
    ++_frames;
    emit frameRendered();
}
