// JSON text from outside through the reader, as 8-bit characters or (first byte odd)
// little-endian 16-bit units. Text it reads is written (with a gap of 0 to 3 spaces,
// from the first byte) and read again: the written text must read, and writing that
// must give a text of the same length once every number is counted as one character
// (object members may come in another order, as the property tables enumerate them; a
// number's text may change, since reading a short digit run scales it by an inexact
// power and writing cuts exponential digits at 15). Deep nesting must end in the
// stack-overflow error at the core's stack limit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzWorld.h"
#include "vm/builtins/json/JSONClass.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Exception.h"

namespace {

using namespace Quenvar;

// A new world every so many inputs drops the names earlier inputs interned.
constexpr int kInputsPerWorld = 20000;
constexpr uintptr_t kStackAllowance = 1024 * 1024;

std::unique_ptr<fuzzing::World> world;
int inputsInWorld = 0;

fuzzing::World& currentWorld() {
    if (!world || ++inputsInWorld > kInputsPerWorld) {
        world.reset();
        world = std::make_unique<fuzzing::World>(fuzzing::World::kBuiltinLibrary);
        world->host->raisesStackOverflow = world->toplevel;
        inputsInWorld = 0;
    }
    volatile char here = 0;
    world->core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - kStackAllowance);
    return *world;
}

bool isSyntaxError(AvmCore* core) {
    const Atom thrown = core->currentException->atom;
    if (!isObjectAtom(thrown)) return false;
    const Atom id =
        atomObject(thrown)->toplevel()->getPublicProperty(thrown, core->internStringLatin1("errorID"));
    return core->toInt32(id) == ErrorId::JsonInvalidParseInput;
}

// The length of written text with each run of number characters outside strings
// counted as one.
int32_t lengthWithNumbersAsOne(String* text) {
    int32_t length = 0;
    bool inString = false;
    bool inNumber = false;
    for (int32_t i = 0; i < text->length(); ++i) {
        const char16_t c = text->charAt(i);
        if (inString) {
            ++length;
            if (c == '\\') {
                ++i;
                ++length;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        const bool numberChar =
            (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        if (!numberChar || !inNumber) ++length;
        inNumber = numberChar;
        inString = c == '"';
    }
    return length;
}

void readWriteAndReadAgain(fuzzing::World& w, String* text, String* gap) {
    auto* json = static_cast<JSONClass*>(w.toplevel->builtinClass(JSONClass::kClassId));
    String* written = nullptr;
    fuzzing::refusalIsAnAnswer(w.core, [&] {
        const Atom value = json->parseCore(text);
        written = json->stringifySpecializedToString(value, nullptr, nullptr, gap);
    });
    if (!written) return;
    String* again = nullptr;
    ExceptionFrame frame(w.core);
    try {
        again = json->stringifySpecializedToString(json->parseCore(written), nullptr, nullptr, gap);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        if (isSyntaxError(w.core)) __builtin_trap();  // the writer wrote text the reader refuses
        return;
    }
    if (!again || lengthWithNumbersAsOne(again) != lengthWithNumbersAsOne(written)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzzing::World& w = currentWorld();
    const uint8_t switches = data[0];
    String* gap = w.core->newStringLatin1("   ", int32_t((switches >> 1) & 3));
    String* text;
    if (switches & 1) {
        std::vector<char16_t> units;
        for (size_t i = 1; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | data[i + 1] << 8));
        text = w.core->newStringUTF16(units.data(), int32_t(units.size()));
    } else {
        text = w.core->newStringLatin1(reinterpret_cast<const char*>(data + 1), int32_t(size - 1));
    }
    readWriteAndReadAgain(w, text, gap);
    return 0;
}
