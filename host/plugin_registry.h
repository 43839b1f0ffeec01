#pragma once

// Registration of the platform plug-ins that the application code talks to.
// Each plug-in asks the registry for a registrar under its own name and
// registers its channels there.
//
// On this platform the application reaches these layers in-process (Qt,
// libmpv, SQLite, its own preferences store and crash-report stand-in are
// linked into libApp.so), so every registrar is requested in the fixed order
// and none of them needs a channel of its own.

#include "channels/binary_messenger.h"

#include <QString>
#include <QStringList>

class PluginRegistrar {
public:
    PluginRegistrar(QString name, BinaryMessenger* messenger) : _name(std::move(name)), _messenger(messenger) {}
    const QString& name() const { return _name; }
    BinaryMessenger* messenger() const { return _messenger; }

private:
    QString _name;
    BinaryMessenger* _messenger;
};

class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger* messenger) : _messenger(messenger) {}
    PluginRegistrar registrarForPlugin(const QString& name);
    const QStringList& registered() const { return _registered; }

private:
    BinaryMessenger* _messenger;
    QStringList _registered;
};

// The plug-ins in their registration order.
const QStringList& generatedPluginNames();
void registerGeneratedPlugins(PluginRegistry& registry);
