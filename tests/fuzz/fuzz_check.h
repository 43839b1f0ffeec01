#pragma once

#include <cstdlib>

namespace olvofuzz {
// A broken property ends the run, so both the fuzzer and the seed driver see it.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace olvofuzz
