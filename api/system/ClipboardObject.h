#pragma once
// The native half of a script Clipboard: the access checks in front of the platform
// store (`ClipboardImpl`) that every data native hands its work to.
//
// A private store (every `new Clipboard()`) is always readable and writable. The
// general clipboard may be read only inside a "paste" handler (until the player's paste
// deadline), or by application content; it may be written by trusted or application
// content, or while a data handler stores the data it was asked for. Every refusal and
// every null-argument error is raised before the store is touched.
//
// The store is made through the player's component factory when the object is made,
// owned by it and destroyed with it; a player without a platform clipboard gives no
// store, and then reads answer empty values and writes keep nothing. Script values the
// store keeps live in this object's `m_platformValues`, so the collector traces them.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ArrayObject;
class ClipboardImpl;
class String;

class ClipboardObject : public ScriptObject {
public:
    // The paste deadline is this long after a "paste" event starts.
    static constexpr uint32_t kPasteReadWindowMs = 15000;

    ClipboardObject(VTable* vtable, ScriptObject* delegate);
    ~ClipboardObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    ClipboardImpl* impl() const { return m_impl; }
    // The object gives up its private store for the system's (the general clipboard).
    void useGeneralStore();
    // The drag manager marks a drag's clipboard dead when the drag ends.
    void setAlive(bool alive);

    // Script values kept for the store, by name; undefined when none is kept.
    void holdPlatformValue(String* name, Atom value);
    Atom platformValue(String* name);

    // ----- natives
    bool get_alive();
    bool get_canReadContents();
    bool get_canWriteContents();
    ScriptObject* get_formats();
    void clear();
    void clearData(String* format);
    void nativeSetHandler(String* format, ScriptObject* handler);
    Atom getObjectReference(String* format);
    void putObjectReference(String* format, Atom object);
    ScriptObject* getByteArray(String* format);
    void putByteArray(String* format, ScriptObject* bytes);
    String* getString();
    void putString(String* text);
    String* getHTML();
    void putHTML(String* html);
    ScriptObject* getRTF();
    void putRTF(ScriptObject* rtf);
    String* getURL();
    void putURL(String* url);
    ScriptObject* getBitmapData();
    void putBitmapData(ScriptObject* bitmapData);
    ScriptObject* getFileList();
    void nativePutFileList(ScriptObject* osPaths);
    bool get_supportsFilePromise();
    ScriptObject* nativeGetFilePromiseList();
    void nativePutFilePromiseList(ScriptObject* filePromises);
    int32_t get_swfVersion() { return m_swfVersion; }
    void setHandlerStoringData(bool flag) { m_handlerStoringData = flag; }

private:
    // SecurityError 2179 unless reading is allowed; 2191 unless writing is.
    void checkRead();
    void checkWrite();
    bool callerIsApplicationContent();
    [[noreturn]] void throwSecurityError(int errorId);
    void requireArgument(const void* argument, const char* name);
    void destroyImpl();

    ClipboardImpl* m_impl = nullptr;
    bool m_handlerStoringData = false;
    bool m_isGeneral = false;
    int32_t m_swfVersion = 0;
    Zunder::RCMember<ScriptObject> m_platformValues;
    // gcTrace names m_platformValues.
};

}  // namespace Quenvar
