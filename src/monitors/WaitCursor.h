#pragma once

// The wait cursor for the life of a scope: a window that waits for its
// worker to end (a command still running against the scanner) shows it.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
