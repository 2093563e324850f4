#pragma once

// How the C library's allocator keeps memory for the whole process.
namespace HeapSettings {

// All threads share the main heap, and blocks of 256 KB and more are mapped on their own and unmapped when freed.
// Applied once, first thing at start (and by the first player, for programs that start otherwise); later calls do
// nothing.
void apply();

// Hands the free pages inside the heap back to the system; for after tens of megabytes were freed at once, which
// otherwise stay resident below what is still in use. Takes milliseconds with the heap locked: call it off the
// main thread.
void giveBackFreed();

} // namespace HeapSettings
