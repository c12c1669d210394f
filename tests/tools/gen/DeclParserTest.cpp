/*
 * Runs parseDeclarations over short source texts and checks either the DeclFile it returns or the
 * DeclError it throws. Good sources sit in a table with one lambda per row, which walks the parsed
 * tree from package to definition to member and compares the fields that row is about. Bad sources
 * sit in a second table beside the exact fault text, so both the wording of a message and the
 * place it points at are fixed here. A last test covers the full message with its file name. The
 * rows share no state, and a failing row does not stop the ones after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/gen/DeclParser.h"

namespace abcgen::decl {
namespace {

// Takes the first definition of the first package and reads it as a class without looking at what
// kind of definition it is. A source that declares something else first has to index the
// definitions itself, as the user namespace case does. at() throws on an empty list instead of
// reading past its end. The reference points into f, so it lives no longer than the parsed file.
const ClassDecl& onlyClass(const DeclFile& f) {
    return f.packages.at(0).definitions.at(0).classDecl;
}

// The index counts all members of the class in source order, variables included, not just its
// functions. Closures take no index, since they hang on the function before them.
const FunctionDecl& memberFunction(const DeclFile& f, size_t i) {
    return onlyClass(f).members.at(i).function;
}

// To cover a new piece of syntax, add a row with a source and a lambda that checks the fields it
// fills.
TEST(DeclParser, ReadsGoodDeclarations) {
    struct Case {
        const char* name;
        const char* source;
        // The lambda returns void because the ASSERT macros leave their function with a plain
        // return. A failed ASSERT therefore ends this one check, and the loop goes on to the next
        // row.
        std::function<void(const DeclFile&)> check;
    };
    const Case cases[] = {
        {"class head", "package a.b { final dynamic class C extends x.Base implements I, y.J {} }",
         [](const DeclFile& f) {
             EXPECT_EQ(f.packages.at(0).name, "a.b");
             const ClassDecl& c = onlyClass(f);
             EXPECT_EQ(c.name, "C");
             EXPECT_TRUE(c.modifiers.isFinal);
             EXPECT_TRUE(c.modifiers.isDynamic);
             EXPECT_FALSE(c.isInterface);
             // The base is optional, so it is asserted before the lines below dereference it.
             ASSERT_TRUE(c.base);
             EXPECT_EQ(c.base->package, "x");
             EXPECT_EQ(c.base->name, "Base");
             ASSERT_EQ(c.interfaces.size(), 2u);
             EXPECT_FALSE(c.interfaces[0].qualified);
             EXPECT_EQ(c.interfaces[1].text(), "y.J");
         }},
        {"interface extends several",
         "package { interface I extends A, B { function f():void; function get g():int; } }",
         [](const DeclFile& f) {
             const ClassDecl& c = onlyClass(f);
             EXPECT_TRUE(c.isInterface);
             // An interface may extend several others, so its extends list lands in interfaces and
             // base stays empty. In a class the same keyword fills base.
             EXPECT_FALSE(c.base);
             EXPECT_EQ(c.interfaces.size(), 2u);
             // The declaration ends right after its return type, with no colon and method kind.
             // That is a state of its own, apart from native and compiled.
             EXPECT_EQ(memberFunction(f, 0).body.kind, BodyKind::NotGiven);
             EXPECT_EQ(memberFunction(f, 1).accessor, Accessor::Get);
         }},
        {"literals", R"(package { class C {
             var s:String = "a\"b\u00e9";
             const i:int = -2147483648;
             var h:uint = 0xFF0000;
             var d:Number = 1.7976931348623157e+308;
             var n:Number = -Infinity;
             var z = null;
             var t:Boolean = true;
             var ns:Namespace = a.b.myNs;
             static const c:Number = computed;
             var u:* = undefined;
         } })",
         [](const DeclFile& f) {
             const auto& m = onlyClass(f).members;
             // Asserted because operator[] below does not check its index: a parser that dropped a
             // member would otherwise send the later lines past the end of the vector.
             ASSERT_EQ(m.size(), 10u);
             EXPECT_EQ(m[0].var.value.kind, Literal::Kind::String);
             EXPECT_EQ(m[0].var.value.text, "a\"b\xC3\xA9");
             EXPECT_EQ(m[1].var.value.kind, Literal::Kind::Number);
             EXPECT_TRUE(m[1].var.value.negative);
             // The sign is kept in its own flag and the text holds the digits alone. 2147483648 is
             // one more than the largest 32-bit int, so the digits could not be stored as an int
             // before the sign is applied.
             EXPECT_EQ(m[1].var.value.text, "2147483648");
             EXPECT_TRUE(m[1].var.isConst);
             // A number keeps the spelling it had in the source: the hexadecimal form is not
             // turned into 16711680, nor is the exponent form in the next line rewritten.
             EXPECT_EQ(m[2].var.value.text, "0xFF0000");
             EXPECT_EQ(m[3].var.value.text, "1.7976931348623157e+308");
             EXPECT_EQ(m[4].var.value.kind, Literal::Kind::Infinity);
             EXPECT_TRUE(m[4].var.value.negative);
             // z has no type annotation, which reads the same as the type *.
             EXPECT_EQ(m[5].var.type.kind, TypeExpr::Kind::Any);
             EXPECT_EQ(m[5].var.value.kind, Literal::Kind::Null);
             EXPECT_EQ(m[6].var.value.kind, Literal::Kind::True);
             // A dotted name in the place of a value is taken as a reference to a namespace. The
             // bare words null, true, computed and undefined have kinds of their own, so they must
             // be told apart from such a name.
             EXPECT_EQ(m[7].var.value.kind, Literal::Kind::Namespace);
             EXPECT_EQ(m[7].var.value.text, "a.b.myNs");
             EXPECT_EQ(m[8].var.value.kind, Literal::Kind::Computed);
             EXPECT_TRUE(m[8].var.modifiers.isStatic);
             // undefined written out is a literal with its own kind, different from the null of
             // m[5].
             EXPECT_EQ(m[9].var.value.kind, Literal::Kind::Undefined);
         }},
        {"parameters and kinds", R"(package {
             function split(p0:* = undefined, p1:* = 4294967295):Array : native;
             function push(...rest):uint : native("ArrayObject::push");
             function utc(year:Number, ...):Number : compiled;
             function format(className:String, ...arguments):String : compiled;
             function setTime(t:Number):Number : compiled uses arguments;
         })",
         [](const DeclFile& f) {
             const auto& d = f.packages.at(0).definitions;
             // These functions stand directly in the package, so they are definitions and not
             // members of a class.
             ASSERT_EQ(d.size(), 5u);
             EXPECT_EQ(d[0].function.params.size(), 2u);
             // 4294967295 is the largest unsigned 32-bit value. Kept as text, it passes through
             // the parser without a choice between signed, unsigned and double.
             EXPECT_EQ(d[0].function.params[1].defaultValue.text, "4294967295");
             EXPECT_EQ(d[0].function.returnType.text(), "Array");
             // Three dots with a name give Named and fill restName. Three dots alone, as in utc,
             // give Ignored: further arguments are accepted but have no name.
             EXPECT_EQ(d[1].function.rest, Rest::Named);
             EXPECT_EQ(d[1].function.restName, "rest");
             EXPECT_EQ(d[1].function.body.kind, BodyKind::Native);
             // The quoted text in the parentheses is kept whole, with its ::, for the record
             // writer to take apart.
             EXPECT_EQ(d[1].function.body.nativeName, "ArrayObject::push");
             EXPECT_EQ(d[2].function.rest, Rest::Ignored);
             // Here arguments is merely the name chosen for the rest parameter. The next line is
             // about the separate clause "uses arguments", which sets a flag on the body.
             EXPECT_EQ(d[3].function.restName, "arguments");
             EXPECT_TRUE(d[4].function.body.usesArguments);
         }},
        {"accessors and a method named get", R"(package { class C {
             function get x():int : native;
             function set x(v:int):void : compiled;
             function get():* : native;
         } })",
         [](const DeclFile& f) {
             EXPECT_EQ(memberFunction(f, 0).accessor, Accessor::Get);
             EXPECT_EQ(memberFunction(f, 1).accessor, Accessor::Set);
             // get and set are not reserved words. Followed by another name, get marks an
             // accessor; followed directly by a parenthesis, it is the method's own name.
             EXPECT_EQ(memberFunction(f, 2).accessor, Accessor::None);
             EXPECT_EQ(memberFunction(f, 2).name, "get");
         }},
        {"activation and closures", R"(package { class C {
             function mainloop(e:Event):void : compiled activation { var tcount:int; var Between:Function; }
             closure Between(colside:int, val:int):void : compiled;
             closure Other():void : compiled;
         } })",
         [](const DeclFile& f) {
             // The class body holds three declarations but one member: both closures were attached
             // to mainloop, the function they follow.
             ASSERT_EQ(onlyClass(f).members.size(), 1u);
             const FunctionDecl& m = memberFunction(f, 0);
             EXPECT_TRUE(m.body.hasActivation);
             ASSERT_EQ(m.body.activation.size(), 2u);
             // The activation variable Between and the closure Between share a name and are still
             // kept in two separate lists, each in source order.
             EXPECT_EQ(m.body.activation[1].name, "Between");
             ASSERT_EQ(m.closures.size(), 2u);
             EXPECT_EQ(m.closures[0].name, "Between");
             EXPECT_EQ(m.closures[0].params.size(), 2u);
         }},
        {"bytecode body", R"(package { function f(n:int):int : bytecode {
             maxStack 2 locals 3 scope 1..2;
             getlocal0; pushscope
         top:
             getlocal1
             iffalse done
             callproperty {public, a.b}::g, 1
         done: end:
             returnvalue
         } })",
         [](const DeclFile& f) {
             const AsmBody& code = f.packages.at(0).definitions.at(0).function.body.code;
             EXPECT_EQ(code.maxStack, 2u);
             EXPECT_EQ(code.localCount, 3u);
             // "scope 1..2" gives two numbers: the depth on entry, 1, and the greatest depth, 2.
             EXPECT_EQ(code.initScopeDepth, 1u);
             EXPECT_EQ(code.maxScopeDepth, 2u);
             // A semicolon or a line end closes an instruction, so "getlocal0; pushscope" makes
             // two lines. A label standing alone makes none: "top:" is attached to the getlocal1
             // below it, which leaves six instructions.
             ASSERT_EQ(code.lines.size(), 6u);
             EXPECT_EQ(code.lines[0].mnemonic, "getlocal0");
             EXPECT_EQ(code.lines[1].mnemonic, "pushscope");
             EXPECT_EQ(code.lines[2].labels, std::vector<std::string>{"top"});
             EXPECT_EQ(code.lines[3].operands.size(), 1u);
             // Operands are kept as single tokens and not interpreted here. The mark :: counts as
             // one token, while each comma, dot and brace counts as one too.
             EXPECT_EQ(code.lines[4].operands.size(), 11u);  // { public , a . b } :: g , 1
             // Several labels may name the same instruction; they are kept in the order written.
             EXPECT_EQ(code.lines[5].labels, (std::vector<std::string>{"done", "end"}));
             EXPECT_EQ(code.lines[5].mnemonic, "returnvalue");
         }},
        {"annotations", R"(
             @api(684) @script(16) package vantor.concurrent {
                 [native(cls="MutexClass", instance="MutexObject", gc="exact")] [Event("change")]
                 @index(3) @api(661, 662) final class Mutex {
                     @api(none) function lock():void : native;
                 }
             })",
         [](const DeclFile& f) {
             // Markers written before the package keyword belong to the package. The ones further
             // in, before the class and before the method, must not leak outwards or replace
             // these.
             const PackageDecl& p = f.packages.at(0);
             EXPECT_EQ(p.annotations.api.versions, std::vector<uint32_t>{684});
             EXPECT_EQ(p.annotations.script, 16u);
             const ClassDecl& c = onlyClass(f);
             // Metadata in brackets and markers with @ may be mixed freely before a definition.
             // The brackets go to metadata in source order, the markers to fields of their own.
             ASSERT_EQ(c.annotations.metadata.size(), 2u);
             EXPECT_EQ(c.annotations.metadata[0].name, "native");
             ASSERT_EQ(c.annotations.metadata[0].items.size(), 3u);
             // Items are pairs of key and value, in the order written, so instance comes second
             // after cls.
             EXPECT_EQ(c.annotations.metadata[0].items[1],
                       (std::pair<std::string, std::string>{"instance", "MutexObject"}));
             EXPECT_EQ(c.annotations.metadata[1].items[0].first, "");
             EXPECT_EQ(c.annotations.index, 3u);
             EXPECT_EQ(c.annotations.api.versions, (std::vector<uint32_t>{661, 662}));
             // none is a flag and not a version number, so it does not appear in the list of
             // versions.
             EXPECT_TRUE(memberFunction(f, 0).annotations.api.none);
         }},
        {"user namespace members", R"(package { namespace vantor_proxy = "test:proxy"; class P {
             vantor_proxy function getProperty(name:*):* : compiled;
             vantor_proxy static var x:int;
         } })",
         [](const DeclFile& f) {
             // The namespace is declared first, so the class is definition 1 and onlyClass cannot
             // be used here.
             const auto& d = f.packages.at(0).definitions;
             EXPECT_EQ(d[0].namespaceDecl.uri, "test:proxy");
             const ClassDecl& c = d[1].classDecl;
             // A name that is no built-in access word, placed before the member, selects
             // UserNamespace, and the name itself is kept beside it. It can stand together with
             // static, as the second member shows.
             EXPECT_EQ(c.members[0].function.modifiers.access, Access::UserNamespace);
             EXPECT_EQ(c.members[0].function.modifiers.userNamespace, "vantor_proxy");
             EXPECT_TRUE(c.members[1].var.modifiers.isStatic);
             EXPECT_EQ(c.members[1].var.modifiers.userNamespace, "vantor_proxy");
         }},
        {"vector types",
         "package { var v:Vector.<Vector.<int>>; var w:Vector.<*>; var x:Vector.<a.b.IGraphicsData>; }",
         [](const DeclFile& f) {
             const auto& d = f.packages.at(0).definitions;
             // The closing >> has to end two type lists and must not be read as one shift
             // operator. text() gives the source spelling back, so a lost level would show at
             // once.
             EXPECT_EQ(d[0].var.type.text(), "Vector.<Vector.<int>>");
             EXPECT_EQ(d[1].var.type.text(), "Vector.<*>");
             // The element type is a full type expression with its own package, not just a name.
             EXPECT_EQ(d[2].var.type.params.at(0).package, "a.b");
         }},
        {"bodies not written yet and bodies the generator writes", R"(package { class A extends B {
             function f(...rest):int : compiled pending uses arguments;
             function A() : generated(null, -1, "x");
             internal function frame1():void : generated stop;
             static function A() : generated;
             internal function frame2():void : generated gotoAndStop(2);
             internal function frame3():void : generated gotoAndPlay("loop");
             internal function frame4():void : generated gotoAndPlay(random(38, 2));
             internal function frame5():void : generated gotoAndPlay(random(8, 0));
         } })",
         [](const DeclFile& f) {
             const MethodBodyDecl& pending = memberFunction(f, 0).body;
             // pending does not replace the kind: the method is still a compiled one, with a flag
             // that its body is yet to come. Further clauses such as "uses arguments" may follow
             // it.
             EXPECT_EQ(pending.kind, BodyKind::Compiled);
             EXPECT_TRUE(pending.pending);
             EXPECT_TRUE(pending.usesArguments);
             const MethodBodyDecl& constructor = memberFunction(f, 1).body;
             EXPECT_EQ(constructor.kind, BodyKind::Compiled);
             // generated is a second flag on the kind Compiled, so code that looks at the kind
             // alone cannot tell such a body from one written by hand.
             EXPECT_TRUE(constructor.generated);
             // Tells a list in parentheses from none at all. The static function A below is
             // generated without a list and leaves this false.
             EXPECT_TRUE(constructor.hasBaseArguments);
             ASSERT_EQ(constructor.baseArguments.size(), 3u);
             EXPECT_EQ(constructor.baseArguments[0].kind, Literal::Kind::Null);
             // A negative argument follows the same rule as a variable's value: the sign sits in
             // the flag, apart from the digits.
             EXPECT_TRUE(constructor.baseArguments[1].negative);
             EXPECT_EQ(constructor.baseArguments[2].text, "x");
             EXPECT_EQ(memberFunction(f, 2).body.timelineCall.kind, TimelineCall::Kind::Stop);
             const MethodBodyDecl& classInit = memberFunction(f, 3).body;
             EXPECT_TRUE(classInit.generated);
             EXPECT_FALSE(classInit.hasBaseArguments);
             EXPECT_FALSE(classInit.pending);
             // A generated body without a word after it makes no timeline call, so the kind must
             // be None and not the Stop of frame1.
             EXPECT_EQ(classInit.timelineCall.kind, TimelineCall::Kind::None);
             const TimelineCall& toFrame = memberFunction(f, 4).body.timelineCall;
             EXPECT_EQ(toFrame.kind, TimelineCall::Kind::GotoAndStop);
             // The target of a jump is a number, a label or a random choice. frame says which, and
             // so which of the other fields holds a value: number, label, or scale with offset.
             EXPECT_EQ(toFrame.frame, TimelineCall::Frame::Number);
             EXPECT_EQ(toFrame.number, 2);
             const TimelineCall& toLabel = memberFunction(f, 5).body.timelineCall;
             EXPECT_EQ(toLabel.kind, TimelineCall::Kind::GotoAndPlay);
             EXPECT_EQ(toLabel.frame, TimelineCall::Frame::Label);
             EXPECT_EQ(toLabel.label, "loop");
             const TimelineCall& wave = memberFunction(f, 6).body.timelineCall;
             EXPECT_EQ(wave.frame, TimelineCall::Frame::Random);
             // random(38, 2) is split into its two parts by position, the scale first and then the
             // offset.
             EXPECT_EQ(wave.scale, 38);
             EXPECT_EQ(wave.offset, 2);
             const TimelineCall& head = memberFunction(f, 7).body.timelineCall;
             EXPECT_EQ(head.scale, 8);
             // An offset of 0 is allowed, whereas a scale of 0 is refused in the fault table
             // below.
             EXPECT_EQ(head.offset, 0);
         }},
        {"script statement and comments", R"(
             // the file's script
             @script(2) script : compiled activation { var a:int; } /* its closures: */
             closure helper():void : compiled;
             package {})",
         [](const DeclFile& f) {
             // The script statement is optional in a file, so it is asserted before it is
             // dereferenced.
             ASSERT_TRUE(f.script);
             EXPECT_EQ(f.script->annotations.script, 2u);
             EXPECT_EQ(f.script->initializer.body.kind, BodyKind::Compiled);
             EXPECT_EQ(f.script->initializer.body.activation.size(), 1u);
             // A closure after the script statement belongs to the script's initializer, as one in
             // a class belongs to the method before it. The comment between the two does not break
             // that link.
             EXPECT_EQ(f.script->initializer.closures.size(), 1u);
             // A package with nothing in it still counts as a package.
             EXPECT_EQ(f.packages.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        // Adds the row's name to each failure reported until the end of this turn of the loop. The
        // checks use plain indexes, so without it a failure would not say which source it came
        // from.
        SCOPED_TRACE(c.name);
        try {
            // The parsed file is a temporary that lives until the check returns, so the lambdas
            // may hold references into it while they run but must not keep any.
            c.check(parseDeclarations(c.source, "good.decl"));
        } catch (const DeclError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Parsing stops at the first fault, so a source should hold one fault, or have the intended one
// first.
TEST(DeclParser, ReportsTheFirstFaultWithItsPlace) {
    struct Case {
        const char* source;
        // The place as line:column, both counted from 1, and then the message. In "package { class
        // A { var x:int } }" the brace found instead of a semicolon is the 31st character, hence
        // 1:31.
        const char* fault;
    };
    const Case cases[] = {
        {"class A {}", "1:1: expected 'package' or 'script'"},
        {"package { class A { var x:int } }", "1:31: expected ';' but found '}'"},
        {"package { class A extends { } }", "1:27: expected a type but found '{'"},
        {"@api(659) package {}", "1:6: API version 659 is not in 660..728"},
        {"@api(660, 660) package {}", "1:11: API version 660 given twice"},
        {"@foo(1) package {}", "1:1: unknown marker @foo"},
        {"@index(1) package {}", "1:1: @index cannot be given to a package"},
        {"package {\n  function f(...rest, x) : native;\n}", "2:23: the rest parameter comes last"},
        {"package { function f():void : interpreted; }",
         "1:31: unknown method kind 'interpreted' (native, compiled, generated or bytecode)"},
        {"package { var s:String = \"abc\n\"; }", "1:26: unterminated string"},
        {"package { var s:String = \"\\q\"; }", "1:28: unknown escape \\q"},
        {"package {} /* never\nclosed", "1:12: unterminated comment"},
        {"package { var x = #; }", "1:19: unexpected character '#'"},
        {"package { class A { closure c() : compiled; } }",
         "1:21: a closure follows the function it belongs to"},
        {"package { public private var x:int; }", "1:18: more than one access modifier"},
        {"package { static class A {} }", "1:11: 'static' cannot be given to a class"},
        {"package { final interface I {} }", "1:11: an interface is neither final nor dynamic"},
        {"package { var x:int = -\"a\"; }", "1:24: expected a number after '-' but found a string"},
        {"script; script;", "1:9: a file forms one script: 'script' given twice"},
        {"package { function f() : bytecode { getlocal0", "1:46: expected '}' to close the bytecode body"},
        {"package { function f() : native(\"a\") }", "1:38: expected ';' but found '}'"},
        {"package { class A { function A() : generated(null; } }", "1:50: expected ')' but found ';'"},
        {"package { class A { dynamic var x:int; } }", "1:21: 'dynamic' can only be given to a class"},
        {"package { var x:int = 1; }\npackage {\n  @index(99999999999) class A {}\n}",
         "3:10: an index is too large"},
        {"package { function f():void : compiled uses { thing x; } }",
         "1:47: expected 'name', 'string', 'catch' or 'class' but found 'thing'"},
        {"package { function f():void : compiled uses { string 5; } }",
         "1:54: expected the string as a quoted text but found '5'"},
        {"package { function f():void : compiled uses { name x } }", "1:54: expected ';' after the name"},
        {"package { function f():void : generated gotoAndPlay(0); }", "1:54: a frame number counts from 1"},
        {"package { function f():void : generated gotoAndPlay(-2); }",
         "1:53: expected a small decimal integer but found '-'"},
        {"package { function f():void : generated gotoAndStop(\"\"); }", "1:55: a frame label is not empty"},
        {"package { function f():void : generated gotoAndPlay(random(0, 2)); }",
         "1:61: expected a positive integer"},
        {"package { function f():void : generated gotoAndPlay(random(8)); }",
         "1:61: expected ',' but found ')'"},
        {"package { function f():void : generated gotoAndPlay; }", "1:52: expected '(' but found ';'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            parseDeclarations(c.source, "bad.decl");
            // Reached when the parser accepts the source. Without this line such a row would pass,
            // as the comparisons stand in the catch block.
            ADD_FAILURE() << "no fault found";
        } catch (const DeclError& e) {
            // located() leaves the file name out, which keeps the table short; the next line
            // checks the name through the position.
            EXPECT_EQ(e.located(), c.fault);
            EXPECT_EQ(e.pos().file, "bad.decl");
        }
    }
}

// Uses a source of several lines and a path with a directory, to show that the column starts again
// on each line and that the path is printed as it was given.
TEST(DeclParser, FullMessageNamesFileLineAndColumn) {
    try {
        parseDeclarations("package {\n    var x:int = ;\n}", "dir/Blocks.decl");
        FAIL() << "no fault found";
    } catch (const DeclError& e) {
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        // The semicolon follows four spaces and the twelve characters of "var x:int = ", which
        // puts it in column 17.
        EXPECT_STREQ(e.what(), "dir/Blocks.decl:2:17: expected a value but found ';'");
    }
}

}  // namespace
}  // namespace abcgen::decl
