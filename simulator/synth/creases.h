// Creases: thin furrows across the ridges, from the finger's joints and from age,
// that show as pale lines in every impression of the finger.
#pragma once

#include "master_print.h"

namespace fpsynth {

// Cuts the finger's creases, if it has any, into its ridge field.
void CarveCreases(MasterPrint &master);

}  // namespace fpsynth
