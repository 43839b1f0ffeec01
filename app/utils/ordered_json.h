#pragma once

// JSON objects whose member order is kept. QJsonObject sorts its keys, so
// texts whose bytes or order matter are written and read here.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <optional>

namespace orderedjson {

using Members = QList<QPair<QString, QJsonValue>>;

// Appends `s` as a JSON string: quotes, backslashes and control characters
// escaped, everything else written as UTF-8.
void appendString(QByteArray& out, QStringView s);
// Appends any JSON value in compact form.
void appendValue(QByteArray& out, const QJsonValue& v);
// A compact JSON object with the members in the given order.
QByteArray writeObject(const Members& members);

// The members of a JSON object text in written order; a key written twice
// keeps its first place and its last value. `valid` is false when the text
// is not valid JSON, `isObject` false when it is valid but no object.
struct ReadResult {
    bool valid = false;
    bool isObject = false;
    Members members;
    QList<QByteArray> rawValues; // each member's value as written
    QJsonValue value;            // the whole value when it is not an object
};
// True when a raw value is written as a JSON integer (no fraction or exponent).
bool isIntegerText(const QByteArray& raw);
ReadResult readObject(const QByteArray& text);

} // namespace orderedjson
