#pragma once
// The C++ side of the Glue test block: natives that remember what they were given,
// so the tests can check what the generated thunks unpacked.

#include <cstdint>
#include <vector>

#include "GlueSlotStorage.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

struct GlueMixCall {
    int32_t i = 0;
    uint32_t u = 0;
    double n = 0;
    String* s = nullptr;
    bool b = false;
    Atom o = 0;
    ScriptObject* g = nullptr;
    Atom any = 0;
};

class GlueObject : public ScriptObject {
public:
    explicit GlueObject(VTable* vtable) : ScriptObject(vtable, nullptr) {}

    String* mix(int32_t i, uint32_t u, double n, String* s, bool b, Atom o, GlueObject* g, Atom any) {
        lastMix = {i, u, n, s, b, o, g, any};
        return s;
    }
    double half(double n) { return n / 2; }
    uint32_t count(int32_t first, const Atom* rest, uint32_t restCount) {
        lastRest.assign(rest, rest + restCount);
        return uint32_t(first) + restCount;
    }
    bool get_flag() const { return m_flag; }
    void set_flag(bool value) { m_flag = value; }

    static inline GlueMixCall lastMix;
    static inline std::vector<Atom> lastRest;

    // The script slot `tag`, where the native-class row places it.
    abcblock::Glue::test_glue_Glue::instance::Slots m_slots;

private:
    bool m_flag = false;
};

class GlueClass : public ClassClosure {
public:
    explicit GlueClass(VTable* classVTable) : ClassClosure(classVTable) {}

    GlueObject* make(int32_t n) {
        lastMake = n;
        return nullptr;
    }

    static inline int32_t lastMake = 0;
};

struct GlueNatives {
    static int32_t version(GlueClass*) { return 7; }
    static int32_t sum(ScriptObject*, int32_t a, int32_t b) { return a + b; }
};

}  // namespace Quenvar
