/*
 * Gives tests a player whose script Clipboard objects are backed by an implementation the test
 * chooses. ClipboardWorld installs its Factory once the base world has made the player; a
 * Clipboard constructed later gets its backing store from createClipboard, and the helpers then
 * work through script properties and calls, so they exercise the script half as well. In the
 * in-memory store, m_order is the list of present formats: text, bytes and object references are
 * given back only for a name listed there, whatever the content maps still hold. Script objects
 * are held by the owning ClipboardObject under the format's name, while text and bytes live in the
 * store itself.
 */
#pragma once
// A player's world whose component factory makes the clipboards: the platform's text
// clipboard on the pasteboard stand-in, or a test store that keeps every format, for the
// script half's formats beyond text.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/system/ClipboardImpl.h"
#include "api/system/ClipboardObject.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "tests/api/CorePlayerWorld.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

// Keeps text formats as UTF-8, byte arrays as copies and everything else as values held
// by the owner; formats are listed in the order they were first stored.
class MemoryClipboard final : public ClipboardImpl {
public:
    MemoryClipboard(ClipboardObject* owner, bool isPrivate) : ClipboardImpl(owner, isPrivate) {}

    ScriptObject* formats() override {
        ArrayObject* names = ArrayClass::of(owner()->toplevel())->newArray();
        for (const std::string& name : m_order) {
            const Atom text = stringToAtom(owner()->core()->newStringUTF8FromCString(name.c_str()));
            names->push(&text, 1);
        }
        return names;
    }
    void clear() override {
        m_order.clear();
        m_texts.clear();
        m_bytes.clear();
    }
    // Removes the name and leaves the content maps alone. After clearData("hesk:text") the old
    // text is still in m_texts, but text() finds the name unlisted and returns null; the next
    // putText overwrites it.
    void clearData(String* format) override { std::erase(m_order, utf8Copy(format)); }
    Atom getObjectReference(String* format) override {
        // An unlisted format reads as undefined, not null, even if the owner still holds a value
        // under that name.
        return has(format) ? owner()->platformValue(format) : kUndefinedAtom;
    }
    void putObjectReference(String* format, Atom object) override {
        note(format);
        // The store notes just the name; the value itself is handed to the owner and fetched back
        // from it with platformValue.
        owner()->holdPlatformValue(format, object);
    }
    ScriptObject* getByteArray(String* format) override {
        auto found = m_bytes.find(utf8Copy(format));
        // Both tests are needed: a format can be listed because text was stored under it, with no
        // bytes, and bytes can remain after their name was cleared.
        if (!has(format) || found == m_bytes.end()) return nullptr;
        // A new byte array per call, so a script that changes the result does not change what is
        // stored.
        ByteArrayObject* copy = ByteArrayObject::create(owner()->toplevel());
        copy->byteArray().write(found->second.data(), uint32_t(found->second.size()));
        // Writing moved the position to the end; without the reset a script would start reading
        // after the last byte.
        copy->byteArray().setPosition(0);
        return copy;
    }
    void putByteArray(String* format, ScriptObject* bytes) override {
        note(format);
        // Unchecked cast: the caller must pass a ByteArrayObject.
        ByteArray& source = static_cast<ByteArrayObject*>(bytes)->byteArray();
        // Built from pointer and length, so zero bytes inside the data are kept.
        m_bytes[utf8Copy(format)] =
            std::string(reinterpret_cast<const char*>(source.readableArray()), source.length());
    }
    String* getString() override { return text("hesk:text"); }
    void putString(String* value) override { putText("hesk:text", value); }
    String* getHTML() override { return text("hesk:html"); }
    void putHTML(String* value) override { putText("hesk:html", value); }
    String* getURL() override { return text("hesk:url"); }
    void putURL(String* value) override { putText("hesk:url", value); }
    ScriptObject* getFileList() override {
        const Atom list = owner()->platformValue(owner()->core()->newStringLatin1("hesk:file list"));
        // If the owner's value is not an object, there is no list, and the result is null.
        return isObjectAtom(list) ? atomObject(list) : nullptr;
    }
    void putFileList(ScriptObject* osPaths) override {
        String* name = owner()->core()->newStringLatin1("hesk:file list");
        note(name);
        owner()->holdPlatformValue(name, osPaths->toAtom());
    }
    // File promises, when the test turns them on: the wrappers' Array, held by the owner.
    bool supportsFilePromise() override { return promisesSupported; }
    ScriptObject* getFilePromiseList() override {
        const Atom list = owner()->platformValue(owner()->core()->newStringLatin1("hesk:file promise list"));
        return isObjectAtom(list) ? atomObject(list) : nullptr;
    }
    void putFilePromiseList(ScriptObject* filePromises) override {
        String* name = owner()->core()->newStringLatin1("hesk:file promise list");
        note(name);
        owner()->holdPlatformValue(name, filePromises->toAtom());
    }
    // Registering a handler does not note the format, so a handler alone does not make it appear
    // in formats(). The value is held under a prefixed name, such as "handler:hesk:text", which
    // keeps it apart from data stored for the format itself.
    void setHandler(String* format, ScriptObject* handler) override {
        handlers.push_back(utf8Copy(format));
        owner()->holdPlatformValue(
            owner()->core()->concatStrings(owner()->core()->newStringLatin1("handler:"), format),
            handler->toAtom());
    }
    // Runs the handler registered for `format`, as a platform does when the data is wanted.
    void runHandler(const char* format) {
        AvmCore* core = owner()->core();
        const Atom handler =
            owner()->platformValue(core->newStringLatin1((std::string("handler:") + format).c_str()));
        // Slot 0 of the array is the receiver, here null, and the count of 0 says that no
        // arguments follow it.
        Atom receiver[1] = {kNullObjectAtom};
        atomObject(handler)->call(0, receiver);
    }

    // Format names in the order setHandler was called, repeats included. clear() does not empty
    // it, so a test can still look at it afterwards.
    std::vector<std::string> handlers;
    bool promisesSupported = false;

private:
    bool has(String* format) const {
        const std::string name = utf8Copy(format);
        return std::find(m_order.begin(), m_order.end(), name) != m_order.end();
    }
    void note(String* format) {
        // Storing a listed format again keeps its place: a, b, a gives a, b. A format that was
        // cleared and stored again goes to the end.
        if (!has(format)) m_order.push_back(utf8Copy(format));
    }
    String* text(const char* format) {
        auto found = m_texts.find(format);
        // Text counts as present when it is in the map and its name is still listed, because
        // clearData removes the name alone.
        if (found == m_texts.end() || !has(owner()->core()->newStringLatin1(format))) return nullptr;
        return owner()->core()->newStringUTF8FromCString(found->second.c_str());
    }
    void putText(const char* format, String* value) {
        note(owner()->core()->newStringLatin1(format));
        m_texts[format] = utf8Copy(value);
    }

    std::vector<std::string> m_order;
    std::map<std::string, std::string> m_texts;
    std::map<std::string, std::string> m_bytes;
};

class MemoryClipboardFactory final : public coreplayer::ComponentFactory {
public:
    ClipboardImpl* createClipboard(ClipboardObject* owner, bool isPrivate) override {
        return new MemoryClipboard(owner, isPrivate);
    }
};

template <class Factory>
class ClipboardWorld : public CorePlayerWorldTest {
protected:
    void SetUp() override {
        CorePlayerWorldTest::SetUp();
        // Follows the base SetUp, which makes the player, and comes before a test can construct a
        // clipboard, so that the clipboards use this factory.
        player->setComponentFactory(std::make_unique<Factory>());
    }
    Atom clipboardClass() { return definition("Clipboard", "vantor.desktop"); }
    Atom newClipboard() { return construct(clipboardClass()); }
    Atom generalClipboard() { return get(clipboardClass(), "generalClipboard"); }
    static ClipboardObject* objectOf(Atom clipboard) {
        return static_cast<ClipboardObject*>(atomObject(clipboard));
    }
    std::vector<std::string> formatsOf(Atom clipboard) {
        ScriptObject* names = atomObject(get(clipboard, "formats"));
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < names->getLengthProperty(); ++i)
            texts.push_back(textOf(names->getUintProperty(i)));
        return texts;
    }
    bool setData(Atom clipboard, Atom format, Atom data) {
        // Compares with the true atom itself, so another truthy result would count as false.
        return call(clipboard, "setData", {format, data}) == kTrueAtom;
    }
    Atom getData(Atom clipboard, const char* format) { return call(clipboard, "getData", {text(format)}); }
};

}  // namespace Quenvar
