/*
 * Defines the mpv_* functions the application calls and passes each one on to the function of the
 * same name in a libmpv opened at run time. The first call reaches MpvLibrary::load, which runs
 * open once per process. open resolves the symbols into a local table, copies it to g_api only
 * when none is missing, and then sets g_loaded, the flag later calls test without a lock. After a
 * failure the flag stays false, g_error holds the reason and no second attempt is made.
 */
#include "services/mpv_library.h"

#include <QDebug>
#include <QLibrary>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <mutex>

namespace {

// The functions the application calls, resolved from the opened library.
struct Api {
    // Each slot takes its type from the declaration in the mpv headers, so a signature that
    // changes there changes the slot too, and a forwarder that no longer fits stops compiling.
    // decltype doesn't evaluate its operand.
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_set_option) setOption = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_set_property_string) setPropertyString = nullptr;
    decltype(&::mpv_get_property) getProperty = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&::mpv_free_node_contents) freeNodeContents = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
};

Api g_api;
// Set after g_api is filled. The release store pairs with the acquire loads, so a thread that
// reads true also sees the complete table.
std::atomic<bool> g_loaded{false};
// open returns normally on failure as well, so call_once counts the attempt as done and a failed
// load is final for this process.
std::once_flag g_once;
// Written only while open runs; readers call load first, which orders their read after that write.
QString g_error;

// F is deduced from the slot, so the untyped pointer from QLibrary is cast to exactly the type
// that slot is called through.
template <typename F>
bool resolve(QLibrary& lib, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(lib.resolve(name));
    if (!slot)
        g_error = QStringLiteral("libmpv lacks %1").arg(QLatin1String(name));
    return slot != nullptr;
}

// Runs under g_once, so it needs no lock of its own. The 2 is the library's major version: on
// Linux QLibrary looks for libmpv.so.2.
void open()
{
    // Never unloaded: cores and render contexts may live to the process's end.
    static QLibrary lib(QStringLiteral("mpv"), 2);
    if (!lib.load()) {
        g_error = lib.errorString();
        qWarning().noquote() << "[Mpv] libmpv did not open:" << g_error;
        return;
    }
    // Filled locally so that a library lacking one function leaves g_api entirely null instead of
    // partly filled.
    Api a;
    // The chain stops at the first missing symbol, which is the one g_error names. A new forwarder
    // needs its slot resolved here too; otherwise the slot stays null although ok is true.
    const bool ok = resolve(lib, a.create, "mpv_create") && resolve(lib, a.initialize, "mpv_initialize") &&
                    resolve(lib, a.terminateDestroy, "mpv_terminate_destroy") &&
                    resolve(lib, a.setWakeupCallback, "mpv_set_wakeup_callback") &&
                    resolve(lib, a.setOption, "mpv_set_option") &&
                    resolve(lib, a.setOptionString, "mpv_set_option_string") &&
                    resolve(lib, a.setProperty, "mpv_set_property") &&
                    resolve(lib, a.setPropertyString, "mpv_set_property_string") &&
                    resolve(lib, a.getProperty, "mpv_get_property") &&
                    resolve(lib, a.observeProperty, "mpv_observe_property") && resolve(lib, a.command, "mpv_command") &&
                    resolve(lib, a.waitEvent, "mpv_wait_event") &&
                    resolve(lib, a.requestLogMessages, "mpv_request_log_messages") &&
                    resolve(lib, a.freeNodeContents, "mpv_free_node_contents") &&
                    resolve(lib, a.errorString, "mpv_error_string") &&
                    resolve(lib, a.renderContextCreate, "mpv_render_context_create") &&
                    resolve(lib, a.renderContextFree, "mpv_render_context_free") &&
                    resolve(lib, a.renderContextRender, "mpv_render_context_render") &&
                    resolve(lib, a.renderContextSetUpdateCallback, "mpv_render_context_set_update_callback");
    if (!ok) {
        qWarning().noquote() << "[Mpv]" << g_error;
        return;
    }
    // The table has to be copied before the flag is set, because other threads read g_api without
    // a lock once they see the flag.
    g_api = a;
    g_loaded.store(true, std::memory_order_release);
}

// The resolved functions; a null table's entries are never called (every
// forwarder checks `load` first).
const Api& api()
{
    MpvLibrary::load();
    return g_api;
}

} // namespace

namespace MpvLibrary {

bool load()
{
    if (g_loaded.load(std::memory_order_acquire))
        return true;
    // Threads that arrive during the first attempt block here until open has finished, so the load
    // below gives all of them the final result.
    std::call_once(g_once, open);
    return g_loaded.load(std::memory_order_acquire);
}

// Only reads the flag: unlike load, asking this doesn't open the library.
bool loaded() { return g_loaded.load(std::memory_order_acquire); }

QString errorText()
{
    // Settles the outcome first, so asking for the error text may itself open the library.
    load();
    return loaded() ? QString() : g_error;
}

} // namespace MpvLibrary

// The forwarders. Only `mpv_create` and the functions without a handle can
// be reached before the library opened; the others take a handle or a
// render context that only an opened library hands out.
extern "C" {

// Null is also how libmpv's own mpv_create reports failure, so a caller's one null check covers an
// absent library too.
mpv_handle* mpv_create(void) { return MpvLibrary::load() ? g_api.create() : nullptr; }

int mpv_initialize(mpv_handle* ctx) { return api().initialize(ctx); }

void mpv_terminate_destroy(mpv_handle* ctx) { api().terminateDestroy(ctx); }

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) { api().setWakeupCallback(ctx, cb, d); }

int mpv_set_option(mpv_handle* ctx, const char* name, mpv_format format, void* data)
{
    return api().setOption(ctx, name, format, data);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data)
{
    return api().setOptionString(ctx, name, data);
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data)
{
    return api().setProperty(ctx, name, format, data);
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data)
{
    return api().setPropertyString(ctx, name, data);
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data)
{
    return api().getProperty(ctx, name, format, data);
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format)
{
    return api().observeProperty(mpv, reply_userdata, name, format);
}

int mpv_command(mpv_handle* ctx, const char** args) { return api().command(ctx, args); }

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) { return api().waitEvent(ctx, timeout); }

int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) { return api().requestLogMessages(ctx, min_level); }

void mpv_free_node_contents(mpv_node* node)
{
    // Takes no handle, so it can be called when the library didn't open; it then leaves the node
    // untouched.
    if (MpvLibrary::load())
        g_api.freeNodeContents(node);
}

const char* mpv_error_string(int error)
{
    // The fallback is a string literal, so the caller gets a pointer that stays valid and must not
    // be freed, and can log it like any other error text.
    return MpvLibrary::load() ? g_api.errorString(error) : "libmpv is not available";
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params)
{
    return api().renderContextCreate(res, mpv, params);
}

void mpv_render_context_free(mpv_render_context* ctx) { api().renderContextFree(ctx); }

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params)
{
    return api().renderContextRender(ctx, params);
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback, void* callback_ctx)
{
    api().renderContextSetUpdateCallback(ctx, callback, callback_ctx);
}

} // extern "C"
