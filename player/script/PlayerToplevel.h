#pragma once
// The script world of one security domain of a player: the VM's toplevel with the
// player's services added. Natives reach it through their receiver (the receiver's
// VTable's toplevel) and ask it for the classes they raise and build, for who calls
// them, for definitions by name, and to check their arguments.
//
// A player toplevel is made only by `PlayerToplevel::create` (through the core's
// `getToplevelForMovie`): its builtins run under a code context of the movie it is
// made for, and the script API library is loaded over them into a child domain, so a
// made toplevel always has its library's manifest (`apiClassAt`) and its own code
// context. Classes are made on their first request, through the manifests, by their
// position in the builtin or the API library.
//
// Caller identity is the running code's code context, a `PlayerCodeContext` for code
// of the player's movies. Without one, every caller-identity operation raises
// SecurityError 2000: a native must never act on behalf of no one.
//
// Raising: every error goes through `ClassClosure::throwError` of its class with its
// error id and message arguments; the text comes from the core's error table. The
// checks raise before they change anything.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/vmpi/VMList.h"
#include "vm/core/Atom.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {
struct ScriptAtom;
}

namespace render {
class BitmapDataCore;
}

namespace Zunder {
struct ColorTransform;
struct MATRIX;
}  // namespace Zunder

namespace Quenvar {
class ArrayObject;
class ClassClosure;
class DomainEnv;
class Multiname;
class ScriptObject;
class String;
}  // namespace Quenvar

namespace coreplayer {

class Avm2ToAvm1Copies;
class ClassCharacterMap;
class DisplayList;
class PlatformWindow;
class PlayerAvmCore;
class PlayerCodeContext;
class ScriptPlayer;
struct SCharacter;
struct SecurityContext;
class WindowInitOptions;

class PlayerToplevel final : public Quenvar::Toplevel {
public:
    // Positions in the builtin library beyond those the VM names.
    enum PlayerBuiltinClass : int {
        kVectorClass = 10,
        kSecurityErrorClass = 22,
        kByteArrayClass = 54,
    };
    // A blend mode's number is its constant string's index from this one on.
    static constexpr uint32_t kFirstBlendModeConstant = 244;
    static constexpr int32_t kBlendModeCount = 16;

    // An enumeration by name: pairs ended by a null name.
    struct EnumName {
        const char* name;
        int32_t value;
    };
    // An enumeration by the core's constant strings: pairs ended by index 0.
    struct EnumConstant {
        uint32_t constantIndex;
        int32_t value;
    };
    // A rectangle of doubles as the engine keeps view ports.
    struct Bounds {
        double xMin, yMin, xMax, yMax;
    };

    explicit PlayerToplevel(PlayerAvmCore* core);
    ~PlayerToplevel() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // A new toplevel for `movie`'s security domain: the builtins run under a code
    // context of the movie; the API library goes into a child of the builtin domain at
    // API version 68, whose environment is the toplevel's code context's. May raise the
    // library's parse and verify errors.
    static PlayerToplevel* create(PlayerAvmCore* core, ScriptPlayer* movie);

    PlayerAvmCore* playerCore() const;
    // The code context of code that runs on the domain's behalf (over the library's
    // domain environment).
    PlayerCodeContext* getCodeContext() const { return m_codeContext; }
    // The movie the toplevel was made for; null once it is collected.
    ScriptPlayer* getScriptPlayer() const { return m_scriptPlayer.get(); }
    void setScriptPlayer(ScriptPlayer* movie) { m_scriptPlayer = movie; }
    // The millisecond clock when the toplevel was made, which `getTimer` counts from.
    uint64_t startTime() const { return m_startTime; }

    // ----- platform components
    // The platform window of a script window showing `displayList`, by the player's
    // component factory (null where the platform has none). The first window asked for
    // becomes the core's initial window, whether or not the platform made one, and takes
    // the render mode of the list's view into `options`; a later window gives its render
    // mode to its view.
    PlatformWindow* createPlatformWindow(Quenvar::ScriptObject* windowObject, WindowInitOptions* options,
                                         DisplayList* displayList);

    // ----- classes by manifest position
    Quenvar::ClassClosure* builtinClassAt(int position);
    // `Api::<class>::classIndex`.
    Quenvar::ClassClosure* apiClassAt(uint32_t position);

    // ----- the running code
    SecurityContext* getCallerSecurityContext();
    ScriptPlayer* getCallerScriptPlayer();
    Quenvar::DomainEnv* getCallerDomainEnv() override;

    // ----- object encodings of the data streams: 0 is AMF0, the rest as the VM has them
    Quenvar::Atom readObject(uint32_t objectEncoding, Quenvar::DataInput& input) override;
    void writeObject(uint32_t objectEncoding, Quenvar::DataOutput& output, Quenvar::Atom value) override;

    // ----- definitions by name
    // "a.b::c.D" names c.D in namespace a.b ("::" found last wins over "."); "a.b.C"
    // names C in a.b; a name with neither is public. The namespace is an interned
    // public namespace; `out` is a plain qualified name.
    void parseQualifiedName(Quenvar::String* name, Quenvar::Multiname& out);
    // The global object of the script that defines `name` in the environment or its
    // bases, its initialiser run when it has not run; null without an environment.
    // ReferenceError 1065 for no such script, 1008 for more than one.
    Quenvar::ScriptObject* findDefiningScript(const Quenvar::Multiname& name, Quenvar::DomainEnv* domainEnv);
    // The value a name defines. "X.<E>" names (ending in ">", at least ten characters)
    // apply the Vector class named before "<" to the element type named inside.
    // ArgumentError 1507 for a null name; ReferenceError 2131 without an environment.
    Quenvar::Atom getDefinitionInDomain(Quenvar::DomainEnv* domainEnv, Quenvar::String* name);
    // In the running code's domain; null when no code runs.
    Quenvar::Atom getDefinitionByName(Quenvar::String* name);
    // The definition when it is a class, else ReferenceError 1014.
    Quenvar::ClassClosure* getClassByName(Quenvar::String* name);
    Quenvar::ClassClosure* getClassByNameInDomain(Quenvar::DomainEnv* domainEnv, Quenvar::String* name);
    // Whether the name is defined (running its defining script); every error is false.
    bool hasDefinitionInDomain(Quenvar::DomainEnv* domainEnv, Quenvar::String* name);

    // ----- classes bound to characters (ClassCharacterMap.h)
    // The movie's map, made at its first binding.
    ClassCharacterMap* classMapOf(ScriptPlayer* movie);
    // The class bound to the character by a live movie of the domain; null when none.
    Quenvar::ClassClosure* findClassForCharacter(const SCharacter* character);
    // The character a live movie of the domain binds to the type or its nearest bound
    // base; null when none. With an expected kind other than -1, a character of another
    // kind (the loaded-content holder counting as a sprite) is InvalidSWFError 2136 with
    // the caller's URL and marks the player's resource limit.
    SCharacter* findCharacterForClass(const Quenvar::Traits* type, int32_t expectedKind);

    // ----- raising
    [[noreturn]] void throwSecurityError(int errorId, Quenvar::String* a1 = nullptr,
                                         Quenvar::String* a2 = nullptr, Quenvar::String* a3 = nullptr);
    // An error of an API library class (`Api::<class>::classIndex`).
    [[noreturn]] void throwApiError(uint32_t classPosition, int errorId, Quenvar::String* a1 = nullptr,
                                    Quenvar::String* a2 = nullptr);

    // ----- argument checks
    // TypeError 2007 naming the parameter for a null pointer.
    void checkNullArgument(const void* pointer, const char* parameterName);
    // RangeError 2027 with the name and the value for a value below 0.
    void checkNonNegative(int32_t value, const char* parameterName);
    // ArgumentError 2001 with both counts when fewer were given than expected.
    void checkArgumentCount(int32_t given, int32_t expected);

    // ----- conversions
    // The blend-mode number of the interned string, compared by identity; ArgumentError
    // 2008 naming "blendMode" for any other string.
    int32_t toBlendMode(Quenvar::String* mode);
    // A new string of the first name with the value; ArgumentError 2008 for none.
    Quenvar::String* enumValueToString(const EnumName* table, const char* parameterName, int32_t value);
    // TypeError 2007 for a null string; the value of the first name equal to the string;
    // ArgumentError 2008 for none.
    int32_t enumStringToValue(const EnumName* table, const char* parameterName, Quenvar::String* text);
    // As above, by identity with the constant strings (the string interned first).
    int32_t enumConstantToValue(const EnumConstant* table, const char* parameterName, Quenvar::String* text);
    // The Array the value is, else null.
    static Quenvar::ArrayObject* asArray(Quenvar::Atom value);
    // `count` numbers from an Array, 0 past its length; ArgumentError 2005 naming "0" and
    // "Array" for any other value.
    void arrayToFloats(Quenvar::Atom value, float* out, int32_t count);
    // The bitmap core a BitmapData shows, or the BitmapData of a Bitmap; ArgumentError
    // 2005 naming "0" and "BitmapData" for any other value, a Bitmap without one and a
    // disposed BitmapData.
    render::BitmapDataCore* toBitmapData(Quenvar::Atom value);
    // XML and XMLList values give their XML text; any other value its string.
    Quenvar::String* toStringOrXMLString(Quenvar::Atom value);

    // ----- values of the legacy interpreter
    // A legacy value as a VM value, objects copied deep: Arrays and other objects as new
    // Arrays and Objects with their enumerable members that are no functions, Dates as
    // Dates of their clipped time, the face of a VM object as that object; an object met
    // twice gives one result, so cycles end. Movie-clip references and internal kinds
    // give undefined, and so do objects nested deeper than 1024.
    Quenvar::Atom convertAvm1AtomToAvm2(avm1::ScriptAtom value);
    // Numbers, strings, booleans and null as above; anything else undefined.
    static Quenvar::Atom convertAvm1PrimitiveToAvm2(Quenvar::AvmCore* core, avm1::ScriptAtom value);
    // A VM value as a legacy value: primitives as they are (integers cut to 32 bits,
    // namespaces undefined), a Sprite as a movie-clip reference to its node. Other
    // objects, given `copies` (a deep conversion), become new legacy Objects with their
    // enumerable properties converted with the same copies, one result per object met;
    // without it, the legacy peer of a Microphone, Camera or SharedObject, or a face
    // that wraps the object. An object the running code may not access gives undefined,
    // and so does an object nested deeper than 1024 in a deep conversion.
    avm1::ScriptAtom convertAvm2AtomToAvm1(Quenvar::Atom value, Avm2ToAvm1Copies* copies);

    // ----- value builders, through the API classes' constructors
    Quenvar::Atom createRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    Quenvar::Atom createRectangleFromBounds(const Bounds& bounds);
    Quenvar::Atom createPoint(double x, double y);
    // Multipliers in 1/256 units become fractions; offsets pass unchanged.
    Quenvar::Atom createColorTransform(const Zunder::ColorTransform& transform);
    // The translation's twips become pixels.
    Quenvar::Atom createMatrix(const Zunder::MATRIX& matrix);

    // ----- the IME object, which receives the platform's IME events
    Quenvar::ScriptObject* imeObject() const { return m_imeObject; }
    void setIMEObject(Quenvar::ScriptObject* ime) { m_imeObject = ime; }

private:
    friend class PlayerAvmCore;
    PlayerCodeContext* callerContext();
    [[noreturn]] void throwNotAccepted(const char* parameterName);
    Quenvar::Atom constructApi(uint32_t classPosition, std::initializer_list<double> arguments);
    Quenvar::Atom vectorDefinition(Quenvar::DomainEnv* domainEnv, Quenvar::String* name, int32_t vectorAt);

    uint64_t m_startTime;
    Zunder::WeakMember<ScriptPlayer> m_scriptPlayer;
    Zunder::GCMember<PlayerCodeContext> m_codeContext;
    // One per movie of the domain that binds classes, in the order of their first binding.
    Zunder::CollectedOwnerList<Zunder::GCList<ClassCharacterMap>> m_classMaps;
    Zunder::RCMember<Quenvar::ScriptObject> m_imeObject;
    // gcTrace names m_scriptPlayer, m_codeContext, m_classMaps and m_imeObject after the
    // base's fields.
};

}  // namespace coreplayer
