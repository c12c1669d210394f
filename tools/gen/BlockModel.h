#pragma once

// A block as the generator keeps it after reading its declarations: every
// name resolved, every class, script and method numbered, and every type's
// bindings computed the way the VM computes them when it loads the block.
//
// Slot and dispatch numbering (the VM's rules, replicated so that native code
// can use the numbers as constants):
// - A type's slots and methods continue its base's: slot index = base slot
//   count + the position among the type's slot, const and class traits.
// - A method that overrides reuses its base's dispatch index; any other method
//   takes the next one. A getter or setter whose name has no binding anywhere
//   up the chain takes two indices, getter then setter, even when only one
//   half is declared; the other half, declared later here or in a subclass,
//   reuses the pair.
// - The static side's base is Class, so static members are numbered after the
//   instance slots and methods of Class and Object; a script's global object
//   is numbered after Object's; interfaces and activations start at 0.
// - Protected members are found through the chain: a protected name matches
//   the base's protected name, whatever each class's protected namespace is.
//
// The record emitter (native rows, method table) is meant to be built on this
// model, which is why it keeps the declarations each entry came from.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/abc/AbcConstants.h"
#include "tools/gen/DeclModel.h"

namespace abcgen::decl {

enum class BlockKind { Builtin, Api, Other };

// True for the blocks whose natives declare native methods and classes: only
// they may hold native methods and names in namespace sets.
inline bool isBuiltinPool(BlockKind kind) {
    return kind != BlockKind::Other;
}

// A namespace as the block writes it. A private namespace equals only itself:
// privateOwner tells the entries apart.
struct NsRef {
    NamespaceKind kind = NamespaceKind::Package;
    std::string uri;
    int version = -1;       // API version 660..728 carried as the URI's last unit; -1 none
    int privateOwner = -1;  // private namespaces: the id of the type that owns it

    auto operator<=>(const NsRef&) const = default;
};

// A definition's name: one namespace, or two or more (the same namespace at
// several API versions), which the block writes as a name in a namespace set.
struct DefName {
    std::vector<NsRef> namespaces;
    std::string name;
};

struct TypeInfo;

// A resolved type reference.
struct TypeRef {
    enum class Kind { Any, Void, Class, Vector };
    Kind kind = Kind::Any;
    const TypeInfo* type = nullptr;  // Class; the Vector class for Vector
    std::vector<TypeRef> params;     // Vector: one entry (Any for Vector.<*>)

    bool operator==(const TypeRef& other) const;
    std::string text() const;
};

// The builtin kinds that decide which default values a type accepts.
enum class ValueType { Any, Boolean, Int, UInt, Number, String, Namespace, Object, OtherClass };

// A default value as the block writes it.
struct BlockDefault {
    enum class Kind { TypeDefault, String, Int, UInt, Double, True, False, Null, Namespace };
    Kind kind = Kind::TypeDefault;
    std::string string;
    int32_t intValue = 0;
    uint32_t uintValue = 0;
    double doubleValue = 0;
    NsRef ns;
    bool computed = false;  // "= computed": the initializer stores it, the block has the type's default
};

// Which half of the bookkeeping a member lives in, for messages and names.
enum class Category : uint8_t { Public, Internal, Protected, StaticProtected, Private, Explicit };

// The name a binding is looked up under. Versions are not part of it: a public
// name matches whatever API versions the two declarations carry.
struct MemberKey {
    Category category = Category::Public;
    std::string uri;  // not used for Protected (matched through the chain)
    int privateOwner = -1;
    std::string name;

    auto operator<=>(const MemberKey&) const = default;
};

enum class BindingKind : uint8_t {
    None = 0,
    Method = 1,
    Var = 2,
    Const = 3,
    Getter = 5,
    Setter = 6,
    GetterSetter = 7
};

struct BlockMethod;
struct SlotInfo;

struct Binding {
    BindingKind kind = BindingKind::None;
    uint32_t index = 0;  // slot index, dispatch index, or the getter's index of an accessor pair
    const BlockMethod* method = nullptr;  // Method
    const BlockMethod* getter = nullptr;  // Getter, GetterSetter
    const BlockMethod* setter = nullptr;  // Setter, GetterSetter
    const SlotInfo* slot = nullptr;       // Var, Const
};

struct SlotInfo {
    std::string name;
    MemberKey key;
    std::string cppName;  // member part of the exported constant name
    uint32_t index = 0;   // slot index (the block's slot id is this + 1, but 0 is written)
    bool isConst = false;
    bool isClass = false;  // a script's class trait
    TypeRef type;
    BlockDefault value;
    DefName defName;
    std::vector<MetadataDecl> metadata;
    SourcePos pos;
};

// A method, getter or setter as a member of one type.
struct MethodMember {
    std::string cppName;
    BindingKind kind = BindingKind::Method;  // Method, Getter or Setter
    uint32_t dispatchIndex = 0;
    const BlockMethod* method = nullptr;
    DefName defName;
};

// One type's bindings: its own table plus the chain of its bases.
struct Traits {
    std::string description;
    const Traits* base = nullptr;
    uint32_t slotCount = 0;    // including the base's
    uint32_t methodCount = 0;  // including the base's
    std::map<MemberKey, Binding> own;
    std::vector<SlotInfo> slots;        // own slots in trait order
    std::vector<MethodMember> methods;  // own methods, getters and setters in trait order
    struct TraitRef {
        bool isSlot = false;
        size_t at = 0;  // into slots or methods
    };
    std::vector<TraitRef> order;  // all own traits in declaration order

    const Binding* find(const MemberKey& key) const;
};

enum class MethodRole { ScriptInit, ClassInit, InstanceInit, Method, Getter, Setter, Function, Closure };

struct ParamInfo {
    std::string name;
    TypeRef type;
    std::optional<BlockDefault> value;
};

// The compiled bodies the generator writes itself.
enum class GeneratedBody {
    None,
    ScriptClasses,    // a script initializer that creates the script's classes in order
    StoreStatics,     // a class initializer that stores the declared static values
    BaseConstructor,  // a constructor that calls the base's with constants, then registers frame scripts
    Stop,             // a method that calls stop() on its receiver
    Goto,             // a method that calls gotoAndPlay or gotoAndStop on its receiver
};

struct BlockMethod {
    int index = -1;  // ABC method index; -1 for a method of an imported block
    MethodRole role = MethodRole::Method;
    std::string name;     // method name as the block records it ("" for initializers)
    std::string cppName;  // constant name within its owner
    std::vector<ParamInfo> params;
    Rest rest = Rest::None;
    TypeRef returnType;
    uint8_t flags = 0;                   // MethodFlag bits
    BodyKind kind = BodyKind::NotGiven;  // NotGiven: no code (interface methods)
    std::string nativeName;
    bool isStatic = false;
    bool isFinal = false;
    bool isOverride = false;
    const FunctionDecl* decl = nullptr;  // null for an initializer nobody declared
    const TypeInfo* owner = nullptr;     // the class or interface, or null
    TimelineCall timelineCall;           // Stop, Goto: the call the frame script makes
    std::string package;                 // the package it is declared in
    int script = -1;                     // the script, for script initializers and package functions
    std::vector<BlockMethod*> closures;
    std::unique_ptr<Traits> activation;  // when the method has an activation
    std::vector<TypeRef> catchTypes;     // the "catch" entries of its declared uses, in order
    std::vector<TypeRef> usedClasses;    // the "class" entries of its declared uses, in order
    std::optional<uint32_t> pin;
    bool pending = false;  // compiled, its C++ body not written yet
    GeneratedBody generated = GeneratedBody::None;
    std::vector<BlockDefault> baseArguments;  // BaseConstructor: the base constructor's arguments
    SourcePos pos;
};

struct TypeInfo {
    int id = 0;  // distinct per type, own or imported
    bool imported = false;
    int importedFile = -1;        // the imported file that declares it
    int importedClassIndex = -1;  // its class index in its own block, when that block is named
    const ClassDecl* decl = nullptr;
    std::string package;
    std::string name;
    std::string cppName;
    bool isInterface = false;
    bool isFinal = false;
    bool isDynamic = false;
    bool isInternal = false;
    ApiMark api;      // the mark in effect for the class and its members
    DefName defName;  // the definition name
    NsRef refNs;      // the namespace references use (no version mark)
    const TypeInfo* base = nullptr;
    std::vector<const TypeInfo*> interfaces;
    Traits instance;
    Traits statics;
    int classIndex = -1;
    int scriptIndex = -1;
    BlockMethod* cinit = nullptr;
    BlockMethod* iinit = nullptr;
    std::vector<BlockMethod*> methods;  // declared methods, getters and setters in declaration order

    std::string qualifiedName() const { return package.empty() ? name : package + "::" + name; }
    // The URI of the class's private and protected namespaces.
    std::string ownNamespaceUri() const { return package.empty() ? name : package + ":" + name; }
};

// A definition of a script: a class, a package function, var or const, or a
// namespace constant.
struct ScriptEntry {
    enum class Kind { Class, Function, Var, Namespace };
    Kind kind = Kind::Class;
    const TypeInfo* type = nullptr;     // Class
    BlockMethod* function = nullptr;    // Function
    const VarDecl* var = nullptr;       // Var
    const NamespaceDecl* ns = nullptr;  // Namespace
    std::string package;
    DefName defName;
    std::vector<MetadataDecl> metadata;
    uint32_t slotOrDispatch = 0;  // index in the global object
};

struct BlockScript {
    int index = 0;
    BlockMethod* init = nullptr;
    std::vector<ScriptEntry> entries;
    Traits global;
};

// The block an imported declaration file belongs to.
struct ImportOrigin {
    std::string block;  // "" when not known
    BlockKind kind = BlockKind::Other;
};

// An imported class this block refers to, with its index in its own block.
struct ImportedClass {
    const TypeInfo* type = nullptr;
    int classIndex = -1;
};

// A block this one imports: its name and kind, and the classes of it this block refers to
// (bases and their chains, interfaces, declared types, catch types, the classes its C++
// names) in class order.
struct ImportedBlock {
    ImportOrigin origin;
    std::vector<ImportedClass> classes;
};

struct Block {
    std::string name;
    BlockKind kind = BlockKind::Other;
    std::vector<TypeInfo*> classes;     // by class index
    std::vector<BlockMethod*> methods;  // by method index
    std::vector<BlockScript> scripts;   // by script index
    std::vector<std::string> versionedURIs;

    // Storage of everything the vectors above point at, own and imported.
    std::vector<std::unique_ptr<TypeInfo>> typeStorage;
    std::vector<std::unique_ptr<BlockMethod>> methodStorage;
    std::vector<DeclFile> files;
    // Shared with the other blocks of a run that import the same files.
    std::vector<std::shared_ptr<const DeclFile>> importedFiles;
    std::vector<ImportOrigin> importOrigins;  // per imported file
    std::vector<ImportedBlock> imports;       // each named block once, in import order
    std::vector<std::string> dependencies;    // the imported blocks of kind other it uses
};

}  // namespace abcgen::decl
