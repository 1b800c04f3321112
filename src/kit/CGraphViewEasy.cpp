/*
 * A frameless dialog holding a graph and a memory strip whose graph data is set from outside. On
 * each draw-timer tick with a pending update, it redraws the graph from that data with kResizeMin
 * and counts one update done.
 */
#include "kit/CGraphViewEasy.h"

#include <memory>

#include "kit/CDrawGraph.h"
#include "kit/CGraphMemory.h"

namespace kit {

CGraphViewEasy::CGraphViewEasy(int divisions, std::uint32_t fullScale, QWidget* owner)
    : Dialog("", {288, 237}, owner, kNoCaption),
      graph_(AddWidget(kGraph, std::make_unique<CDrawGraph>(), {7, 7, 274, 205})),
      memory_(AddWidget(kMemory, std::make_unique<CGraphMemory>(), {7, 217, 274, 13})) {
  graph_->SetDivisions(divisions);
  graph_->SetFullScale(fullScale);
}

CGraphViewEasy::~CGraphViewEasy() = default;

void CGraphViewEasy::OnInitDialog() {
  graph_->SetEnlargedViewSwitch(true);
  graph_->SetDragSwitch(true);
  graph_->CreateBuffer();
  memory_->Fill();
  SetTimer(kDrawTimer, kDrawMs);
}

void CGraphViewEasy::OnTimer(int timerId) {
  if (timerId != kDrawTimer || pending_.load() <= 0) {
    return;
  }
  const CSumBuf values = graph_->Data();
  // With no data the pending count stays, and the next tick tries again.
  if (values.IsEmpty()) {
    return;
  }
  graph_->DrawCurve(values, CSumBuf::kResizeMin, 0);
  --pending_;
}

void CGraphViewEasy::OnDestroy() {
  KillTimer(kDrawTimer);
}

}  // namespace kit
