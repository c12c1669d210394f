#pragma once
// A player whose legacy runtime lives in the test's collector, with helpers that run
// code of one SWF version and make names, texts and native functions.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/ScriptNameTable.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "tests/base/GCTestSupport.h"

namespace avm1 {

class LegacyRuntimeTest : public Zunder::GCTest {
protected:
    void SetUp() override {
        Zunder::GCTest::SetUp();
        player = makePlayer();
        player->attachCollector(gc);
        runCode(7);
    }
    void TearDown() override {
        player.reset();
        Zunder::GCTest::TearDown();
    }

    // The player the test runs; a test may hand in one that records what it is told.
    virtual std::unique_ptr<coreplayer::CorePlayer> makePlayer() {
        return std::make_unique<coreplayer::CorePlayer>(gc);
    }

    // Code of that version runs from now on; below 5 it is in legacy mode.
    void runCode(int version) {
        context.swfVersion = version;
        context.legacyMode = version < 5;
        player->rootSwfVersion = version;
        player->enterCode(&context, version >= 7);
    }

    ScriptAtom name(const char* text) { return player->nameOf(text); }
    ScriptAtom text(const char* value) {
        ScriptAtom atom = ScriptAtom::undefined();
        atom.setCString(player->strings(), value, player->getEffectiveSwfVersion());
        return atom;
    }
    ScriptAtom number(double value) {
        ScriptAtom atom;
        atom.setNumber(gc, value);
        return atom;
    }
    static ScriptAtom object(ScriptObject* value) { return value->atom(); }
    // A value from table text, made when used (a table's values would sit where the
    // collector does not look): 'text for a string, undefined, null, else a number.
    ScriptAtom value(const char* entry) {
        if (entry[0] == '\'') return text(entry + 1);
        if (std::string(entry) == "undefined") return ScriptAtom::undefined();
        if (std::string(entry) == "null") return ScriptAtom::null();
        return number(std::strtod(entry, nullptr));
    }
    // Values kept on the machine stack, which the collector scans; a helper that takes
    // them pushes them onto the script stack before it allocates anything.
    struct ValueList {
        ScriptAtom items[8];
        uint32_t count = 0;
        std::vector<ScriptAtom> toVector() const { return {items, items + count}; }
    };
    ValueList values(const std::vector<const char*>& entries) {
        ValueList out;
        for (const char* entry : entries) out.items[out.count++] = value(entry);
        return out;
    }
    std::string textOf(ScriptAtom value) {
        char* converted = player->atomToCString(value);
        std::string result = converted ? converted : "";
        Zunder::systemFree(converted);
        return result;
    }
    // A native function object for a handler, with the method index as its data.
    ScriptObject* nativeFunction(NativeHandler handler, uint64_t data = 0) {
        ScriptObject* function = player->createObject(0);
        function->setNativeHandler(handler);
        function->setNativeData(data);
        return function;
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
    CodeVersion context;
};

}  // namespace avm1
