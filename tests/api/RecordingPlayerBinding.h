#pragma once
// A player binding for the API tests: bound to a world's core, it records the uncaught
// errors and the console lines the dispatchers hand to the player.

#include <string>
#include <vector>

#include "player/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class RecordingPlayerBinding final : public coreplayer::PlayerAvmCore {
public:
    struct Uncaught {
        ScriptObject* object;  // kept by the test
        std::string error;     // the error as a string
    };

    explicit RecordingPlayerBinding(AvmCore* core) : m_core(core) { bindVmCore(core); }

    void handleScriptBlock(const uint8_t*, int32_t, coreplayer::ScriptPlayer*, bool) override {}
    bool bindSymbolClass(coreplayer::ScriptPlayer*, coreplayer::SCharacter*, const char*) override {
        return false;
    }
    void runPendingScripts() override {}
    void reportUncaughtException() override {}
    void reportUncaughtExceptionForObject(ScriptObject* object, Atom error) override {
        uncaught.push_back({object, Utf8StringHolder(m_core->convertToString(error)).data});
    }
    void traceLine(String* line) override { lines.emplace_back(Utf8StringHolder(line).data); }

    std::vector<Uncaught> uncaught;
    std::vector<std::string> lines;

private:
    AvmCore* m_core;
};

}  // namespace Quenvar
