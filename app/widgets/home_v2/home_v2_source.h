#pragma once

#include "widgets/home_v2/home_v2_data.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// What the home bar and the phone home read of the home screen, which
// implements it: the store name, the status pill, whether the provider chip
// shows, and a call whenever any of them changes.
class HomeV2Source {
public:
    virtual ~HomeV2Source() = default;
    virtual QString storeName() const = 0;
    virtual const std::optional<HomeV2StatusInfo>& statusInfo() const = 0;
    virtual bool chipVisible() const = 0;
    // Calls `onChange` in `receiver`'s context after each change.
    virtual QMetaObject::Connection connectChanged(QObject* receiver, std::function<void()> onChange) = 0;
};

// The home screen a home model follows, held weakly.
class HomeV2SourceLink {
public:
    QObject* object() const { return _home; }
    const HomeV2Source* get() const { return _home ? _source : nullptr; }

    // Follows `home` (an object that is no home source counts as none) and
    // calls `onChange` in `receiver`'s context after each of its changes;
    // the calls of the one followed before stop. False when `home` is the
    // one already followed.
    bool follow(QObject* home, QObject* receiver, std::function<void()> onChange)
    {
        auto* source = dynamic_cast<HomeV2Source*>(home);
        QObject* object = source ? home : nullptr;
        if (object == _home)
            return false;
        if (_home)
            QObject::disconnect(_home, nullptr, receiver, nullptr);
        _home = object;
        _source = source;
        if (source)
            source->connectChanged(receiver, std::move(onChange));
        return true;
    }

private:
    QPointer<QObject> _home;
    HomeV2Source* _source = nullptr; // the same object as `_home`
};
