#pragma once

// A named method channel over a binary messenger with the standard method
// codec. One side calls methods (`invokeMethod`, `invoke`), the other side
// answers them (`setMethodCallHandler`).
//
//   MethodChannel channel(&messenger, QStringLiteral("app.olvoplayer/window"));
//   MethodResponse r = co_await channel.invoke(QStringLiteral("isFullScreen"), {}, 2000);
//   if (r.isSuccess() && r.result.toBool()) ...
//
// A MethodChannel is a small value (messenger pointer and name); the
// messenger must outlive every call in flight.

#include "channels/binary_messenger.h"
#include "channels/standard_codec.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// The answer to one incoming call. Copies share one answer: the first of
// `success`, `error` or `notImplemented` wins; when the last copy goes away
// unanswered, the caller gets not implemented.
class MethodResult {
public:
    void success(const QVariant& result = {}) const;
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) const;
    void notImplemented() const;
    bool answered() const;

private:
    friend class MethodChannel;
    struct State;
    explicit MethodResult(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
};

class MethodChannel {
public:
    using ResponseCallback = std::function<void(const MethodResponse& response)>;
    using Handler = std::function<void(const MethodCall& call, const MethodResult& result)>;

    MethodChannel(BinaryMessenger* messenger, QString name);

    const QString& name() const { return _name; }
    BinaryMessenger* messenger() const { return _messenger; }

    // Calls `method` with `arguments` on the other side. `onResponse` (may
    // be empty) runs once with the answer: success, error or not
    // implemented; undecodable reply bytes give an error with code
    // "malformed-reply", arguments the codec cannot carry give "encode-failed".
    void invokeMethod(const QString& method, const QVariant& arguments, ResponseCallback onResponse) const;

    // The same as a task. With `timeoutMs` > 0 the wait is bounded: when no
    // reply came in time the answer is an error with code "timeout" (a late
    // reply is dropped).
    QCoro::Task<MethodResponse> invoke(const QString& method, const QVariant& arguments = {}, int timeoutMs = -1) const;

    // Answers calls from the other side (an empty handler removes it). Call
    // bytes that do not decode are answered with an error "malformed-call";
    // a handler that throws answers "handler-failed".
    void setMethodCallHandler(Handler handler) const;

private:
    BinaryMessenger* _messenger;
    QString _name;
};
