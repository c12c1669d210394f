#pragma once
// The player's binding to the script VM as the movie code uses it: script blocks are
// handed over in file order, symbol classes are bound to characters, and the pending
// script initialisation runs once a frame's blocks and bindings are in. The VM core
// that implements it lives with the VM glue; until it exists, an embedder (or a test)
// installs its own implementation on the player.

#include <cstdint>

namespace coreplayer {

class ScriptPlayer;
struct PlaceInfo;
struct SCharacter;

class PlayerAvmCore {
public:
    virtual ~PlayerAvmCore() = default;
    // A compiled-script reference or an empty block, with the movie that holds it.
    virtual void handleScriptBlock(const uint8_t* data, int32_t length, ScriptPlayer* movie, bool runNow) = 0;
    // False when the class cannot be bound; `character` may be null.
    virtual bool bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) = 0;
    // May throw the VM's script exception.
    virtual void runPendingScripts() = 0;
    // A script exception that no script caught.
    virtual void reportUncaughtException() = 0;
    // The character bound to the class a place record names, looked up in the movie's
    // domain; null when there is none.
    virtual SCharacter* findCharacterForClass(ScriptPlayer* movie, const char* className) { return nullptr; }
    // The encoded metadata value of a fourth-form place record, bounded by its tag. The
    // value is decoded by the VM's AMF reader into the record; until that reader is
    // bound here the bytes are taken and nothing is stored.
    virtual void decodePlaceObjectMetadata(PlaceInfo& record, const uint8_t* data, int32_t length) {}
};

}  // namespace coreplayer
