#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A list of result lines shared by several threads (the check pages append,
// the final page reads). Every access takes the set's lock.
class CResultSet {
 public:
  CResultSet() = default;
  CResultSet(const CResultSet&) = delete;
  CResultSet& operator=(const CResultSet&) = delete;

  void Append(std::string line);
  // Removes every line that begins with `prefix`; returns how many went.
  std::size_t RemoveWithPrefix(std::string_view prefix);
  void Clear();

  std::size_t GetCount() const;
  // A copy of the lines in order.
  std::vector<std::string> GetLines() const;

  // Run with the lock held, for a change or a walk that must see one
  // consistent list.
  void Modify(const std::function<void(std::list<std::string>&)>& change);
  void Walk(const std::function<void(const std::list<std::string>&)>& walk) const;

 private:
  mutable std::mutex mutex_;
  std::list<std::string> lines_;
};
