/*
 * Every member holds the one mutex for its whole body, so each call sees and leaves a consistent
 * list; GetLines hands back a copy that can be read without the lock.
 */
#include "base/CResultSet.h"

#include <utility>

void CResultSet::Append(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::size_t CResultSet::RemoveWithPrefix(std::string_view prefix) {
  std::lock_guard lock(mutex_);
  return lines_.remove_if([prefix](const std::string& line) { return line.starts_with(prefix); });
}

void CResultSet::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::size_t CResultSet::GetCount() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::vector<std::string> CResultSet::GetLines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

void CResultSet::Modify(const std::function<void(std::list<std::string>&)>& change) {
  std::lock_guard lock(mutex_);
  // `change` must not call back into this set: the mutex is not recursive, so that would deadlock.
  change(lines_);
}

void CResultSet::Walk(const std::function<void(const std::list<std::string>&)>& walk) const {
  std::lock_guard lock(mutex_);
  walk(lines_);
}
