#pragma once
// The global services of one script world: the core, the builtin class objects by
// builtin class id (the error classes it raises through, the prototypes of the
// primitive types), property operations on any value by binding, type tests, the
// raising of the builtin errors, the class-alias registry object serialization reads,
// the script objects registered for native objects that workers share, and the
// global functions of the builtin library.
//
// Property operations look a name up by binding on the type given. A name without a
// binding on an object goes to the object's own multiname operations; on a primitive
// it is looked up through the primitive's builtin prototype and its delegates.
//
// Raising creates an instance of the builtin error class with the error id and the
// message arguments and throws it; none of the throw operations returns. A toplevel
// asked to raise an error whose class object it does not have stops the process with
// a message naming the class and the error.
//
// Class aliases. An alias is registered twice: under the domain environment of the
// running code (the class held weakly) and under the toplevel itself (held strongly).
// A lookup tries the running code's domain environment and then each of its bases;
// a lookup that is not strict then falls back to the toplevel's registration. The
// class-to-alias map answers the alias of a class's instance type.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/abc/Binding.h"
#include "vm/core/ApiVersion.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomHashtable.h"
#include "vm/core/ErrorThrower.h"
// The natives' glue passes and takes class objects as script objects.
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class AvmCore;
class ClassClosure;
class DataInput;
class DataOutput;
class ClassManifest;
class ScriptEnv;
class DomainEnv;
class HeapAtomHashtable;
class Multiname;
class Namespace;
class ScriptObject;
class String;
class BindingCache;
class Traits;
class VTable;
class WeakValueAtomHashtable;

class Toplevel : public Zunder::GCTraceableObject, public ErrorThrower {
public:
    // Builtin class ids.
    enum BuiltinClassId : int {
        kObjectClass = 0,
        kClassClass = 1,
        kFunctionClass = 2,
        kNamespaceClass = 3,
        kBooleanClass = 4,
        kNumberClass = 5,
        kStringClass = 8,
        kArrayClass = 9,
        kMethodClosureClass = 15,
        kErrorClass = 17,
        kRangeErrorClass = 20,
        kReferenceErrorClass = 21,
        kSyntaxErrorClass = 23,
        kTypeErrorClass = 24,
        kURIErrorClass = 25,
        kVerifyErrorClass = 26,
        kArgumentErrorClass = 28,
        kIOErrorClass = 29,
        kMemoryErrorClass = 30,
        kIllegalOperationErrorClass = 31,
        kEOFErrorClass = 32,
        kRegExpClass = 34,
        kQNameClass = 39,
    };
    static constexpr int kBuiltinClassCount = 57;

    explicit Toplevel(AvmCore* core);
    ~Toplevel() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    AvmCore* core() const { return m_core; }
    // The API version of the code this toplevel runs, set by whoever creates it.
    ApiVersion apiVersion() const { return m_apiVersion; }
    void setApiVersion(ApiVersion apiVersion) { m_apiVersion = apiVersion; }

    // The class object of builtin class `classId`. Once the builtins are ready, a class
    // not made yet is made through the class manifest (running its defining script);
    // before that, null while it does not exist.
    ScriptObject* builtinClass(int classId) const;
    void setBuiltinClass(int classId, ScriptObject* classObject);
    // The class object of Object, or null.
    ScriptObject* objectClass() const { return builtinClass(kObjectClass); }
    // Object.prototype, which other builtin prototypes delegate to; null before Object exists.
    ScriptObject* objectPrototype() const;
    // The builtin main script's environment and the class manifest over it, kept once
    // the builtin scripts are prepared; classes are made on demand once `builtinsReady`.
    void setBuiltinScripts(ScriptEnv* mainScript, ClassManifest* manifest);
    void setBuiltinsReady() { m_builtinsReady = true; }
    ScriptEnv* builtinMainScript() const { return m_builtinMainScript; }
    ClassManifest* classManifest() const { return m_classManifest; }
    // The class manifest of the library loaded over the builtins (the script API's), kept
    // by whoever loads it; null until then.
    void setLibraryClassManifest(ClassManifest* manifest) { m_libraryClassManifest = manifest; }
    ClassManifest* libraryClassManifest() const { return m_libraryClassManifest; }
    // The global object of the builtin main script, or null.
    ScriptObject* builtinGlobal() const;

    // ----- properties of any value, by binding on `vtable`'s type
    Atom getproperty(Atom object, const Multiname* name, VTable* vtable);
    void setproperty(Atom object, const Multiname* name, Atom value, VTable* vtable);
    // By a name in the public namespace, on the value's own type.
    Atom getPublicProperty(Atom object, String* name);
    void setPublicProperty(Atom object, String* name, Atom value);
    bool hasproperty(Atom object, const Multiname* name, VTable* vtable);
    // argv[0] is the receiver `base`; argv[1..argc] the arguments. The name is bound in
    // `vtable`'s type: a method runs, a slot's or getter's value is called; without a
    // binding the object's own property (a primitive's through its prototype) is.
    Atom callproperty(Atom base, const Multiname* name, int argc, Atom* argv, VTable* vtable);
    // The `in` operator: a Boolean atom.
    Atom in(Atom name, Atom object);
    // The `instanceof` operator: a Boolean atom.
    Atom instanceof (Atom value, Atom type);

    // ----- types
    // The delegate of an object; the builtin prototype of a primitive (null while its
    // class does not exist). Null and undefined are TypeErrors 1009 and 1010.
    ScriptObject* toPrototype(Atom atom);
    Traits* toTraits(Atom atom);
    // The instance type of a class object; TypeError 1041 for any other object.
    Traits* toClassITraits(Atom atom);
    // The binding of a plain qualified name on `type`; kNoBinding for other names.
    Binding getBindingInTraits(Traits* type, const Multiname* name);
    // The VTable a value's bindings are looked up in; null for primitives whose class
    // does not exist yet. Inline for objects: every call by name asks.
    VTable* toVTable(Atom atom) {
        return isObjectAtom(atom) ? atomObject(atom)->vtable() : primitiveVTable(atom);
    }
    // An unsigned variable-length 30-bit integer of bytecode; VerifyError 1107 for 2^30
    // or more.
    uint32_t readU30(const uint8_t*& position);

    // ----- coercion
    // `value` as a value of `type` (not null): int, uint, Number, Boolean, Object and
    // String convert; for any other type null and undefined become undefined (void) or
    // null, and other values must already be of the type, else TypeError 1034.
    Atom coerce(Atom value, Traits* type);

    // ----- E4X names
    // The default XML namespace of the running code; TypeError 1082 when none is set.
    Namespace* defaultXmlNamespace();
    // The name an E4X operation looks up: a name searched in namespaces also searches
    // the default XML namespace; "*" is any name; "@name" is the attribute name, "@*"
    // any attribute. A new namespace set is reachable only through `out`.
    void coerceE4XMultiname(const Multiname* name, Multiname& out);

    // ----- raising
    [[noreturn]] void throwError(int errorId) override;
    [[noreturn]] void throwError(int errorId, String* a1);
    [[noreturn]] void throwTypeError(int errorId, String* a1 = nullptr, String* a2 = nullptr,
                                     String* a3 = nullptr);
    // The NUL-terminated name, interned, as a public name.
    [[noreturn]] void throwTypeErrorWithName(int errorId, const char* name);
    // TypeError 2007 naming the parameter.
    [[noreturn]] void throwNullArgumentError(const char* parameterName);
    // TypeError 1006 naming "value", whatever was called.
    [[noreturn]] void throwNotAFunction();
    [[noreturn]] void throwReferenceError(int errorId, const Multiname* name, const Traits* type);
    // The name as a public name.
    [[noreturn]] void throwReferenceError(int errorId, String* name, const Traits* type = nullptr);
    [[noreturn]] void throwRangeError(int errorId, String* a1 = nullptr, String* a2 = nullptr,
                                      String* a3 = nullptr);
    [[noreturn]] void throwArgumentError(int errorId, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void throwArgumentError(int errorId, const char* utf8Text);
    [[noreturn]] void throwURIError(int errorId, String* a1 = nullptr);
    [[noreturn]] void throwSyntaxError(int errorId);
    // A core that only verifies writes "VERIFY FAILED: " and the message to its console
    // and ends the process with status 1.
    [[noreturn]] void throwVerifyError(int errorId, String* a1 = nullptr, String* a2 = nullptr,
                                       String* a3 = nullptr);
    [[noreturn]] void throwMemoryError(int errorId);
    [[noreturn]] void throwIOError(int errorId, String* a1 = nullptr);
    [[noreturn]] void throwEOFError(int errorId);
    [[noreturn]] void throwIllegalOperationError(int errorId, String* a1 = nullptr);

    // ----- class aliases
    // The domain environment of the running code, under which aliases are registered
    // and looked up first; null when no code runs. The player's toplevel raises its
    // security error instead.
    virtual DomainEnv* getCallerDomainEnv();
    // The alias registered for a class's instance type, or the empty string.
    String* getAliasFromClass(Traits* instanceType);
    // The class registered under the alias (not strict), or the Object class.
    ScriptObject* getClassFromAlias(String* alias);
    // The class object registered under the interned alias, or null.
    ScriptObject* findClassByAlias(String* alias, bool strict);

    // ----- object encodings and character sets of the data streams; a host's toplevel
    // may supply its own
    // One value read from or written to the stream in the object encoding: AMF3 for 3;
    // any other encoding is ArgumentError 1508 naming "objectEncoding".
    virtual Atom readObject(uint32_t objectEncoding, DataInput& input);
    virtual void writeObject(uint32_t objectEncoding, DataOutput& output, Atom value);
    // The code page of a character-set name (ASCII case ignored); 0, which reads and
    // writes UTF-8, for a name the charset table does not know.
    virtual int32_t charsetIdForName(String* name);
    // `length` bytes of the input in the character set; a UTF-16 set reads an even
    // count (one byte less for an odd length).
    virtual String* readMultiByte(int32_t charsetId, uint32_t length, DataInput& input);
    // The text in the character set; text the set cannot hold goes out as its UTF-16
    // units.
    virtual void writeMultiByte(int32_t charsetId, String* text, DataOutput& output);
    // Zero-terminated bytes in the system code page, when the host decodes text that
    // way; null otherwise (and here).
    virtual String* decodeSystemCodePage(const char* /*bytes*/) { return nullptr; }
    // A new byte-array object, which a host may point at an embedded data asset.
    virtual void initBinaryData(ScriptObject* /*byteArray*/) {}

    // ----- workers
    // The class of the script objects that stand for workers: the one entered in the
    // shared-object map under `kWorkerClassKey` when it was made, else null.
    virtual ScriptObject* workerClass() { return getSharedObject(&kWorkerClassKey); }
    static const char kWorkerClassKey;

    // ----- script objects by native identity
    ScriptObject* getSharedObject(const void* native);
    ScriptObject* getOrAddSharedObject(const void* native, ScriptObject* object);

    // ----- natives of the builtin library; `global` is the global object of the
    // running script, through which the toplevel is reached
    // `classObject` must be a class object (the declared parameter type sees to it).
    static void registerClassAlias(ScriptObject* global, String* aliasName, ScriptObject* classObject);
    static ClassClosure* getClassByAlias(ScriptObject* global, String* aliasName);
    static bool bugzilla(ScriptObject* global, int32_t n);
    static String* decodeURI(ScriptObject* global, String* uri);
    static String* decodeURIComponent(ScriptObject* global, String* uri);
    static String* encodeURI(ScriptObject* global, String* uri);
    static String* encodeURIComponent(ScriptObject* global, String* uri);
    static bool isNaN(ScriptObject* global, double n);
    static bool isFinite(ScriptObject* global, double n);
    static double parseInt(ScriptObject* global, String* s, int32_t radix);
    static double parseFloat(ScriptObject* global, String* s);
    static String* escape(ScriptObject* global, String* s);
    static String* unescape(ScriptObject* global, String* s);
    static bool isXMLName(ScriptObject* global, Atom str);

    // The text of the URI functions; null when the text cannot be coded.
    static String* decodeURIText(AvmCore* core, String* text, bool component, bool strictUtf8);
    static String* encodeURIText(AvmCore* core, String* text, bool component);
    static String* escapeText(AvmCore* core, String* text);
    static String* unescapeText(AvmCore* core, String* text);

    // The prototype object of builtin class `classId`, or null.
    ScriptObject* builtinPrototype(int classId) const;

private:
    [[noreturn]] void throwBuiltinError(int classId, int errorId, String* a1, String* a2, String* a3);
    Atom getPrimitiveProperty(Atom object, const Multiname* name);
    // The instance VTable of a primitive's builtin class; null for null and undefined.
    VTable* primitiveVTable(Atom atom);
    WeakValueAtomHashtable* aliasTable(Atom alias, bool create);

    AvmCore* const m_core;
    ApiVersion m_apiVersion;
    bool m_builtinsReady = false;
    // The ids of the classes whose defining scripts are running for `builtinClass`.
    mutable uint64_t m_classesBeingMade = 0;
    static_assert(kBuiltinClassCount <= 64);
    Zunder::GCMember<ScriptEnv> m_builtinMainScript;
    Zunder::GCMember<ClassManifest> m_classManifest;
    Zunder::GCMember<ClassManifest> m_libraryClassManifest;
    // Filled as the classes are made; a cache of the manifest once the builtins are ready.
    mutable Zunder::RCMember<ScriptObject> m_builtinClasses[kBuiltinClassCount];
    // Key: instance type tagged 7; value: the alias string atom.
    AtomHashtable m_classToAlias;
    // Key: interned alias string atom; value: its registrations by domain environment
    // (tagged 7), a weak-value table of capacity 2 tagged 7.
    Zunder::GCMember<HeapAtomHashtable> m_aliases;
    // Key: interned alias string atom; value: the class registered under the toplevel.
    Zunder::GCMember<HeapAtomHashtable> m_aliasClasses;
    // Key: a native object's address tagged as an integer; value: its script object.
    Zunder::GCMember<HeapAtomHashtable> m_sharedObjects;
    // The bindings found by getBindingInTraits, made at its first answer.
    Zunder::GCMember<BindingCache> m_bindingCache;
    // gcTrace names every class object, m_classToAlias, m_aliases, m_aliasClasses,
    // m_sharedObjects and m_bindingCache.
};

}  // namespace Quenvar
