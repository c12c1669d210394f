#pragma once
// The methods that were running when a trace was taken, innermost first, with their
// source positions. An element without a method stands for a named native activity.
// The text is formatted once, on first request, and kept.

#include <cstdint>

#include "base/memory/GCMember.h"

namespace Quenvar {

class AvmCore;
class MethodInfo;
class String;

class StackTrace : public Zunder::GCTraceableObject {
public:
    // The elements a text shows at most, whatever the depth.
    static constexpr uint32_t kMaxFormattedElements = 64;

    struct Element {
        Zunder::GCMember<MethodInfo> method;  // null for a named native activity
        uint32_t lineNumber = 0;
        uint32_t reserved = 0;
        Zunder::RCMember<String> fakeName;  // the activity's name
        Zunder::RCMember<String> fileName;  // null when unknown
    };

    static StackTrace* create(Zunder::GC* gc, uint32_t depth);
    ~StackTrace() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t depth() const { return m_depth; }
    Element& element(uint32_t index) { return m_elements[index]; }
    String* format(AvmCore* core);

    // The separator is a backslash when the name has one, else "/"; each ';' becomes
    // the separator unless it follows a separator character or another ';', in which
    // case it is dropped.
    static void writeFileName(class PrintWriter& writer, const String* fileName);

private:
    explicit StackTrace(uint32_t depth) : m_depth(depth) {}
    static void* operator new(size_t, void* memory) { return memory; }

    uint32_t m_depth;
    Zunder::RCMember<String> m_text;
    Element m_elements[1];
    // gcTrace names m_text and each element's method, fakeName and fileName; the
    // elements follow the object.
};

}  // namespace Quenvar
