#pragma once

#include <QString>
#include <QUrlQuery>

// The value of a query item as a form reads it: "+" is a space and percent
// escapes are decoded ("%2B" stays a plus). Empty when the item is absent.
QString formQueryValue(const QUrlQuery& query, const QString& key);
