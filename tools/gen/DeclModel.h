#pragma once

// The declarations of one file as written: names are not resolved yet and
// nothing is numbered. The block resolver turns a set of these files into a
// block (BlockModel.h).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/gen/DeclError.h"
#include "tools/gen/DeclLexer.h"

namespace abcgen::decl {

// API-version mark: none given (inherit), "none" (no mark), or one or more
// version numbers; two or more give the name a namespace set.
struct ApiMark {
    bool given = false;
    bool none = false;
    std::vector<uint32_t> versions;
    SourcePos pos;
};

struct MetadataDecl {
    std::string name;
    std::vector<std::pair<std::string, std::string>> items;  // key "" for a value alone
    std::vector<SourcePos> itemPositions;                    // one per item, where it starts
    SourcePos pos;
};

// Everything that may precede a declaration: [Meta] entries and @ markers.
struct Annotations {
    std::vector<MetadataDecl> metadata;
    ApiMark api;
    std::optional<uint32_t> index;   // @index: class or method number
    std::optional<uint32_t> script;  // @script: script number
    SourcePos indexPos;
    SourcePos scriptPos;
};

enum class Access { Default, Public, Internal, Private, Protected, UserNamespace };

struct Modifiers {
    Access access = Access::Default;
    std::string userNamespace;  // for Access::UserNamespace
    bool isStatic = false;
    bool isFinal = false;
    bool isOverride = false;
    bool isDynamic = false;
    SourcePos pos;
};

// "*", "void", a name (qualified with a dotted package or not), or a
// parameterized name such as Vector.<T>.
struct TypeExpr {
    enum class Kind { Any, Void, Named };
    Kind kind = Kind::Any;
    std::string package;     // empty when written without qualification
    bool qualified = false;  // written as a.b.Name (package may then be "")
    std::string name;
    std::vector<TypeExpr> params;  // the T of Vector.<T>: zero or one entry
    SourcePos pos;

    std::string text() const;
};

struct Literal {
    enum class Kind {
        None,
        String,
        Number,
        True,
        False,
        Null,
        Undefined,
        NaN,
        Infinity,
        Namespace,
        Computed
    };
    Kind kind = Kind::None;
    std::string text;       // string value, number text (hex or decimal), or namespace name
    bool negative = false;  // a leading minus sign (numbers and Infinity)
    SourcePos pos;
};

struct ParamDecl {
    std::string name;
    TypeExpr type;
    Literal defaultValue;
    SourcePos pos;
};

enum class Rest { None, Named, Ignored };

struct VarDecl {
    Annotations annotations;
    Modifiers modifiers;
    bool isConst = false;
    std::string name;
    TypeExpr type;
    Literal value;
    SourcePos pos;
};

// One instruction of an assembly body, or a directive, with the tokens of its
// operands as written (names are resolved by the assembler).
struct AsmLine {
    std::vector<std::string> labels;
    std::string mnemonic;  // empty for a line holding only labels
    std::vector<Token> operands;
    SourcePos pos;
};

struct AsmBody {
    std::optional<uint32_t> maxStack;
    std::optional<uint32_t> localCount;
    std::optional<uint32_t> initScopeDepth;
    std::optional<uint32_t> maxScopeDepth;
    std::vector<AsmLine> lines;
    SourcePos pos;
};

enum class BodyKind { NotGiven, Native, Compiled, Bytecode };

// A pool entry that only the C++ of a compiled method uses, declared so that the
// block's pool holds it and its header names it: "name <operand>;" (an operand as
// assembly bodies write it), "string [NAME =] "text";", "catch <type>;" or
// "class <type>;" (a class whose type the C++ binds directly, through its statics or
// by constructing it, which makes its block a dependency of the record).
struct UsedPoolEntry {
    enum class Kind { Multiname, String, CatchType, ClassType };
    Kind kind = Kind::Multiname;
    std::vector<Token> operand;  // Multiname
    std::string text;            // String
    std::string cppName;         // String: the name given, or "" for the text's own
    TypeExpr type;               // CatchType, ClassType
    SourcePos pos;
};

// The one timeline call of a generated frame script: `stop`, or `gotoAndPlay` /
// `gotoAndStop` with a frame number from 1, a frame label, or
// `random(scale, offset)`, which passes int(Math.random() * scale + offset).
struct TimelineCall {
    enum class Kind { None, Stop, GotoAndPlay, GotoAndStop };
    enum class Frame { Number, Label, Random };
    Kind kind = Kind::None;
    Frame frame = Frame::Number;
    int32_t number = 0;  // Number
    std::string label;   // Label
    int32_t scale = 0;   // Random
    int32_t offset = 0;  // Random
};

struct MethodBodyDecl {
    BodyKind kind = BodyKind::NotGiven;
    std::string nativeName;           // : native("Cls::fn")
    bool pending = false;             // : compiled pending: the C++ body is not written yet
    bool usesArguments = false;       // : compiled uses arguments
    std::vector<UsedPoolEntry> uses;  // : compiled uses { ... }
    // : generated, : generated(args), : generated stop / gotoAndPlay(f) /
    // gotoAndStop(f): a compiled body the generator writes, its shape given by the
    // method's role or by its timeline call.
    bool generated = false;
    bool hasBaseArguments = false;
    std::vector<Literal> baseArguments;  // constants passed to the base constructor
    TimelineCall timelineCall;
    bool hasActivation = false;  // activation { ... }
    std::vector<VarDecl> activation;
    AsmBody code;  // : bytecode { ... }
    SourcePos pos;
};

enum class Accessor { None, Get, Set };

struct FunctionDecl {
    Annotations annotations;
    Modifiers modifiers;
    Accessor accessor = Accessor::None;
    std::string name;
    std::vector<ParamDecl> params;
    Rest rest = Rest::None;
    std::string restName;
    bool hasReturnType = false;
    TypeExpr returnType;
    MethodBodyDecl body;
    std::vector<FunctionDecl> closures;  // closure declarations that follow this one
    SourcePos pos;
};

struct NamespaceDecl {
    Annotations annotations;
    Modifiers modifiers;
    std::string name;
    std::string uri;
    SourcePos pos;
};

struct MemberDecl {
    enum class Kind { Var, Function };
    Kind kind = Kind::Var;
    VarDecl var;
    FunctionDecl function;
};

struct ClassDecl {
    Annotations annotations;
    Modifiers modifiers;
    bool isInterface = false;
    std::string name;
    std::optional<TypeExpr> base;
    std::vector<TypeExpr> interfaces;  // implements (or extends, for an interface)
    std::vector<MemberDecl> members;
    SourcePos pos;
};

struct DefinitionDecl {
    enum class Kind { Class, Function, Var, Namespace };
    Kind kind = Kind::Class;
    ClassDecl classDecl;
    FunctionDecl function;
    VarDecl var;
    NamespaceDecl namespaceDecl;
};

struct PackageDecl {
    Annotations annotations;
    std::string name;  // "" for the top-level package
    std::vector<DefinitionDecl> definitions;
    SourcePos pos;
};

// "script [: kind];": the script the file's definitions form, with its number
// and the kind of its initializer.
struct ScriptDecl {
    Annotations annotations;
    FunctionDecl initializer;  // only body and closures are used
    SourcePos pos;
};

struct DeclFile {
    std::string path;
    std::vector<PackageDecl> packages;
    std::optional<ScriptDecl> script;
};

}  // namespace abcgen::decl
