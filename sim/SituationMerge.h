#pragma once

#include "sim/Situation.h"

namespace sim {

// Several programs share one virtual scanner through its state file, and
// any of them may change the situation around it (a person putting paper
// in with `lumoctl sim` while the desktop tool scans). A program folds in
// what another one wrote: every field that the other program changed
// (`theirs` differs from `base`, the situation both last agreed on) is
// taken over; the rest stays as this program has it. Sheets are counted:
// sheets put in or fed elsewhere add to or take from this program's count.
struct SituationChanges {
  bool paper = false;  // feeder, media, white plate or the sheet at the scan line changed
  bool cable = false;
  bool imaging = false;  // the sensors' faults changed
};

SituationChanges MergeSituation(Situation& ours, const Situation& base, const Situation& theirs);

}  // namespace sim
