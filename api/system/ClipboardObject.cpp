#include "api/system/ClipboardObject.h"

#include "api/display/BitmapDataObject.h"
#include "api/system/ClipboardImpl.h"
#include "avm1/actions/ActionList.h"
#include "base/platform/PlatformTimer.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

coreplayer::CorePlayer* clipboardPlayerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

// The security context of the running movie code; none when no movie code runs.
const coreplayer::SecurityContext* runningCodeContext(Toplevel* toplevel) {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(toplevel->core()->codeContext());
    return code ? code->securityContext() : nullptr;
}

[[noreturn]] void throwSecurityErrorIn(Toplevel* toplevel, int errorId) {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    if (!playerToplevel) toplevel->throwError(errorId);
    playerToplevel->throwSecurityError(errorId);
}

ClipboardImpl* createClipboardStore(ClipboardObject* owner, bool isPrivate) {
    coreplayer::CorePlayer* player = clipboardPlayerOf(owner->core());
    coreplayer::ComponentFactory* factory = player ? player->componentFactory() : nullptr;
    return factory ? factory->createClipboard(owner, isPrivate) : nullptr;
}

}  // namespace

ClipboardObject::ClipboardObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {
    const coreplayer::SecurityContext* creator = runningCodeContext(toplevel());
    coreplayer::CorePlayer* player = clipboardPlayerOf(core());
    m_swfVersion = creator
                       ? creator->swfVersion
                       : (player ? player->swfVersionLevel : coreplayer::CorePlayer::kDefaultSwfVersionLevel);
    m_impl = createClipboardStore(this, true);
}

// The store goes with its object. It asks nothing of the core here: a collection may
// finalise the object after its core is gone.
ClipboardObject::~ClipboardObject() {
    destroyImpl();
}

bool ClipboardObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_platformValues);
    return ScriptObject::gcTrace(gc, cursor);
}

void ClipboardObject::destroyImpl() {
    coreplayer::ComponentFactory::destroyClipboard(m_impl);
    m_impl = nullptr;
}

void ClipboardObject::useGeneralStore() {
    destroyImpl();
    m_platformValues = nullptr;
    m_isGeneral = true;
    m_impl = createClipboardStore(this, false);
}

void ClipboardObject::setAlive(bool alive) {
    if (m_impl) m_impl->alive = alive;
}

void ClipboardObject::holdPlatformValue(String* name, Atom value) {
    if (!m_platformValues) m_platformValues = toplevel()->objectClass()->asClassClosure()->newInstance();
    m_platformValues->setAtomProperty(core()->internString(name)->toAtom(), value);
}

Atom ClipboardObject::platformValue(String* name) {
    if (!m_platformValues) return kUndefinedAtom;
    return m_platformValues->getAtomProperty(core()->internString(name)->toAtom());
}

bool ClipboardObject::callerIsApplicationContent() {
    const coreplayer::SecurityContext* caller = runningCodeContext(toplevel());
    return caller && caller->sandboxType == coreplayer::SecurityContext::kApplication;
}

void ClipboardObject::checkRead() {
    if (!m_impl || m_impl->isPrivate) return;
    coreplayer::CorePlayer* player = clipboardPlayerOf(core());
    if (player && int64_t(Zunder::platformTimerMillis()) < player->pasteDeadline) return;
    if (callerIsApplicationContent()) return;
    throwSecurityError(coreplayer::PlayerErrorId::ClipboardReadOutsidePaste);
}

void ClipboardObject::checkWrite() {
    if (!m_impl || m_impl->isPrivate || m_handlerStoringData) return;
    if (net::isTrustedContent(runningCodeContext(toplevel()))) return;
    if (callerIsApplicationContent()) return;
    throwSecurityError(coreplayer::PlayerErrorId::ClipboardWriteWithoutInteraction);
}

void ClipboardObject::throwSecurityError(int errorId) {
    throwSecurityErrorIn(toplevel(), errorId);
}

void ClipboardObject::requireArgument(const void* argument, const char* name) {
    if (!argument) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, name);
}

bool ClipboardObject::get_alive() {
    return !m_impl || m_impl->alive;
}

bool ClipboardObject::get_canReadContents() {
    return !m_impl || m_impl->canRead;
}

bool ClipboardObject::get_canWriteContents() {
    return !m_impl || m_impl->canWrite;
}

ScriptObject* ClipboardObject::get_formats() {
    if (m_impl) return m_impl->formats();
    return ArrayClass::of(toplevel())->newArray();
}

void ClipboardObject::clear() {
    checkWrite();
    if (m_impl) m_impl->clear();
}

void ClipboardObject::clearData(String* format) {
    checkWrite();
    requireArgument(format, "format");
    if (m_impl) m_impl->clearData(format);
}

void ClipboardObject::nativeSetHandler(String* format, ScriptObject* handler) {
    checkWrite();
    requireArgument(format, "format");
    requireArgument(handler, "handler");
    if (m_impl) m_impl->setHandler(format, handler);
}

Atom ClipboardObject::getObjectReference(String* format) {
    checkRead();
    requireArgument(format, "format");
    return m_impl ? m_impl->getObjectReference(format) : kUndefinedAtom;
}

void ClipboardObject::putObjectReference(String* format, Atom object) {
    checkWrite();
    requireArgument(format, "format");
    if (m_impl) m_impl->putObjectReference(format, object);
}

ScriptObject* ClipboardObject::getByteArray(String* format) {
    checkRead();
    requireArgument(format, "format");
    return m_impl ? m_impl->getByteArray(format) : nullptr;
}

void ClipboardObject::putByteArray(String* format, ScriptObject* bytes) {
    checkWrite();
    requireArgument(format, "format");
    requireArgument(bytes, "bytes");
    if (m_impl) m_impl->putByteArray(format, bytes);
}

String* ClipboardObject::getString() {
    checkRead();
    return m_impl ? m_impl->getString() : nullptr;
}

void ClipboardObject::putString(String* text) {
    checkWrite();
    requireArgument(text, "string");
    if (m_impl) m_impl->putString(text);
}

String* ClipboardObject::getHTML() {
    checkRead();
    return m_impl ? m_impl->getHTML() : nullptr;
}

void ClipboardObject::putHTML(String* html) {
    checkWrite();
    requireArgument(html, "html");
    if (m_impl) m_impl->putHTML(html);
}

ScriptObject* ClipboardObject::getRTF() {
    checkRead();
    return m_impl ? m_impl->getRTF() : nullptr;
}

void ClipboardObject::putRTF(ScriptObject* rtf) {
    checkWrite();
    requireArgument(rtf, "rtf");
    if (m_impl) m_impl->putRTF(rtf);
}

String* ClipboardObject::getURL() {
    checkRead();
    return m_impl ? m_impl->getURL() : nullptr;
}

void ClipboardObject::putURL(String* url) {
    checkWrite();
    requireArgument(url, "url");
    if (m_impl) m_impl->putURL(url);
}

ScriptObject* ClipboardObject::getBitmapData() {
    checkRead();
    return m_impl ? m_impl->getBitmapData() : nullptr;
}

void ClipboardObject::putBitmapData(ScriptObject* bitmapData) {
    checkWrite();
    requireArgument(bitmapData, "bitmapData");
    auto* bitmap = dynamic_cast<BitmapDataObject*>(bitmapData);
    if (!bitmap || !bitmap->sharedCore())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    if (m_impl) m_impl->putBitmapData(bitmapData);
}

ScriptObject* ClipboardObject::getFileList() {
    checkRead();
    return m_impl ? m_impl->getFileList() : nullptr;
}

void ClipboardObject::nativePutFileList(ScriptObject* osPaths) {
    checkWrite();
    requireArgument(osPaths, "osPaths");
    if (m_impl) m_impl->putFileList(osPaths);
}

bool ClipboardObject::get_supportsFilePromise() {
    if (m_isGeneral || !m_impl) return false;
    return m_impl->supportsFilePromise();
}

ScriptObject* ClipboardObject::nativeGetFilePromiseList() {
    if (!m_impl || !m_impl->isPrivate) return nullptr;
    return m_impl->getFilePromiseList();
}

void ClipboardObject::nativePutFilePromiseList(ScriptObject* filePromises) {
    if (!m_impl || !m_impl->isPrivate) return;
    checkWrite();
    requireArgument(filePromises, "filePromises");
    m_impl->putFilePromiseList(filePromises);
}

}  // namespace Quenvar
