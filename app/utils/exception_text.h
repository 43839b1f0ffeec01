#pragma once

// The message of a captured exception, for log lines and failure texts.

#include <QString>

#include <exception>

// `what()` of a standard exception; "unknown error" for anything else or
// an empty pointer.
QString exceptionText(const std::exception_ptr& e);
