#pragma once
// What UTF-16 strings need from their owner: the collector new representations are made
// in, and the one empty representation every empty handle of that owner shares. The
// context is an exactly traced root, so the shared empty representation lives as long
// as the context does.

#include "base/memory/GCRoot.h"

namespace Zunder {

class GC;
class StringRep16;

class String16Context : public GCRoot {
public:
    explicit String16Context(GC* gc);

    bool gcTrace(GC* gc, size_t cursor) override;

    StringRep16* emptyRep() const { return m_empty; }

private:
    StringRep16* m_empty = nullptr;
    // gcTrace names m_empty.
};

}  // namespace Zunder
