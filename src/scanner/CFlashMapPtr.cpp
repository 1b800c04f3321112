#include "scanner/CFlashMapPtr.h"

#include <utility>

void CFlashMapPtr::Reset(std::unique_ptr<CFlashMap> map) {
  map_ = map.get();
  owned_ = std::move(map);
}

void CFlashMapPtr::ResetBorrowed(CFlashMap* map) {
  owned_.reset();
  map_ = map;
}
