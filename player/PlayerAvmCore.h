#pragma once
// The player's binding to the script VM as the movie code uses it: script blocks are
// handed over in file order, symbol classes are bound to characters, and the pending
// script initialisation runs once a frame's blocks and bindings are in. ShowFrame asks
// it to construct a movie's root and to run frame scripts. The VM core that implements
// it lives with the VM glue; until it exists, an embedder (or a test) installs its own
// implementation on the player.
//
// Every operation that reaches script code may throw the VM's script exception; the
// movie code catches it and hands it to `reportUncaughtException`.
//
// Engine code that holds only a VM core (an event dispatcher) reaches the binding that
// runs that core through `boundTo`: a binding is bound to at most one core and a core
// to at most one binding, from `bindVmCore` until either is rebound or the binding is
// destroyed.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {
class AvmCore;
class ScriptObject;
class String;
class Toplevel;
}  // namespace Quenvar

namespace coreplayer {

class ScriptPlayer;
struct PlaceInfo;
struct SCharacter;
struct SObject;

class PlayerAvmCore {
public:
    virtual ~PlayerAvmCore();
    // The binding bound to `core`, or null.
    static PlayerAvmCore* boundTo(Quenvar::AvmCore* core);
    // Binds this binding to `core` (null: to none).
    void bindVmCore(Quenvar::AvmCore* core);

    // The VM instance whose call stack an entry into the player guards; null while the
    // binding runs no VM of its own.
    virtual Quenvar::AvmCore* vmCore() { return nullptr; }
    // A compiled-script reference or an empty block, with the movie that holds it.
    virtual void handleScriptBlock(const uint8_t* data, int32_t length, ScriptPlayer* movie, bool runNow) = 0;
    // False when the class cannot be bound; `character` may be null.
    virtual bool bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) = 0;
    // May throw the VM's script exception.
    virtual void runPendingScripts() = 0;
    // A script exception that no script caught.
    virtual void reportUncaughtException() = 0;
    // A script error that code run for `object` (an event listener, the construction of
    // an event) threw and nothing caught; the uncaught-error chain takes it from here.
    virtual void reportUncaughtExceptionForObject(Quenvar::ScriptObject* object, Quenvar::Atom error) {}
    // One line of the player's console, without its line feed.
    virtual void traceLine(Quenvar::String* line) {}
    // True while the report of such an exception runs.
    virtual bool isReportingUncaughtError() const { return false; }
    // The toplevel of the movie's security domain; null while the binding has none.
    virtual Quenvar::Toplevel* getToplevelForMovie(ScriptPlayer* movie) { return nullptr; }
    // The character bound to the class a place record or a sound tag names, looked up
    // in the movie's domain; null when there is none.
    virtual SCharacter* findCharacterForClass(ScriptPlayer* movie, const char* className) { return nullptr; }
    // Decodes the AMF3 metadata value of a fourth-form place record, bounded by its tag,
    // into `record.metadata` with the toplevel's classes. A value that does not decode
    // raises the reader's script error and leaves the record without metadata.
    virtual void decodePlaceObjectMetadata(Quenvar::Toplevel* toplevel, PlaceInfo& record,
                                           const uint8_t* data, int32_t length);
    // The display object of a movie's main timeline that has no script object yet, to
    // be constructed before its frame script runs.
    virtual void queueConstruct(SObject* object) {}
    // A display object whose frame script runs for the frame just shown.
    virtual void queueFrameScript(SObject* object) {}
    // The frame-script query of the display object's script object: whether its frame
    // scripts are queued. No script object exists for `object` when `hasScriptObject`
    // answers false.
    virtual bool hasScriptObject(SObject* object) { return false; }
    virtual bool wantsFrameScript(SObject* object) { return false; }
};

}  // namespace coreplayer
