#pragma once
// The platform half of a script Clipboard: a store of data by format that the
// Clipboard natives hand every operation to, made and destroyed by the player's
// component factory. A private clipboard (every `new Clipboard()`) has a store of its
// own and needs no access checks; the general clipboard is the system's.
//
// The owner is the script object whose natives use this store; it owns the store and
// destroys it in its own destructor, so the back pointer never outlives it. Script
// values a store keeps (data handlers, object references) are held by the owner
// (`ClipboardObject::holdPlatformValue`), never in this malloc memory, so the collector
// sees them and a handler that refers back to its clipboard forms no root cycle.
//
// Every operation has an answer here (an empty format list, null, undefined, nothing,
// false), so a platform overrides only the formats it carries. Main thread only.

#include "vm/core/Atom.h"

namespace Quenvar {

class ClipboardObject;
class ScriptObject;
class String;

class ClipboardImpl {
public:
    ClipboardImpl(ClipboardObject* owner, bool isPrivate) : m_owner(owner), isPrivate(isPrivate) {}
    virtual ~ClipboardImpl() = default;
    ClipboardImpl(const ClipboardImpl&) = delete;
    ClipboardImpl& operator=(const ClipboardImpl&) = delete;

    ClipboardObject* owner() const { return m_owner; }

    virtual bool supportsFilePromise() { return false; }
    virtual ScriptObject* getFilePromiseList() { return nullptr; }
    virtual void putFilePromiseList(ScriptObject* /*filePromises*/) {}
    // A new script Array of the format names present.
    virtual ScriptObject* formats();
    virtual void clear() {}
    virtual void clearData(String* /*format*/) {}
    virtual Atom getObjectReference(String* /*format*/) { return kUndefinedAtom; }
    virtual void putObjectReference(String* /*format*/, Atom /*object*/) {}
    virtual ScriptObject* getByteArray(String* /*format*/) { return nullptr; }
    virtual void putByteArray(String* /*format*/, ScriptObject* /*bytes*/) {}
    virtual String* getString() { return nullptr; }
    virtual void putString(String* /*text*/) {}
    virtual String* getHTML() { return nullptr; }
    virtual void putHTML(String* /*html*/) {}
    virtual ScriptObject* getRTF() { return nullptr; }
    virtual void putRTF(ScriptObject* /*rtf*/) {}
    // `handler` produces the format's data when it is first read.
    virtual void setHandler(String* /*format*/, ScriptObject* /*handler*/) {}
    virtual String* getURL() { return nullptr; }
    virtual void putURL(String* /*url*/) {}
    virtual ScriptObject* getBitmapData() { return nullptr; }
    virtual void putBitmapData(ScriptObject* /*bitmapData*/) {}
    virtual ScriptObject* getFileList() { return nullptr; }
    // `osPaths` is a script Array of native path strings.
    virtual void putFileList(ScriptObject* /*osPaths*/) {}

    bool alive = true;
    bool canRead = true;
    bool canWrite = true;

private:
    ClipboardObject* const m_owner;

public:
    const bool isPrivate;
};

}  // namespace Quenvar
