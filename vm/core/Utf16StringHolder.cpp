#include "vm/core/Utf16StringHolder.h"

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {
const char16_t kEmptyUnits[1] = {0};
}

Utf16StringHolder::Utf16StringHolder(String* string) : data(kEmptyUnits), length(0) {
    if (!string || string->isEmpty()) return;
    const int64_t units = int64_t(string->length()) + 1;
    if (units >= (int64_t(1) << 31)) Zunder::GCHeap::signalObjectTooLarge();
    auto* copy = static_cast<char16_t*>(Zunder::GC::gcOf(string)->alloc(size_t(units) * sizeof(char16_t), 0));
    for (int32_t i = 0; i < string->length(); ++i) copy[i] = string->charAt(i);
    copy[string->length()] = 0;
    data = copy;
    length = string->length();
}

Utf16StringHolder::~Utf16StringHolder() {
    if (data != kEmptyUnits) Zunder::GC::gcOf(data)->free(const_cast<char16_t*>(data));
}

}  // namespace Quenvar
