// A theater library that is slow to open, as the real one is on a busy machine: it brings the real one with it (it
// links it, so that its entry is found through this one), and its own initialiser, which runs inside the opening
// with the dynamic loader's lock held, as the web engine's relocation holds it, waits until the test lets it go: a
// byte on the pipe whose reading end ALTIVARDEN_TEST_LOADER_GATE names, or the pipe's writer closed.

#include "theater/TheaterEntry.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

const bool passed = [] {
    // Keeps the real library a dependency of this one, whatever the linker drops.
    volatile TheaterViewMaker entry = &altivardenTheaterView;
    (void)entry;
    if (const char* gate = std::getenv("ALTIVARDEN_TEST_LOADER_GATE")) {
        char byte = 0;
        while (::read(std::atoi(gate), &byte, 1) < 0 && errno == EINTR) {
        }
    }
    return true;
}();

} // namespace
