// The compiled half of Clipboard: the format map between script values and the typed
// natives, custom formats kept as a reference and an AMF copy, the lifetime and
// permission checks in front of the natives, deferred data through a handler, and the
// lists of files and of file promises.
//
// The format map is fixed: each of the seven standard formats names one typed put and
// one typed get of the native half, and the value a put receives is coerced to that
// put's type first (a wrong type is the VM's TypeError 1034). Any other name beginning
// with "vantor:" or "hesk:" has no converter and is refused.
//
// A custom format's copy is written and read as AMF3, whatever encoding the ByteArray
// defaults to, so only the engine's own serialization is ever decoded, and through the
// bounded AMF3 reader.

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/filesystem/FileObject.h"
#include "api/system/ClipboardObject.h"
#include "api/system/FilePromiseWrapperObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Clipboard = vantor_desktop_Clipboard;

namespace {

constexpr int32_t kFirstVersionCheckingNulls = 10;
constexpr uint32_t kAmf3Encoding = 3;

String* clipboardString(MethodEnv* env, uint32_t index) {
    return bodies::poolString(env, index);
}

bool beginsWith(String* text, String* prefix) {
    return text->length() >= prefix->length() && text->substring(0, prefix->length())->equals(prefix);
}

constexpr int kSecurityErrorClass = int(imports::Builtin::SecurityError::classIndex);
constexpr int kByteArrayClass = int(imports::Builtin::vantor_utils_ByteArray::classIndex);

bool isSystemFormat(MethodEnv* env, String* format) {
    if (!format) env->throwNullOrUndefinedError(kNullObjectAtom);
    return beginsWith(format, clipboardString(env, strings::vantor_)) ||
           beginsWith(format, clipboardString(env, strings::hesk_));
}

void checkAccess(ClipboardObject* self, MethodEnv* env, bool read, bool write) {
    ScriptObject* classObject = apiClass(env->toplevel(), Clipboard::classIndex);
    if (!self->get_alive())
        bodies::throwWithMessage(env, Toplevel::kIllegalOperationErrorClass,
                                 Clipboard::statics::get_private_LIFETIME_ERROR(classObject));
    if (read && !self->get_canReadContents())
        bodies::throwWithMessage(env, kSecurityErrorClass,
                                 Clipboard::statics::get_private_READ_ACCESS_ERROR(classObject));
    if (write && !self->get_canWriteContents())
        bodies::throwWithMessage(env, kSecurityErrorClass,
                                 Clipboard::statics::get_private_WRITE_ACCESS_ERROR(classObject));
}

// The standard formats, in the order of the format map.
enum class StandardFormat { Text, HTML, RichText, URL, Bitmap, FileList, FilePromiseList, None };

StandardFormat standardFormatOf(MethodEnv* env, String* format) {
    struct Row {
        uint32_t name;
        StandardFormat format;
    };
    static constexpr Row kRows[] = {
        {strings::hesk_text, StandardFormat::Text},
        {strings::hesk_html, StandardFormat::HTML},
        {strings::hesk_rtf, StandardFormat::RichText},
        {strings::hesk_url, StandardFormat::URL},
        {strings::hesk_bitmap, StandardFormat::Bitmap},
        {strings::hesk_file_list, StandardFormat::FileList},
        {strings::hesk_file_promise_list, StandardFormat::FilePromiseList},
    };
    for (const Row& row : kRows)
        if (format->equals(clipboardString(env, row.name))) return row.format;
    return StandardFormat::None;
}

Atom coerceToApiClass(MethodEnv* env, Atom value, uint32_t classIndex) {
    ClassClosure* type = apiClass(env->toplevel(), classIndex);
    return type ? env->toplevel()->coerce(value, type->ivtable()->traits()) : value;
}

ScriptObject* coerceToByteArray(MethodEnv* env, Atom value) {
    ClassClosure* type = env->toplevel()->builtinClass(kByteArrayClass)->asClassClosure();
    const Atom coerced = env->toplevel()->coerce(value, type->ivtable()->traits());
    return isNullOrUndefinedAtom(coerced) ? nullptr : atomObject(coerced);
}

// The paths of an Array of Files, or TypeError with the file-list text on the first
// element that is no File; nothing is stored before every element passed.
void putFileList(ClipboardObject* self, MethodEnv* env, Atom files) {
    Toplevel* toplevel = env->toplevel();
    ArrayObject* paths = ArrayClass::of(toplevel)->newArray();
    if (!isNullOrUndefinedAtom(files)) {
        const Atom coerced = toplevel->coerce(files, ArrayClass::of(toplevel)->ivtable()->traits());
        ScriptObject* array = atomObject(coerced);
        const uint32_t count = array->getLengthProperty();
        for (uint32_t i = 0; i < count; ++i) {
            const Atom element = array->getUintProperty(i);
            auto* file = isObjectAtom(element) ? dynamic_cast<FileObject*>(atomObject(element)) : nullptr;
            if (!file)
                bodies::throwWithMessage(env, Toplevel::kTypeErrorClass,
                                         clipboardString(env, strings::fileListError));
            const Atom path = stringToAtom(file->get_nativePath());
            paths->push(&path, 1);
        }
    }
    self->nativePutFileList(paths);
}

// A promise list holds IFilePromises whose relative paths are given and never hold "..",
// each wrapped for the native half; nothing is stored before every element passed.
void putFilePromiseList(ClipboardObject* self, MethodEnv* env, Atom promises) {
    Toplevel* toplevel = env->toplevel();
    ArrayObject* wrappers = ArrayClass::of(toplevel)->newArray();
    if (!isNullOrUndefinedAtom(promises)) {
        const Atom coerced = toplevel->coerce(promises, ArrayClass::of(toplevel)->ivtable()->traits());
        ScriptObject* array = atomObject(coerced);
        String* parentComponent = clipboardString(env, strings::parentComponent);
        MethodFrameScope frame(env->core(), env);
        const uint32_t count = array->getLengthProperty();
        for (uint32_t i = 0; i < count; ++i) {
            const Atom element = array->getUintProperty(i);
            ScriptObject* promise = isObjectAtom(element) ? atomObject(element) : nullptr;
            if (!promise || !isApiInstance(toplevel, promise, vantor_desktop_IFilePromise::classIndex))
                bodies::throwWithMessage(env, Toplevel::kTypeErrorClass,
                                         clipboardString(env, strings::filePromiseListError));
            String* relativePath =
                vantor_desktop_IFilePromise::instance::call_get_relativePath(frame.frame(), promise);
            if (!relativePath || relativePath->indexOf(parentComponent) != -1)
                bodies::throwWithMessage(env, Toplevel::kArgumentErrorClass,
                                         clipboardString(env, strings::invalidRelativePath));
            const Atom wrapper = constructBlockClass(toplevel, ClassBlock::Api,
                                                     vantor_desktop_FilePromiseWrapper::classIndex, {element})
                                     ->toAtom();
            wrappers->push(&wrapper, 1);
        }
    }
    self->nativePutFilePromiseList(wrappers);
}

// The promises the native half keeps, unwrapped in order; an element that is not a
// wrapper is a TypeError.
ScriptObject* getFilePromiseList(ClipboardObject* self, MethodEnv* env) {
    ArrayObject* promises = ArrayClass::of(env->toplevel())->newArray();
    ScriptObject* wrappers = self->nativeGetFilePromiseList();
    const uint32_t count = wrappers ? wrappers->getLengthProperty() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Atom element = wrappers->getUintProperty(i);
        auto* wrapper =
            isObjectAtom(element) ? dynamic_cast<FilePromiseWrapperObject*>(atomObject(element)) : nullptr;
        if (!wrapper)
            bodies::throwWithMessage(env, Toplevel::kTypeErrorClass,
                                     clipboardString(env, strings::filePromiseReadError));
        ScriptObject* promise = vantor_desktop_FilePromiseWrapper::instance::call_get_filePromise(wrapper);
        const Atom value = promise ? promise->toAtom() : kNullObjectAtom;
        promises->push(&value, 1);
    }
    return promises;
}

// Puts `data` under the standard format; false when the format has no converter.
bool putStandard(ClipboardObject* self, MethodEnv* env, StandardFormat format, Atom data) {
    AvmCore* core = env->core();
    switch (format) {
        case StandardFormat::Text:
            self->putString(core->coerceToString(data));
            return true;
        case StandardFormat::HTML:
            self->putHTML(core->coerceToString(data));
            return true;
        case StandardFormat::RichText:
            self->putRTF(coerceToByteArray(env, data));
            return true;
        case StandardFormat::URL:
            self->putURL(core->coerceToString(data));
            return true;
        case StandardFormat::Bitmap: {
            const Atom bitmap = coerceToApiClass(env, data, vantor_display_BitmapData::classIndex);
            self->putBitmapData(isNullOrUndefinedAtom(bitmap) ? nullptr : atomObject(bitmap));
            return true;
        }
        case StandardFormat::FileList:
            putFileList(self, env, data);
            return true;
        case StandardFormat::FilePromiseList:
            putFilePromiseList(self, env, data);
            return true;
        case StandardFormat::None:
            return false;
    }
    return false;
}

Atom getDeserialization(ClipboardObject* self, MethodEnv* env, String* format) {
    auto* bytes = dynamic_cast<ByteArrayObject*>(self->getByteArray(format));
    if (!bytes) return kNullObjectAtom;
    bytes->byteArray().setPosition(0);
    const Atom value = env->toplevel()->readObject(kAmf3Encoding, bytes->byteArray());
    return value == kUndefinedAtom ? kNullObjectAtom : value;
}

void putSerialization(ClipboardObject* self, MethodEnv* env, String* format, Atom data) {
    ByteArrayObject* bytes = ByteArrayObject::create(env->toplevel());
    env->toplevel()->writeObject(kAmf3Encoding, bytes->byteArray(), data);
    self->putByteArray(format, bytes);
}

Atom convertNativeFormat(ClipboardObject* self, MethodEnv* env, String* format) {
    auto value = [](ScriptObject* object) { return object ? object->toAtom() : kNullObjectAtom; };
    auto text = [](String* string) { return string ? stringToAtom(string) : kNullObjectAtom; };
    switch (standardFormatOf(env, format)) {
        case StandardFormat::Text:
            return text(self->getString());
        case StandardFormat::HTML:
            return text(self->getHTML());
        case StandardFormat::RichText:
            return value(self->getRTF());
        case StandardFormat::URL:
            return text(self->getURL());
        case StandardFormat::Bitmap:
            return value(self->getBitmapData());
        case StandardFormat::FileList:
            return value(self->getFileList());
        case StandardFormat::FilePromiseList:
            return value(getFilePromiseList(self, env));
        case StandardFormat::None:
            break;
    }
    if (beginsWith(format, clipboardString(env, strings::hesk_reference_))) {
        const Atom reference = self->getObjectReference(format);
        return reference == kUndefinedAtom ? kNullObjectAtom : reference;
    }
    if (beginsWith(format, clipboardString(env, strings::hesk_serialization_)))
        return getDeserialization(self, env, format);
    return kNullObjectAtom;
}

String* derivedName(MethodEnv* env, uint32_t prefix, String* format) {
    return env->core()->concatStrings(clipboardString(env, prefix), format);
}

Atom getOriginal(ClipboardObject* self, MethodEnv* env, String* format) {
    return convertNativeFormat(self, env, derivedName(env, strings::hesk_reference_, format));
}

Atom getClone(ClipboardObject* self, MethodEnv* env, String* format) {
    return convertNativeFormat(self, env, derivedName(env, strings::hesk_serialization_, format));
}

bool convertVantorFormat(ClipboardObject* self, MethodEnv* env, String* format, Atom data,
                         bool serializable) {
    if (isSystemFormat(env, format)) return putStandard(self, env, standardFormatOf(env, format), data);
    self->putObjectReference(derivedName(env, strings::hesk_reference_, format), data);
    if (serializable)
        putSerialization(self, env, derivedName(env, strings::hesk_serialization_, format), data);
    return true;
}

}  // namespace

bool vantor_desktop_Clipboard_instance_setData(ClipboardObject* self, ::Quenvar::String* p_format,
                                               Atom p_data, bool p_serializable, MethodEnv* env) {
    if (!p_format || isNullOrUndefinedAtom(p_data)) {
        if (self->get_swfVersion() >= kFirstVersionCheckingNulls)
            env->toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                            clipboardString(env, p_format ? strings::data : strings::format));
        if (!p_format) return false;
    }
    if (p_format->equals(clipboardString(env, strings::hesk_file_promise_list)) &&
        !Clipboard::instance::call_get_supportsFilePromise(self))
        return false;
    checkAccess(self, env, false, true);
    return convertVantorFormat(self, env, p_format, p_data, p_serializable);
}

bool vantor_desktop_Clipboard_instance_setDataHandler(ClipboardObject* self, ::Quenvar::String* p_format,
                                                      ScriptObject* p_handler, bool p_serializable,
                                                      MethodEnv* env) {
    if (self->get_swfVersion() >= kFirstVersionCheckingNulls) {
        if (!p_format)
            env->toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                            clipboardString(env, strings::format));
        if (!p_handler)
            env->toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                            clipboardString(env, strings::handler));
    }
    if (p_format && p_format->equals(clipboardString(env, strings::hesk_file_promise_list)) &&
        !Clipboard::instance::call_get_supportsFilePromise(self))
        return false;
    checkAccess(self, env, false, true);
    MethodFrameScope frame(env->core(), env);
    ScriptObject* activation = aotNewActivation(env);
    namespace Slots = Clipboard::activation::setDataHandler;
    activation->setSlotAtom(Slots::clipboard, self->toAtom());
    activation->setSlotAtom(Slots::format, p_format ? stringToAtom(p_format) : kNullObjectAtom);
    activation->setSlotAtom(Slots::handler, p_handler ? p_handler->toAtom() : kNullObjectAtom);
    activation->setSlotAtom(Slots::serializable, p_serializable ? kTrueAtom : kFalseAtom);
    ScriptObject* deferred =
        bodies::closureOver(env, Clipboard::closure::setDataHandler_storeHandlerData, self, activation);
    if (isSystemFormat(env, p_format)) {
        if (standardFormatOf(env, p_format) == StandardFormat::None) return false;
        self->nativeSetHandler(p_format, deferred);
        return true;
    }
    self->nativeSetHandler(derivedName(env, strings::hesk_reference_, p_format), deferred);
    if (p_serializable)
        self->nativeSetHandler(derivedName(env, strings::hesk_serialization_, p_format), deferred);
    return true;
}

// Runs the handler and stores what it gives under the format it was registered for,
// with the write check opened for the store.
Atom vantor_desktop_Clipboard_closure_setDataHandler_storeHandlerData(Atom, MethodEnv* env) {
    namespace Slots = Clipboard::activation::setDataHandler;
    ScriptObject* activation = bodies::activationOf(env);
    auto* clipboard = static_cast<ClipboardObject*>(atomObject(activation->getSlotAtom(Slots::clipboard)));
    const Atom handler = activation->getSlotAtom(Slots::handler);
    const Atom format = activation->getSlotAtom(Slots::format);
    const bool serializable = activation->getSlotAtom(Slots::serializable) == kTrueAtom;
    Atom receiver[1] = {kNullObjectAtom};
    Atom data = atomObject(handler)->call(0, receiver);
    if (data == kUndefinedAtom) data = kNullObjectAtom;
    struct StoringData {
        ClipboardObject* clipboard;
        explicit StoringData(ClipboardObject* c) : clipboard(c) { clipboard->setHandlerStoringData(true); }
        ~StoringData() { clipboard->setHandlerStoringData(false); }
    } storing(clipboard);
    Clipboard::instance::call_setData(clipboard, atomString(format), data, serializable);
    return kUndefinedAtom;
}

Atom vantor_desktop_Clipboard_instance_getData(ClipboardObject* self, ::Quenvar::String* p_format,
                                               ::Quenvar::String* p_transferMode, MethodEnv* env) {
    checkAccess(self, env, true, false);
    Atom result = convertNativeFormat(self, env, p_format);
    if (env->core()->toBoolean(result)) return result;
    auto is = [&](uint32_t mode) {
        return p_transferMode && p_transferMode->equals(clipboardString(env, mode));
    };
    if (is(strings::originalPreferred)) {
        result = getOriginal(self, env, p_format);
        if (isNullOrUndefinedAtom(result)) result = getClone(self, env, p_format);
    } else if (is(strings::originalOnly)) {
        result = getOriginal(self, env, p_format);
    } else if (is(strings::clonePreferred)) {
        result = getClone(self, env, p_format);
        if (isNullOrUndefinedAtom(result)) result = getOriginal(self, env, p_format);
    } else if (is(strings::cloneOnly)) {
        result = getClone(self, env, p_format);
    } else {
        String* mode =
            env->core()->coerceToString(p_transferMode ? stringToAtom(p_transferMode) : kNullObjectAtom);
        bodies::throwWithMessage(
            env, Toplevel::kErrorClass,
            env->core()->concatStrings(clipboardString(env, strings::illegalTransferMode), mode));
    }
    return result;
}

bool vantor_desktop_Clipboard_instance_hasFormat(ClipboardObject* self, ::Quenvar::String* p_format,
                                                 MethodEnv* env) {
    checkAccess(self, env, false, false);
    ScriptObject* formats = Clipboard::instance::call_get_formats(self);
    const uint32_t count = formats ? formats->getLengthProperty() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Atom name = formats->getUintProperty(i);
        if (isStringAtom(name) && p_format && atomString(name)->equals(p_format)) return true;
        if (!p_format && isNullOrUndefinedAtom(name)) return true;
    }
    return false;
}

}  // namespace abcblock::Api::code
