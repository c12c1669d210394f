#pragma once
// The checks a Vessik program passes before anything of it reaches the GPU, and the
// summary of its register use that linking, lowering and translation read. Validation
// runs to completion on any bytes: it stops at the first broken rule, records it in the
// report and answers false.

#include <cstddef>
#include <cstdint>

#include "stage3d/shaders/VessikErrorReport.h"
#include "stage3d/shaders/VessikUsage.h"

namespace stage3d {

// `internal` relaxes the rules for the programs the lowering pass writes;
// `profileLevel` is 0 to 5. `report`, `core` and `programName` may be null.
bool validateVessikProgram(const uint8_t* bytes, size_t length, bool internal, int profileLevel,
                           VessikErrorReport* report, Quenvar::AvmCore* core, Quenvar::String* programName);

// Fills `usage` for a program that validated.
void computeVessikUsage(const uint8_t* bytes, size_t length, VessikUsage& usage);

// Whether a fragment and a vertex program link: varyings, outputs and versions agree.
bool checkVessikLinkage(const VessikUsage& fragment, const VessikUsage& vertex, VessikErrorReport* report,
                        Quenvar::AvmCore* core);

}  // namespace stage3d
