#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The request headers sent with a stream, in order (name, value).
using HeaderList = QList<QPair<QString, QString>>;
