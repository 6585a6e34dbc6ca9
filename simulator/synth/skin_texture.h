// The skin's own small features, the same in every impression of a finger: sweat
// pores along the ridge crests, ridges that are a little wider here and narrower
// there, and uneven ridge edges. Width and edges are cut into the master's ridge
// field, the pores go to its pore map: how much of them shows depends on the
// impression, as firm, moist contact fills them in and light or dry contact opens
// them into gaps.
#pragma once

#include "master_print.h"

namespace fpsynth {

void AddSkinTexture(MasterPrint &master);

}  // namespace fpsynth
