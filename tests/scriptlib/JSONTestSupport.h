#pragma once
// A booted builtin world with JSON at hand: parse and stringify called as script code
// calls them, their outcome caught as engine code catches it, and texts compared as
// UTF-16 units. The core's stack limit lies 1 MB below the test's frame and the host
// raises the VM's stack-overflow error at it, as a player does.

#include <functional>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {

class JSONWorldTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        volatile char here = 0;
        core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - kStackAllowance);
        host->onStackOverflow = [this](MethodEnv*) { toplevel->throwError(ErrorId::StackOverflow); };
        json = definition("JSON");
    }
    void TearDown() override {
        host->onStackOverflow = nullptr;
        BuiltinWorldTest::TearDown();
    }

    Atom units(const std::u16string& text) {
        return keep(stringToAtom(core->newStringUTF16(text.data(), int32_t(text.size()))));
    }
    static std::u16string unitsOf(Atom value) {
        std::u16string text;
        if (!isStringAtom(value)) return text;
        const String* string = atomString(value);
        for (int32_t i = 0; i < string->length(); ++i) text += string->charAt(i);
        return text;
    }
    static std::u16string widened(const std::string& ascii) {
        return std::u16string(ascii.begin(), ascii.end());
    }

    Atom parse(Atom text) { return call(json, "parse", {text}); }
    Atom parse(const std::string& ascii) { return parse(units(widened(ascii))); }
    Outcome tryParse(Atom text) {
        return attempt([&] { return parse(text); });
    }
    Atom stringify(Atom value, Atom replacer = kNullObjectAtom, Atom space = kNullObjectAtom) {
        return call(json, "stringify", {value, replacer, space});
    }
    // The text, or "<null>" when stringify answered null.
    std::string stringifyText(Atom value, Atom replacer = kNullObjectAtom, Atom space = kNullObjectAtom) {
        const Atom result = stringify(value, replacer, space);
        return isNullAtom(result) ? "<null>" : textOf(result);
    }

    Atom newObject() { return construct(classById(Toplevel::kObjectClass)->toAtom()); }
    Atom newArray(const std::vector<Atom>& elements = {}) {
        const Atom array = construct(classById(Toplevel::kArrayClass)->toAtom());
        for (size_t i = 0; i < elements.size(); ++i)
            atomObject(array)->setUintProperty(uint32_t(i), elements[i]);
        return array;
    }

    static constexpr uintptr_t kStackAllowance = 1024 * 1024;
    Atom json = 0;
};

}  // namespace Quenvar
