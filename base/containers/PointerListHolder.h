#pragma once
// A collected object that holds one plain pointer list; display objects make it on
// demand. Its destruction gives the list's storage back.

#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"

namespace Zunder {

class PointerListHolder : public GCFinalizedObject {
public:
    static constexpr uint32_t kInitialCapacity = 2;

    explicit PointerListHolder(GC* gc) : list(gc, kInitialCapacity) {}

    UnmanagedPointerList<void> list;
};

}  // namespace Zunder
