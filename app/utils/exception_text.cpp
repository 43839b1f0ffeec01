/*
 * Rethrows the captured exception, because its type can only be examined by catching it.
 */
#include "utils/exception_text.h"

QString exceptionText(const std::exception_ptr& e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}
