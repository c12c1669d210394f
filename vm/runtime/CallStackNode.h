#pragma once
// The debugger's call stack: one entry per running method while a debugger or a
// sampler needs one, and one per named native activity ("[newclass]", "[mark]").
// Entries live on the native stack and link from the core's `callStack`; an entry that
// was given neither a name nor a method stays inactive and links nowhere.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class AvmCore;
class MethodEnv;
class MethodInfo;
class String;
class Traits;

class CallStackNode {
public:
    // A named native activity; inactive without a name.
    CallStackNode(AvmCore* core, String* fakeName);
    // A running method, with its register block and their types.
    CallStackNode(MethodEnv* env, Atom* framePointer, Traits** frameTypes, int32_t* scopeBase);
    ~CallStackNode() { exit(); }
    CallStackNode(const CallStackNode&) = delete;
    CallStackNode& operator=(const CallStackNode&) = delete;

    void exit();

    uint32_t functionId() const { return m_functionId; }
    AvmCore* core() const { return m_core; }
    MethodEnv* env() const { return m_env; }
    MethodInfo* info() const { return m_info; }
    CallStackNode* next() const { return m_next; }
    String* fakeName() const { return m_fakeName; }
    String* fileName() const { return m_fileName; }
    int32_t lineNumber() const { return m_lineNumber; }
    uint32_t depth() const { return m_depth; }
    Atom* framePointer() const { return m_framePointer; }
    void setFileName(String* fileName) { m_fileName = fileName; }
    void setLineNumber(int32_t line) { m_lineNumber = line; }
    // The position in the method's code, set by code that runs with handlers; -1 when
    // not known.
    int32_t codePosition = -1;

private:
    void link(AvmCore* core);
    static void takeDueSamples(AvmCore* core);

    // The entries live on the stack, so their pointers are found by the stack scan.
    uint32_t m_functionId = 0;
    AvmCore* m_core = nullptr;
    MethodEnv* m_env = nullptr;
    MethodInfo* m_info = nullptr;
    CallStackNode* m_next = nullptr;
    String* m_fakeName = nullptr;
    int32_t* m_scopeBase = nullptr;
    String* m_fileName = nullptr;
    Atom* m_framePointer = nullptr;
    Traits** m_frameTypes = nullptr;
    int32_t m_lineNumber = 0;
    uint32_t m_depth = 0;
};

}  // namespace Quenvar
