#include "vm/runtime/StackTrace.h"

#include <algorithm>
#include <new>

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

StackTrace* StackTrace::create(Zunder::GC* gc, uint32_t depth) {
    const size_t extra = depth > 1 ? size_t(depth - 1) * sizeof(Element) : 0;
    void* memory = gc->alloc(sizeof(StackTrace) + extra, Zunder::kGCZero | Zunder::kGCContainsPointers |
                                                             Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    auto* trace = new (memory) StackTrace(depth);
    for (uint32_t i = 1; i < depth; ++i) new (&trace->m_elements[i]) Element();
    return trace;
}

StackTrace::~StackTrace() {
    for (uint32_t i = 1; i < m_depth; ++i) m_elements[i].~Element();
}

bool StackTrace::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_text);
    for (uint32_t i = 0; i < m_depth; ++i) {
        gc->traceObjectPointer(m_elements[i].method);
        gc->traceObjectPointer(m_elements[i].fakeName);
        gc->traceObjectPointer(m_elements[i].fileName);
    }
    return false;
}

void StackTrace::writeFileName(PrintWriter& writer, const String* fileName) {
    const int32_t length = fileName->length();
    bool hasBackslash = false;
    for (int32_t i = 0; i < length && !hasBackslash; ++i) hasBackslash = fileName->charAt(i) == '\\';
    const char separator = hasBackslash ? '\\' : '/';
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = fileName->charAt(i);
        if (unit != ';') {
            writer.writeUnicodeChar(unit);
            continue;
        }
        const char16_t previous = i > 0 ? fileName->charAt(i - 1) : 0;
        if (previous != '/' && previous != '\\' && previous != ';') writer.writeChar(separator);
    }
}

String* StackTrace::format(AvmCore* core) {
    if (m_text) return m_text;
    StringBuffer text(core);
    const uint32_t shown = std::min(m_depth, kMaxFormattedElements);
    for (uint32_t i = 0; i < shown; ++i) {
        const Element& element = m_elements[i];
        if (!element.method) continue;
        if (i > 0) text.writeChar('\n');
        text.writeCString("\tat ").writeMethod(element.method);
        if (element.fileName) {
            text.writeChar('[');
            writeFileName(text, element.fileName);
            text.writeChar(':').writeUint(element.lineNumber).writeChar(']');
        }
    }
    m_text = core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.length()));
    return m_text;
}

}  // namespace Quenvar
