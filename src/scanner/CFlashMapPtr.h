#pragma once

#include <memory>

#include "scanner/CFlashMap.h"

// Holds the scanner object's flash map. Null until the scanner was opened
// and initialised; storing a new map deletes the one held before when the
// holder owned it.
class CFlashMapPtr {
 public:
  CFlashMapPtr() = default;
  explicit CFlashMapPtr(std::unique_ptr<CFlashMap> map) { Reset(std::move(map)); }
  CFlashMapPtr(const CFlashMapPtr&) = delete;
  CFlashMapPtr& operator=(const CFlashMapPtr&) = delete;
  ~CFlashMapPtr() = default;

  // Stores a map that the holder owns.
  void Reset(std::unique_ptr<CFlashMap> map);
  // Stores a map that stays owned by the caller, who keeps it alive for as
  // long as the holder refers to it.
  void ResetBorrowed(CFlashMap* map);
  void Clear() { Reset(nullptr); }

  CFlashMap* Get() const { return map_; }
  CFlashMap* operator->() const { return map_; }
  CFlashMap& operator*() const { return *map_; }
  explicit operator bool() const { return map_ != nullptr; }
  // True unless the map held was stored with ResetBorrowed.
  bool OwnsMap() const { return owned_ != nullptr || map_ == nullptr; }

 private:
  std::unique_ptr<CFlashMap> owned_;
  CFlashMap* map_ = nullptr;  // owned_.get(), or the borrowed map
};
