#include "scanner/CFlashMap.h"

#include <string>

NoSuchFlashBlock::NoSuchFlashBlock(int index)
    : std::out_of_range("no flash block " + std::to_string(index)), index_(index) {}

CFlashMap::~CFlashMap() = default;
