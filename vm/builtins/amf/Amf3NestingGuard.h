#pragma once
// One level of AMF3 nesting, counted for as long as a complex value is written or
// read. Past the coders' depth limit the guard raises Error 1023 before the level is
// entered, so a deep graph or a few hostile bytes end in a script error instead of
// exhausting the native stack.

#include <cstdint>

#include "vm/builtins/amf/Amf3Format.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

class Amf3NestingGuard {
public:
    Amf3NestingGuard(uint32_t& depth, Toplevel* toplevel) : m_depth(depth) {
        if (m_depth >= amf3::kMaxNestingDepth) toplevel->throwError(ErrorId::StackOverflow);
        ++m_depth;
    }
    ~Amf3NestingGuard() { --m_depth; }
    Amf3NestingGuard(const Amf3NestingGuard&) = delete;
    Amf3NestingGuard& operator=(const Amf3NestingGuard&) = delete;

private:
    uint32_t& m_depth;
};

}  // namespace Quenvar
