#include "web/random_source.h"

#include <windows.h>

#include <bcrypt.h>

#include <climits>

bool FillFromSystemRandom(unsigned char* data, std::size_t size)
{
    // The system's preferred generator, with no algorithm handle to open.
    while (size > 0) {
        const ULONG chunk = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
        const NTSTATUS status = BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0)
            return false;
        data += chunk;
        size -= chunk;
    }
    return true;
}
