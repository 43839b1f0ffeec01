#pragma once

// A named event channel: a stream of events from the side that produces
// them (`setStreamHandler`) to the side that listens (`listen`).
//
// Protocol, over the standard method codec: the listener sends the method
// call "listen" (with its arguments) and later "cancel"; the producer answers
// each with a success or error envelope. Every event then arrives on the
// same channel name as a success envelope, a stream error as an error
// envelope, and the end of the stream as the empty message.

#include "channels/binary_messenger.h"
#include "channels/standard_codec.h"

#include <functional>
#include <memory>
#include <optional>

// Where the producer writes events of one listening session. Copies share
// the session; after `endOfStream` or a cancel nothing more is sent.
class EventSink {
public:
    void success(const QVariant& event) const;
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) const;
    void endOfStream() const;
    bool active() const;

private:
    friend class EventChannel;
    struct State;
    explicit EventSink(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
};

struct StreamHandler {
    // Starts a session; returning an error response refuses the listen.
    std::function<std::optional<MethodResponse>(const QVariant& arguments, const EventSink& sink)> onListen;
    // Ends the session (the listener cancelled, or a new listen replaced it).
    std::function<void(const QVariant& arguments)> onCancel;
};

struct EventCallbacks {
    std::function<void(const QVariant& event)> onEvent;
    std::function<void(const MethodResponse& error)> onError; // stream errors and a refused listen
    std::function<void()> onDone;
};

// One listening session on the listener's side; `cancel` (or destroying the
// last copy) stops it.
class EventSubscription {
public:
    EventSubscription() = default;
    void cancel();
    bool active() const;

private:
    friend class EventChannel;
    struct State;
    explicit EventSubscription(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
};

class EventChannel {
public:
    EventChannel(BinaryMessenger* messenger, QString name);

    const QString& name() const { return _name; }

    // Producer side. An empty handler removes it.
    void setStreamHandler(StreamHandler handler) const;

    // Listener side: sends "listen" with `arguments` and delivers what comes.
    // Only one subscription per channel name and messenger side at a time.
    EventSubscription listen(const QVariant& arguments, EventCallbacks callbacks) const;

private:
    BinaryMessenger* _messenger;
    QString _name;
};
