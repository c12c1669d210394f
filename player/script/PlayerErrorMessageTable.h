#pragma once
// The player's error messages in the VM's lookup form (vm/core/ErrorTextTable.h), one
// entry per row of PlayerErrorMessageTable.inc, and its language table, which holds the
// single language ("en", 0).

#include <cstdint>

#include "vm/core/ErrorMessageTable.h"

namespace coreplayer::PlayerErrorMessageTable {

int32_t messageCount();
const Quenvar::ErrorTextEntry* entries();
// The texts of the one language this system carries.
const char* const* englishTexts();
const Quenvar::ErrorLanguage& firstLanguage();

}  // namespace coreplayer::PlayerErrorMessageTable
