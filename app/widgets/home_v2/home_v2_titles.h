#pragma once

#include <QString>

// The hero title without a trailing "(2021)" or "[1984]" year; the title
// (whitespace collapsed) when too little would remain.
QString stripHomeYear(const QString& title);
