#include "web/random_source.h"

#include <sys/random.h>

#include <cerrno>

bool FillFromSystemRandom(unsigned char* data, std::size_t size)
{
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for (more than 256 at a
    // time), or be interrupted by a signal before the pool is ready. It
    // blocks only until the kernel's pool has been seeded once after boot.
    for (int tries = 0; filled < size && tries < 100; ++tries) {
        const ssize_t got = getrandom(data + filled, size - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (got < 0 && errno != EINTR)
            return false;
    }
    return filled == size;
}
