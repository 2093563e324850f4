#include "platform/HeapSettings.h"

#include <malloc.h>

namespace HeapSettings {

void apply()
{
    // By default each thread that allocates while another holds the main heap gets a heap of its own (up to eight
    // per processor), and the threshold for mapping a block on its own rises to the largest block freed so far (up
    // to 32 MB). A library reload frees tens of megabytes of records off the main thread and allocates them again;
    // a video player's threads free their frames and buffers in heaps of their own: with those defaults the freed
    // memory stayed in heaps and under the risen threshold, where no trim reached it, and the resident size climbed
    // with every reload and every flight opened. Fixing the threshold also keeps it from rising.
    static const bool applied = mallopt(M_ARENA_MAX, 1) == 1 && mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1;
    (void)applied;
}

void giveBackFreed()
{
    malloc_trim(0);
}

} // namespace HeapSettings
