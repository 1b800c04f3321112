#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// The bare kernel wait of one thread on a 32-bit word: Wait sleeps while
// the word holds `expected` (it may also return early, so callers check the
// word again), Wake lets the threads sleeping on it run. Neither touches the
// word's memory, so Wake may name a word whose owner has just gone away.
// A hand-off between two threads that uses these costs one system call on
// each side only when the other side really sleeps.
void WaitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t expected);
void WakeOne(const std::atomic<std::uint32_t>& word);

}  // namespace platform
