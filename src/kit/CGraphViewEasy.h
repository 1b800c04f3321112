#pragma once

#include <atomic>

#include "kit/Dialog.h"

namespace kit {

class CDrawGraph;
class CGraphMemory;

// The enlarged view of a graph: a window without caption holding a larger
// graph and a memory strip. Its graph's data is fed from outside; every
// 100 ms a pending update is drawn (each pixel column the smallest value of
// its group). Dragging the graph moves the view; double-clicking it closes
// the view.
class CGraphViewEasy : public Dialog {
 public:
  static constexpr int kDialogId = 163;
  static constexpr int kGraph = 1088;
  static constexpr int kMemory = 1089;
  static constexpr int kDrawTimer = 1;
  static constexpr int kDrawMs = 100;

  CGraphViewEasy(int divisions, std::uint32_t fullScale, QWidget* owner = nullptr);
  ~CGraphViewEasy() override;

  CDrawGraph& Graph() { return *graph_; }
  CGraphMemory& Memory() { return *memory_; }
  int PendingUpdates() const { return pending_.load(); }
  // The feeding graph counts an update after copying new data in.
  void AddPendingUpdate() { ++pending_; }

 protected:
  void OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnDestroy() override;

 private:
  CDrawGraph* graph_;
  CGraphMemory* memory_;
  std::atomic<int> pending_{0};
};

}  // namespace kit
