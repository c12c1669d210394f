/*
 * Checks the numbers and names that resolving gives to the classes, methods, slots and scripts of
 * a block, and the faults raised for declarations it refuses. Sources are parsed and resolved
 * against a shared prelude, often through resolveSource; tests that need several files, named
 * imports or special options call resolveBlock themselves. The numbering tests compare the
 * resolved block with counts worked out by hand. The refusal tests run tables of sources and
 * compare the text of the DeclError, where an empty string stands for a source that is accepted.
 */
#include <gtest/gtest.h>

#include "tests/tools/gen/GenTestSupport.h"

namespace abcgen::decl::test {
namespace {

// The prelude's Object has one instance method, and Class a getter that takes
// two dispatch entries; the numbers below follow from that.
TEST(BlockNumbering, AccessorsTakeAPairEvenWhenOneHalfIsDeclared) {
    auto block = resolveSource(R"(package p { class A {
        function get g():int : native;
        function m():void : native;
        function set s(v:int):void : native;
        function n():void : native;
    } })");
    const Traits& a = findClass(*block, "A")->instance;
    // Entry 0 is Object's method, so g takes 1 and keeps 2 for a setter it does not have, which
    // puts m at 3.
    EXPECT_EQ(dispatchOf(a, "get_g"), 1);
    EXPECT_EQ(dispatchOf(a, "m"), 3);
    EXPECT_EQ(dispatchOf(a, "set_s"), 5);  // the setter is the second of its pair
    EXPECT_EQ(dispatchOf(a, "n"), 6);
    // The pair of s takes 4 and 5 and n takes 6, so the count of 7 includes the unused halves.
    EXPECT_EQ(a.methodCount, 7u);
}

TEST(BlockNumbering, OverridesReuseTheBaseIndexAndHalvesJoinTheBasePair) {
    auto block = resolveSource(R"(package p {
        class A { function get x():int : native; function f():void : native; }
        class B extends A { function set x(v:int):void : native; function y():void : native; }
        class C extends B {
            override function set x(v:int):void : native;
            override function get x():int : native;
            override function y():void : native;
            function z():void : native;
        }
    })");
    const Traits& b = findClass(*block, "B")->instance;
    // A numbers x as the pair 1 and 2 and f as 3. The setter that B adds takes the free half at 2,
    // and y is the first new entry, 4.
    EXPECT_EQ(dispatchOf(b, "set_x"), 2);
    EXPECT_EQ(dispatchOf(b, "y"), 4);
    // B declares just the setter, but its binding covers both accessors, since the getter is
    // inherited from A.
    EXPECT_EQ(b.own.at({Category::Public, "", -1, "x"}).kind, BindingKind::GetterSetter);
    const Traits& c = findClass(*block, "C")->instance;
    // The overrides keep the numbers given in A and B, although C lists the setter before the
    // getter. z alone is new and gets 5.
    EXPECT_EQ(dispatchOf(c, "set_x"), 2);
    EXPECT_EQ(dispatchOf(c, "get_x"), 1);
    EXPECT_EQ(dispatchOf(c, "y"), 4);
    EXPECT_EQ(dispatchOf(c, "z"), 5);
}

TEST(BlockNumbering, ProtectedNamesMatchThroughTheChainAndPrivateNamesNever) {
    auto block = resolveSource(R"(package p {
        class A { protected function f():void : native; private function g():void : native; }
        class B extends A {
            override protected function f():void : native;
            private function g():void : native;
        }
    })");
    const Traits& b = findClass(*block, "B")->instance;
    // f keeps the number it has in A. A's private g holds 2, and the g of B is a different name,
    // so it gets a new entry, 3.
    EXPECT_EQ(dispatchOf(b, "protected_f"), 1);
    EXPECT_EQ(dispatchOf(b, "private_g"), 3);
}

TEST(BlockNumbering, SlotsContinueTheBaseAndSidesStartAfterTheirBases) {
    auto block = resolveSource(R"(package p {
        class A { var x:int; const y:int = 1; static var v:int; static function s():void : native; }
        class B extends A { var z:String; }
        function pf():void : native;
        var pv:int;
    })");
    // x and y of A are slots 0 and 1, so z continues at 2. A const takes a slot just as a var
    // does.
    EXPECT_EQ(slotOf(findClass(*block, "B")->instance, "z"), 2);
    const Traits& statics = findClass(*block, "A")->statics;
    // Static slots are counted apart from the instance slots, so v starts at 0 although x and y
    // come before it in the source.
    EXPECT_EQ(slotOf(statics, "v"), 0);
    EXPECT_EQ(dispatchOf(statics, "s"), 3);  // after Class's getter pair and Object's method
    const Traits& global = block->scripts.at(0).global;
    // Classes and variables take slots of the script's global object, while a function takes a
    // dispatch entry. pf therefore uses up no slot, and pv follows the two classes at 2.
    EXPECT_EQ(slotOf(global, "p_A"), 0);
    EXPECT_EQ(slotOf(global, "p_B"), 1);
    EXPECT_EQ(dispatchOf(global, "p_pf"), 1);  // after Object's method
    EXPECT_EQ(slotOf(global, "p_pv"), 2);
}

TEST(BlockNumbering, InterfacesNumberTheirOwnMethodsFromZero) {
    auto block = resolveSource(R"(package p {
        interface I { function a():void; function get b():int; function c():void; }
    })");
    // An interface has no entries of Object below its own, so a starts at 0. b takes the pair 1
    // and 2, and c gets 3.
    const Traits& i = findClass(*block, "I")->instance;
    EXPECT_EQ(dispatchOf(i, "a"), 0);
    EXPECT_EQ(dispatchOf(i, "get_b"), 1);
    EXPECT_EQ(dispatchOf(i, "c"), 3);
}

TEST(BlockNumbering, ABaseInAnotherBlockBringsItsCountsAndItsRecordAsADependency) {
    std::vector<DeclFile> imports;
    imports.push_back(parseDeclarations(prelude, "prelude.decl"));
    imports.push_back(parseDeclarations(R"(package lib { class Base {
        var a:int;
        function f():void : native;
        function get g():int : native;
    } })",
                                        "lib.decl"));
    std::vector<DeclFile> files;
    files.push_back(parseDeclarations(R"(package game { class D extends lib.Base {
        var b:int;
        override function f():void : compiled;
        function h():void : compiled;
    } })",
                                      "game.decl"));
    ResolveOptions options;
    // Each origin belongs to the import at the same position, so this list must keep the order in
    // which the imports were added.
    options.importOrigins = {{"Prelude", BlockKind::Builtin}, {"Lib", BlockKind::Other}};
    auto block = resolveBlock("Game", BlockKind::Other, std::move(files), std::move(imports), options);
    const TypeInfo* d = findClass(*block, "D");
    // Base has one slot, and its entries are 1 for f and the pair 2 and 3 for g, after Object's 0.
    // So b is slot 1, the overriding f stays at 1 and h gets 4.
    EXPECT_EQ(slotOf(d->instance, "b"), 1);
    EXPECT_EQ(dispatchOf(d->instance, "f"), 1);
    EXPECT_EQ(dispatchOf(d->instance, "h"), 4);
    ASSERT_EQ(block->classes.size(), 1u);  // imported classes are not the block's
    EXPECT_EQ(d->classIndex, 0);

    // The builtin block is imported but never a dependency; both name the classes used
    // of them (a base chain, a slot's type) with their own class indices.
    EXPECT_EQ(block->dependencies, std::vector<std::string>{"Lib"});
    // The imports are listed in the order they were passed. Of the prelude's classes, just the two
    // that D reaches appear: Object at the end of its base chain and int as the type of b.
    ASSERT_EQ(block->imports.size(), 2u);
    EXPECT_EQ(block->imports[0].origin.block, "Prelude");
    ASSERT_EQ(block->imports[0].classes.size(), 2u);
    EXPECT_EQ(block->imports[0].classes[0].type->name, "Object");
    EXPECT_EQ(block->imports[0].classes[0].classIndex, 0);
    EXPECT_EQ(block->imports[0].classes[1].type->name, "int");
    // This is the index of int within the prelude, not its place in the list of used classes,
    // where it is second.
    EXPECT_EQ(block->imports[0].classes[1].classIndex, 6);
    ASSERT_EQ(block->imports[1].classes.size(), 1u);
    EXPECT_EQ(block->imports[1].classes[0].type->name, "Base");
    EXPECT_EQ(block->imports[1].classes[0].classIndex, 0);
}

TEST(BlockNumbering, MethodsFollowTheGameOrderUnlessPinned) {
    auto block = resolveSource(R"(package { class Main {
        function Main() : compiled;
        function a():void : compiled;
        function b():void : compiled;
    } })",
                               BlockKind::Other);
    const TypeInfo* main = findClass(*block, "Main");
    // The class initializer comes first, then a and b as 1 and 2, then the constructor, and last
    // the script initializer.
    EXPECT_EQ(main->cinit->index, 0);
    EXPECT_EQ(main->iinit->index, 3);
    EXPECT_EQ(block->scripts.at(0).init->index, 4);

    auto pinned = resolveSource(R"(package { class Main {
        @index(1) function Main() : compiled;
        function a():void : compiled;
    } })",
                                BlockKind::Other);
    const TypeInfo* pinnedMain = findClass(*pinned, "Main");
    // Pinning the constructor to 1 moves a to 2, while the class initializer keeps 0. The methods
    // without a pin fill the numbers that are left, in their usual order.
    EXPECT_EQ(pinnedMain->cinit->index, 0);
    EXPECT_EQ(pinnedMain->iinit->index, 1);
    EXPECT_EQ(pinnedMain->methods.at(0)->index, 2);
}

TEST(BlockNumbering, PinnedClassesAndScriptsKeepTheirNumbers) {
    auto block = resolveSource(R"(package p {
        class A {}
        @index(0) @script(1) class B {}
        class C {}
    })");
    // B holds class 0, so A and C take the free numbers 1 and 2 in the order of the source.
    EXPECT_EQ(findClass(*block, "B")->classIndex, 0);
    EXPECT_EQ(findClass(*block, "A")->classIndex, 1);
    EXPECT_EQ(findClass(*block, "C")->classIndex, 2);
    // B is pinned out of the script of its file, which leaves script 0 to A and C, hence the two
    // entries checked below.
    ASSERT_EQ(block->scripts.size(), 2u);
    EXPECT_EQ(findClass(*block, "B")->scriptIndex, 1);
    EXPECT_EQ(findClass(*block, "A")->scriptIndex, 0);
    EXPECT_EQ(block->scripts.at(0).entries.size(), 2u);
}

TEST(BlockNumbering, EachFileIsAScriptThatPinnedDefinitionsMayJoin) {
    std::vector<DeclFile> files;
    // The script of the first file is pinned to 1, so the second file's takes the free 0 and the
    // third file's gets 2. C leaves the script of its own file and joins that of the first.
    files.push_back(parseDeclarations("@script(1) script : compiled;\npackage { class A {} }", "one.decl"));
    files.push_back(parseDeclarations("package { class B {} @script(1) class C {} }", "two.decl"));
    files.push_back(parseDeclarations("script;", "last.decl"));  // an empty script, like the API block's last
    std::vector<DeclFile> imports;
    imports.push_back(parseDeclarations(prelude, "prelude.decl"));
    auto block = resolveBlock("Test", BlockKind::Api, std::move(files), std::move(imports),
                              preludeOptions(BlockKind::Api));
    ASSERT_EQ(block->scripts.size(), 3u);
    EXPECT_EQ(findClass(*block, "B")->scriptIndex, 0);
    EXPECT_EQ(findClass(*block, "A")->scriptIndex, 1);
    EXPECT_EQ(findClass(*block, "C")->scriptIndex, 1);
    ASSERT_EQ(block->scripts[1].entries.size(), 2u);
    // A, from the script's own file, comes first, and the class pinned into the script from
    // another file follows it.
    EXPECT_EQ(block->scripts[1].entries[1].type, findClass(*block, "C"));
    EXPECT_TRUE(block->scripts[2].entries.empty());
    // A script without entries still has an initializer. As that of the last script, it is also
    // the last method of the block.
    EXPECT_EQ(block->scripts[2].init->index, static_cast<int>(block->methods.size()) - 1);
}

// A file whose script is generated may hold many scripts: those its definitions are
// pinned into are generated too, while a file without that statement keeps compiled ones.
TEST(BlockNumbering, ScriptsPinnedOutOfAGeneratedFileAreGeneratedToo) {
    std::vector<DeclFile> files;
    // Two files make three scripts here: A stays in script 0, B is pinned into 1, and C, from the
    // other file, into 2.
    files.push_back(parseDeclarations(
        "@script(0) script : generated;\npackage { @script(0) class A {} @script(1) class B {} }",
        "one.decl"));
    files.push_back(parseDeclarations("package { @script(2) class C {} }", "two.decl"));
    std::vector<DeclFile> imports;
    imports.push_back(parseDeclarations(prelude, "prelude.decl"));
    auto block = resolveBlock("Test", BlockKind::Api, std::move(files), std::move(imports),
                              preludeOptions(BlockKind::Api));
    ASSERT_EQ(block->scripts.size(), 3u);
    EXPECT_EQ(findClass(*block, "B")->scriptIndex, 1);
    EXPECT_EQ(block->scripts[0].init->generated, GeneratedBody::ScriptClasses);
    // No statement declares script 1. It takes the generated kind from the file in which B is
    // written, while script 2 below gets nothing from that file.
    EXPECT_EQ(block->scripts[1].init->generated, GeneratedBody::ScriptClasses);
    EXPECT_EQ(block->scripts[2].init->generated, GeneratedBody::None);
}

// An internal package function's C++ name says internal, so `_f` and a public `f` of
// one package, whose plain names would meet, both have one.
TEST(BlockNumbering, InternalPackageFunctionsCarryInternalInTheirNames) {
    auto block = resolveSource(
        "package a.b { function f():void : compiled; internal function _f():void : compiled; }");
    // A set drops equal names, so finding two entries proves that the names differ. The role
    // filter leaves out methods that are no package functions, such as the script's initializer.
    std::set<std::string> names;
    for (const BlockMethod* m : block->methods)
        if (m->role == MethodRole::Function) names.insert(m->cppName);
    EXPECT_EQ(names, (std::set<std::string>{"a_b_f", "a_b_internal_f"}));
}

TEST(BlockNumbering, VersionedPackagesAreTheBlocksPublicPackages) {
    auto block = resolveSource(R"(
        package b.c { class X {} internal class Y {} }
        package a { function f():void : native; }
        package { class Z {} }
        package hidden { internal var v:int; }
    )");
    // The packages come out sorted, though b.c is declared before a. The unnamed package and the
    // one that has internal definitions alone are left out.
    EXPECT_EQ(block->versionedURIs, (std::vector<std::string>{"a", "b.c"}));
    // A block of kind other lists no versioned package, even with a public class in a named one.
    EXPECT_TRUE(resolveSource("package a { class X {} }", BlockKind::Other)->versionedURIs.empty());
}

TEST(BlockNumbering, AnEmptyPackageDeclarationNamesAVersionedURI) {
    // A package whose names the block does not define (operations on domain
    // memory, say) is versioned all the same; one with only internal
    // definitions still is not.
    auto block = resolveSource(R"(
        package a.memory {}
        package hidden { internal var v:int; }
        package { class Z {} }
    )");
    // The empty a.memory is listed by its name alone, next to two packages that stay out for the
    // reasons the test above shows.
    EXPECT_EQ(block->versionedURIs, (std::vector<std::string>{"a.memory"}));
    EXPECT_TRUE(
        resolveSource("package a.memory {} package { class Z {} }", BlockKind::Other)->versionedURIs.empty());
}

// A source, the block it is resolved as and the fault expected ("" for none).
struct RefusalCase {
    const char* name;
    const char* source;
    const char* fault;
    // Many of the sources use native methods, which are refused outside builtin and API blocks,
    // hence this default.
    BlockKind kind = BlockKind::Api;
    const char* apiDefault = nullptr;     // the block's --api: null as resolveSource, "" for none given
    const char* unnamedImport = nullptr;  // declarations imported without their block
};

// Resolves the source as the one file of a block and returns the fault without the file name.
// Other exceptions are not caught here, so they fail the test instead of passing for a refusal.
std::string faultOf(const RefusalCase& c) {
    std::vector<DeclFile> files;
    files.push_back(parseDeclarations(c.source, "test.decl"));
    std::vector<DeclFile> imports;
    imports.push_back(parseDeclarations(prelude, "prelude.decl"));
    // No origin is added to the options for this import, which is how a case gets declarations
    // that name no block.
    if (c.unnamedImport) imports.push_back(parseDeclarations(c.unnamedImport, "lib.decl"));
    ResolveOptions options = preludeOptions(c.kind);
    // Null keeps the default that preludeOptions sets. Any other text clears it first, and a
    // number then puts that single version in its place; std::stoul throws on text that does not
    // start with one. An empty text leaves the block without a default, as the cases of missing
    // versions need.
    if (c.apiDefault) {
        options.apiDefault = {};
        if (*c.apiDefault) {
            options.apiDefault.given = true;
            options.apiDefault.versions.push_back(uint32_t(std::stoul(c.apiDefault)));
        }
    }
    try {
        resolveBlock("Test", c.kind, std::move(files), std::move(imports), options);
    } catch (const DeclError& e) {
        return e.located();
    }
    return "";
}

// Many of the sources break the line just before the item at fault, so that the expected place is
// column 1 of a line and can be checked by eye. The break has no meaning of its own in the
// declarations.
TEST(BlockResolver, RefusesWhatTheVmWouldRefuse) {
    // Some cases sit right at a limit: 2147483648 is one more than an int holds, and an OSR
    // threshold of 4294967294 passes where 4294967295 is refused. A block with the single function
    // f has 2 methods, because its script initializer counts as well. The cases with an empty
    // fault must be accepted, so a rule that became too strict shows up here too.
    const RefusalCase cases[] = {
        {"override missing",
         "package {\nclass A { function f():void : native; }\nclass B extends A {\nfunction f():void : "
         "native; } }",
         "4:1: f in class B must be declared override: it replaces the inherited method"},
        {"override of nothing", "package {\nclass A {\noverride function f():void : native; } }",
         "3:10: f in class A overrides nothing: remove override"},
        {"getter over a method",
         "package {\nclass A { function x():void : native; }\nclass B extends A {\noverride function get "
         "x():int : native; } }",
         "4:10: x in class B cannot redefine the inherited method"},
        {"setter beside a getter marked override",
         "package {\nclass A { function get x():int : native; }\nclass B extends A {\noverride function set "
         "x(v:int):void : native; } }",
         "4:10: x in class B must not be declared override beside the inherited getter"},
        {"final method overridden",
         "package {\nclass A { final function f():void : native; }\nclass B extends A {\noverride function "
         "f():void : native; } }",
         "4:10: f in class B cannot override a final method"},
        {"override with another signature",
         "package {\nclass A { function f(a:int):void : native; }\nclass B extends A {\noverride function "
         "f(a:uint):void : native; } }",
         "4:10: f in class B does not match the signature of the method it overrides"},
        {"slot in an interface", "package {\ninterface I {\nvar v:int; } }",
         "3:1: interface I can only contain methods"},
        {"name bound twice", "package {\nclass A { var x:int;\nfunction x():void : native; } }",
         "3:1: x is declared twice in class A"},
        {"slot hides an inherited slot",
         "package {\nclass A { var x:int; }\nclass B extends A {\nvar x:int; } }",
         "4:1: x in class B hides an inherited var of the same name"},
        {"final base", "package {\nfinal class A {}\nclass B extends A {} }",
         "3:17: class B cannot extend final class A"},
        {"interface base", "package {\ninterface I {}\nclass B extends I {} }",
         "3:17: class B cannot extend I: it is an interface"},
        {"class implemented", "package {\nclass A {}\nclass B implements A {} }",
         "3:20: class B cannot implement A: it is not an interface"},
        {"Class as base", "package {\nclass B extends Class {} }", "2:17: class B cannot extend Class"},
        {"Function as base outside builtin pools", "package {\nclass B extends Function {} }",
         "2:17: class B cannot extend Function outside a builtin or API block", BlockKind::Other},
        {"base after its subclass", "package {\n@index(1) class A {}\n@index(0) class B extends A {} }",
         "3:11: base class A must have a lower class index than B (1 is not below 0)"},
        {"cycle of bases", "package {\nclass A extends B {}\nclass B extends A {} }",
         "2:1: class A extends itself through its bases"},
        {"Boolean takes no null", "package { var b:Boolean =\nnull; }",
         "2:1: illegal default value for type Boolean"},
        {"int past 32 bits", "package { var i:int =\n2147483648; }",
         "2:1: illegal default value for type int"},
        {"negative uint", "package { var u:uint =\n-1; }", "2:1: illegal default value for type uint"},
        {"fraction for int", "package { function f(i:int =\n2.5):void : native; }",
         "2:1: illegal default value for type int"},
        {"string for Number", "package { var n:Number =\n\"x\"; }",
         "2:1: illegal default value for type Number"},
        {"number for a class", "package { var a:Array =\n1; }", "2:1: illegal default value for type Array"},
        {"undefined for a typed value", "package { var s:String =\nundefined; }",
         "2:1: undefined is only the default of an untyped (*) value"},
        {"computed parameter", "package { function f(i:int =\ncomputed):void : native; }",
         "2:1: computed is only the value of a var or const"},
        {"optional before required", "package { function f(a:int = 1,\nb:int):void : native; }",
         "2:1: parameter b needs a default value: it follows a parameter that has one"},
        {"native outside builtin pools", "package { function f():void :\nnative; }",
         "2:1: native methods are allowed only in builtin and API blocks", BlockKind::Other},
        {"two versions outside builtin pools", "package {\n@api(661, 662) class A {} }",
         "2:1: two API versions on one name need a builtin or API block", BlockKind::Other},
        {"interface method missing",
         "package {\ninterface I { function a():void; }\nclass C implements I {} }",
         "3:1: class C does not implement the method a of interface I"},
        {"interface getter with another type",
         "package {\ninterface I { function get b():int; }\nclass C implements I { function get b():uint : "
         "native; } }",
         "3:1: class C implements the getter b of interface I with another signature"},
        {"inherited interface needs no second implementation",
         "package {\ninterface I { function a():void; }\nclass B implements I { function a():void : native; "
         "}\nclass C extends B implements I {} }",
         ""},
        {"class index out of range", "package {\n@index(5) class A {} }",
         "2:1: class index 5 is out of range: the block has 1 classes"},
        {"class index twice", "package {\n@index(0) class A {}\n@index(0) class B {} }",
         "3:1: class index 0 is given to A already"},
        {"method index out of range", "package {\n@index(9) function f():void : compiled; }",
         "2:1: method index 9 is out of range: the block has 2 methods"},
        {"script number out of range", "package {\n@script(2) class A {} }",
         "2:1: script number 2 is out of range: the block has 1 scripts"},
        {"missing kind", "package {\nfunction f():void; }",
         "2:1: f needs a kind: native, compiled or bytecode"},
        {"interface method with a kind", "package { interface I { function a():void :\ncompiled; } }",
         "2:1: an interface method has no body: remove the kind"},
        {"unknown type", "package { var x:\nFoo; }", "2:1: type Foo could not be found"},
        {"ambiguous type", "package a { class X {} }\npackage b { class X {} }\npackage c { var v:\nX; }",
         "4:1: type X is ambiguous: write a.X or b.X"},
        {"parameter on a class", "package { var v:\nArray.<int>; }",
         "2:1: only Vector takes a type parameter, not Array"},
        {"void parameter", "package { function f(a:\nvoid):void : native; }",
         "2:1: void is only a return type"},
        {"getter with a parameter", "package {\nfunction get g(a:int):int : native; }",
         "2:1: getter g takes no parameters"},
        {"setter without parameter", "package {\nfunction set s():void : native; }",
         "2:1: setter s takes one parameter without a default"},
        {"definition of an imported name", "package {\nclass Object {} }", "2:1: Object is defined twice"},
        {"arguments and rest", "package { function f(...rest):void :\ncompiled uses arguments; }",
         "2:1: f uses arguments and a rest parameter: a method has one or the other"},
        {"definition twice", "package p {\nclass A {}\nvar A:int; }", "3:1: p.A is defined twice"},
        {"undeclared namespace", "package { class A {\nmy_ns function f():void : native; } }",
         "2:1: namespace my_ns is not declared"},
        {"private package definition", "package {\nprivate function f():void : native; }",
         "2:1: a package definition is public or internal"},
        {"OSR threshold not canonical",
         "package {\n[ExecPolicy(OSR=\"010\")] function f():void : compiled; }",
         "2:1: ExecPolicy OSR=\"010\" is not a number below 4294967295 in canonical decimal"},
        {"OSR threshold too large",
         "package {\n[ExecPolicy(OSR=\"4294967295\")] function f():void : compiled; }",
         "2:1: ExecPolicy OSR=\"4294967295\" is not a number below 4294967295 in canonical decimal"},
        {"OSR threshold accepted",
         "package {\n[ExecPolicy(OSR=\"0\")] function f():void : compiled;\n"
         "[ExecPolicy(OSR=\"4294967294\")] function g():void : compiled; }",
         ""},
    };
    for (const RefusalCase& c : cases) {
        // The trace names the case in a failure. EXPECT_EQ does not end the test, so the loop goes
        // on and one run reports the differing cases together.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOf(c), c.fault);
    }
}

TEST(BlockResolver, RefusesGeneratedBodiesOfNoKnownShape) {
    const char* const base = "package {\nclass B { function B(a:int, b:String = null) : compiled; }\n";
    // The cases below hold plain pointers into these strings, so the strings need storage that
    // outlives the table. A temporary in the table would be gone before faultOf reads it.
    const std::string withBase[] = {
        std::string(base) + "class C extends B { function C() : generated(1, \"x\", 2); } }",
        std::string(base) + "class C extends B { function C() : generated; } }",
        std::string(base) + "class C extends B { function C() : generated(\"one\"); } }",
        std::string(base) + "class C extends B { function C() : generated(computed); } }",
    };
    // A wrong number of arguments is placed at the word generated, column 36, and a wrong argument
    // at the argument itself, column 46. The stop and goto cases with a wrong shape are resolved
    // as kind other, so that the shape is the one thing wrong with them. Those about the block's
    // kind have a proper shape and keep the API default.
    const RefusalCase cases[] = {
        {"too many base arguments", withBase[0].c_str(),
         "3:36: the base constructor of C takes 1..2 arguments, not 3"},
        {"too few base arguments", withBase[1].c_str(),
         "3:36: the base constructor of C takes 1..2 arguments, not 0"},
        {"a base argument of the wrong type", withBase[2].c_str(),
         "3:46: illegal default value for type int"},
        {"a computed base argument", withBase[3].c_str(),
         "3:46: a base constructor argument is a literal constant"},
        {"a computed static value",
         "package {\nclass A { static const K:int = computed; static function A() : generated; } }",
         "2:64: a generated initializer stores declared values: K is computed, so its initializer is written "
         "by hand"},
        {"a computed instance value",
         "package {\nclass A { var k:int = computed; function A() : generated; } }",
         "2:48: a generated initializer stores declared values: k is computed, so its initializer is written "
         "by hand"},
        {"a plain method", "package {\nclass A { function f():void : generated; } }",
         "2:31: a generated body is a script initializer, a class initializer, a constructor or generated "
         "stop"},
        {"arguments to a class initializer", "package {\nclass A { static function A() : generated(1); } }",
         "2:33: only a constructor passes arguments to its base constructor"},
        {"stop with a parameter",
         "package {\nclass A { internal function frame1(n:int):void : generated stop; } }",
         "2:50: generated stop is an instance method without parameters returning void", BlockKind::Other},
        {"stop returning a value", "package {\nclass A { function f():int : generated stop; } }",
         "2:30: generated stop is an instance method without parameters returning void", BlockKind::Other},
        {"stop in an API block", "package {\nclass A { function f():void : generated stop; } }",
         "2:31: generated stop belongs to blocks of kind other"},
        {"a static goto", "package {\nclass A { static function f():void : generated gotoAndPlay(2); } }",
         "2:38: generated gotoAndPlay is an instance method without parameters returning void",
         BlockKind::Other},
        {"a goto in an API block",
         "package {\nclass A { function f():void : generated gotoAndStop(\"rest\"); } }",
         "2:31: generated gotoAndStop belongs to blocks of kind other"},
        {"a script with a variable", "script : generated;\npackage {\nclass A {}\nvar count:int; }",
         "1:10: a generated script initializer creates classes: script 0 also defines count"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOf(c), c.fault);
    }
}

TEST(BlockResolver, RefusesWhatWouldOtherwisePassSilently) {
    // Cases about missing versions pass an empty version text, since null would keep the default
    // of the shared options. The accepted cases mark where a rule ends: an internal function needs
    // no version, though a public member of an internal class does. A class whose declarations
    // name no block may be the type of a var, but not a base.
    const RefusalCase cases[] = {
        {"a public class of an API block without a version", "package a {\nclass A {} }",
         "2:1: A is public in an API block but has no API version: mark it @api(N) or @api(none), or give "
         "the block a default",
         BlockKind::Api, ""},
        {"a package function without a version beside a marked class",
         "package a {\n@api(660) class A { function f():void : native; }\nfunction g():void : native; }",
         "3:1: g is public in an API block but has no API version: mark it @api(N) or @api(none), or give "
         "the block a default",
         BlockKind::Api, ""},
        {"a public member of an internal class",
         "package a {\ninternal class A {\nfunction f():void : native; } }",
         "3:1: f is public in an API block but has no API version: mark it @api(N) or @api(none), or give "
         "the block a default",
         BlockKind::Api, ""},
        {"members take their class's mark", "package a {\n@api(661) class A { var v:int; } }", "",
         BlockKind::Api, ""},
        {"the block default marks what is unmarked", "package a {\nclass A {} }", "", BlockKind::Api, "660"},
        {"none is a mark", "package a {\n@api(none) class A {} }", "", BlockKind::Api, ""},
        {"internal definitions carry no version", "package a {\ninternal function f():void : native; }", "",
         BlockKind::Api, ""},
        {"other blocks need no versions", "package a {\nclass A {} }", "", BlockKind::Other},
        {"a base from declarations of no block", "package {\nclass D extends lib.Base {} }",
         "2:17: class D cannot extend lib::Base: its declarations name no block, so the record cannot "
         "depend on it",
         BlockKind::Other, nullptr, "package lib { class Base {} }"},
        {"a type of declarations of no block, not a base", "package {\nclass D { var b:lib.Base; } }", "",
         BlockKind::Other, nullptr, "package lib { class Base {} }"},
        {"a class named like a class type", "package {\nclass A$ {} }",
         "2:1: A$ is a name the VM reserves: it names the class type of A", BlockKind::Other},
        {"a catch type that is no class",
         "package {\nclass A {\nfunction f():void : compiled uses { catch *; } } }",
         "3:37: catch names a class or an interface, not *", BlockKind::Other},
        {"a catch type not declared",
         "package {\nclass A {\nfunction f():void : compiled uses { catch Missing; } } }",
         "3:43: type Missing could not be found", BlockKind::Other},
    };
    for (const RefusalCase& c : cases) {
        // As above, the name identifies the case when the comparison fails. For the cases that
        // expect no fault, the failure then shows the text of the unexpected one.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOf(c), c.fault);
    }
}

// Native metadata the rows and the VM would ignore is refused at the item, naming the
// file: a misspelt key or value would otherwise leave a class without its rule.
TEST(BlockResolver, RefusesNativeMetadataOfNoKnownKeyOrValue) {
    struct Case {
        const char* metadata;
        const char* fault;  // "" for none
    };
    // An item is faulted at its own key: column 9 for the first and 23 for one that follows
    // cls="AClass". The third case breaks the line between two items to show that the place
    // follows the item and not the bracket. Metadata of another name is not checked, so the last
    // case passes with a gc value that is refused under native.
    const Case cases[] = {
        {"[native(cls=\"AClass\", instance=\"AObject\", gc=\"exact\", construct=\"abstract-restricted\", "
         "methods=\"auto\", friend=\"Quenvar::Other\")]",
         ""},
        {"[native(cls=\"AClass\", construct=\"override\")]", ""},
        {"[native(cls=\"AClass\",\n gc=\"exactly\")]",
         "test.decl:3:2: native gc=\"exactly\" is not \"exact\""},
        {"[native(cls=\"AClass\", construct=\"abstrct\")]",
         "test.decl:2:23: native construct=\"abstrct\" is not one of \"native\", \"check\", \"none\", "
         "\"abstract\", \"abstract-restricted\", \"restricted-check\", \"override\""},
        {"[native(cls=\"AClass\", methods=\"all\")]",
         "test.decl:2:23: native methods=\"all\" is not \"auto\""},
        {"[native(clss=\"AClass\")]",
         "test.decl:2:9: native metadata has no key clss: the keys are \"cls\", \"instance\", \"friend\", "
         "\"methods\", \"gc\", \"construct\""},
        {"[native(\"AClass\")]",
         "test.decl:2:9: native metadata takes key=value items, not \"AClass\": the keys are \"cls\", "
         "\"instance\", \"friend\", \"methods\", \"gc\", \"construct\""},
        {"[native(cls=\"AClass\", cls=\"BClass\")]", "test.decl:2:23: native metadata gives cls twice"},
        {"[native(cls=\"A Class\")]", "test.decl:2:9: native cls=\"A Class\" is not a C++ class name"},
        {"[native(instance=\"Quenvar::\")]",
         "test.decl:2:9: native instance=\"Quenvar::\" is not a C++ class name"},
        {"[native(friend=\"1Friend\")]", "test.decl:2:9: native friend=\"1Friend\" is not a C++ class name"},
        {"[Other(gc=\"exactly\")]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metadata);
        const std::string source = std::string("package {\n") + c.metadata + "\nclass A {} }";
        std::vector<DeclFile> files;
        files.push_back(parseDeclarations(source, "test.decl"));
        std::vector<DeclFile> imports;
        imports.push_back(parseDeclarations(prelude, "prelude.decl"));
        std::string fault;
        try {
            resolveBlock("Test", BlockKind::Other, std::move(files), std::move(imports),
                         preludeOptions(BlockKind::Other));
        } catch (const DeclError& e) {
            // what() begins with the file name, which located() leaves out, and this test checks
            // the name as well. Without a fault the string stays empty and matches the accepted
            // cases.
            fault = e.what();
        }
        EXPECT_EQ(fault, c.fault);
    }
}

TEST(BlockResolver, TheBuiltinBlockStartsWithObject) {
    // No prelude is imported: the builtin block declares Object and Class itself, and an imported
    // Object would make its own a second definition.
    auto fault = [](const char* source) -> std::string {
        std::vector<DeclFile> files;
        files.push_back(parseDeclarations(source, "builtin.decl"));
        try {
            resolveBlock("Builtin", BlockKind::Builtin, std::move(files), {});
        } catch (const DeclError& e) {
            return e.located();
        }
        return "";
    };
    EXPECT_EQ(fault("package { dynamic class Object {} dynamic class Class {} }"), "");
    // The interface is declared first and so takes class 0, the number kept for Object. The fault
    // is placed at the class that holds it.
    EXPECT_EQ(fault("package {\ninterface I {}\ndynamic class Object {}\ndynamic class Class {} }"),
              "2:1: class 0 of the builtin block must be Object");
    // Object is pinned to 1, which leaves 0 for Class. Class extends Object without saying so, and
    // a base needs the lower index, so the fault is placed at Class.
    EXPECT_EQ(fault("package {\n@index(1) dynamic class Object {}\nclass Class {} }"),
              "3:1: base class Object must have a lower class index than Class (1 is not below 0)");

    std::vector<DeclFile> files;
    // Nothing is imported here either, so the refusal comes from the kind of the block and not
    // from a second definition of Object.
    files.push_back(parseDeclarations("package {\nclass Object {} }", "game.decl"));
    try {
        resolveBlock("Game", BlockKind::Other, std::move(files), {});
        // The comparison is in the catch block, so without this line the test would pass if the
        // declarations were accepted.
        ADD_FAILURE() << "no fault found";
    } catch (const DeclError& e) {
        EXPECT_EQ(e.located(), "2:1: only the builtin block declares Object");
    }
}

}  // namespace
}  // namespace abcgen::decl::test
