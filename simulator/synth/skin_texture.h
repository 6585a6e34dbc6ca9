// The skin's own small features, the same in every impression of a finger: sweat
// pores along the ridge crests, ridges that are a little wider here and narrower
// there, and uneven ridge edges. They are cut into the master's ridge field, so
// how much of them shows depends on the impression: firm, moist contact fills the
// pores in, light or dry contact shows them.
#pragma once

#include "master_print.h"

namespace fpsynth {

void AddSkinTexture(MasterPrint &master);

}  // namespace fpsynth
