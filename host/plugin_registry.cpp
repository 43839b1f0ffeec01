/*
 * Walks a fixed list of names and requests a registrar for each, which leaves the names in the
 * registry in that order.
 */
#include "plugin_registry.h"

// A name is added on each request without a check for duplicates, so asking twice lists it twice.
// The registrar borrows the messenger and does not own it.
PluginRegistrar PluginRegistry::registrarForPlugin(const QString& name)
{
    _registered.append(name);
    return PluginRegistrar(name, _messenger);
}

const QStringList& generatedPluginNames()
{
    static const QStringList names = {
        QStringLiteral("file_picker"),
        QStringLiteral("crash_report_core"),
        QStringLiteral("crash_reporting"),
        QStringLiteral("media_engine_libraries"), // only the registrar is requested
        QStringLiteral("media_engine_video_output"),
        QStringLiteral("package_info"),
        QStringLiteral("preferences_store"),
        QStringLiteral("sqlite_database"),
        QStringLiteral("url_launcher"),
        QStringLiteral("wake_lock"),
    };
    return names;
}

void registerGeneratedPlugins(PluginRegistry& registry)
{
    for (const QString& name : generatedPluginNames())
        (void)registry.registrarForPlugin(name);
}
