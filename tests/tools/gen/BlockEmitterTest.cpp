// Names written in a bytecode body, emitted and read back with the
// independent reader.

#include <gtest/gtest.h>

#include <map>

#include "tests/tools/MiniAbcReader.h"
#include "tests/tools/gen/GenTestSupport.h"
#include "tools/gen/BlockEmitter.h"
#include "tools/gen/ConstantsHeaderWriter.h"

namespace abcgen::decl::test {
namespace {

TEST(BlockEmitter, BodyOperandsNameTheBlocksEntries) {
    auto block = resolveSource(R"(package a {
        namespace my_ns = "a:my";
        class C {
            private var secret:int;
            function run(x:*):void : bytecode {
                getlocal0; getproperty private::secret; pop
                getlocal0; getproperty protected::p; pop
                getlocal0; getproperty my_ns::hidden; pop
                getlocal0; getproperty {public, a, my_ns}::f; pop
                getlocal0; getlocal1; getproperty {public}::[rt]; pop
                getlocal0; getlocal1; getproperty [rt]::x; pop
                getlocal0; getlocal1; getlocal1; getproperty [rt]::[rt]; pop
                getlocal0; getproperty @attr; pop
                getlex a.C; pop
                getlocal1; coerce __AS3__.vec.Vector.<a.C>; pop
                newfunction helper; pop
                pushnamespace my_ns; pop
                returnvoid
            }
            closure helper():void : compiled;
        }
    })");
    EmittedBlock emitted = emitBlock(*block);
    abcread::Block abc = abcread::readBlock(emitted.bytes);
    const TypeInfo* c = findClass(*block, "C");
    const BlockMethod* run = c->methods.at(0);
    const abcread::Body* body = nullptr;
    // The body is found by the number of its method, so the test does not depend on the order of
    // the bodies.
    for (const abcread::Body& b : abc.bodies)
        if (b.method == static_cast<uint32_t>(run->index)) body = &b;
    ASSERT_NE(body, nullptr);

    // Opcodes with one operand, all below 128 in this small block.
    const std::map<uint8_t, bool> withOperand = {
        {0x66, true}, {0x60, true}, {0x80, true}, {0x40, true}, {0x31, true}};
    std::vector<uint32_t> operands;
    // The operand after a listed opcode is stepped over, so that an operand byte equal to an
    // opcode is not taken for one. The other instructions of run are single bytes. A value below
    // 0x80 fits in one byte of the variable-length encoding, which the assertion checks.
    for (size_t i = 0; i < body->code.size(); ++i) {
        if (withOperand.count(body->code[i])) {
            ASSERT_LT(body->code[i + 1], 0x80);
            operands.push_back(body->code[++i]);
        }
    }
    // The operands stand in the order of the body, from private::secret at 0 to my_ns at 11, and
    // the positions below follow it.
    ASSERT_EQ(operands.size(), 12u);
    auto mn = [&](size_t i) -> const abcread::Multiname& { return abc.multinames.at(operands[i]); };
    auto text = [&](size_t i) { return abcread::qualifiedName(abc, operands[i]); };

    // The private name shares the one private namespace of the class with its slot.
    const abcread::Instance& instance = abc.instances.at(static_cast<size_t>(c->classIndex));
    // Namespace numbers are compared and not their texts, because two private namespaces with the
    // same text are still different to the VM.
    uint32_t slotNamespace = abc.multinames.at(instance.traits.at(0).name).ns;
    EXPECT_EQ(mn(0).ns, slotNamespace);
    EXPECT_EQ(abc.namespaces.at(mn(0).ns).kind, 0x05);
    EXPECT_EQ(text(0), "a:C::secret");
    // C declares no p. A protected name is still built, in the protected namespace of the class.
    EXPECT_EQ(mn(1).ns, instance.protectedNs);
    EXPECT_EQ(text(2), "a:my::hidden");
    EXPECT_EQ(abc.namespaces.at(mn(2).ns).kind, 0x08);
    // The set keeps the order in which the body lists its members, and my_ns appears as the string
    // it was declared with.
    EXPECT_EQ(text(3), "{,a,a:my}::f");
    EXPECT_EQ(mn(4).kind, 0x1B);  // MultinameL
    EXPECT_EQ(mn(5).kind, 0x0F);  // RTQName
    EXPECT_EQ(mn(6).kind, 0x11);  // RTQNameL
    EXPECT_EQ(mn(7).kind, 0x0D);  // attribute
    EXPECT_EQ(text(8), "a::C");
    EXPECT_EQ(mn(9).kind, 0x1D);
    EXPECT_EQ(text(9), "__AS3__.vec::Vector.<a::C>");
    // newfunction takes a method number and pushnamespace, below, a namespace number, so neither
    // is looked up among the multinames.
    EXPECT_EQ(operands[10], static_cast<uint32_t>(run->closures.at(0)->index));
    EXPECT_EQ(abc.strings.at(abc.namespaces.at(operands[11]).uri), "a:my");
    // The three values are the receiver, the namespace and the name for [rt]::[rt]. The two locals
    // are this and x.
    EXPECT_EQ(body->maxStack, 3u);
    EXPECT_EQ(body->localCount, 2u);
}

// A compiled method's declared uses end up in the pool (shared with the entries the
// declarations make) and are named in the header, with the rows the VM check reads.
TEST(BlockEmitter, NamesOnlyCppUsesAreInThePoolAndNamedInTheHeader) {
    auto block = resolveSource(R"(package a {
        class Helper {}
        class C {
            function run():void : compiled uses {
                name a::Helper;
                name private::secret;
                name {public}::[rt];
                catch Helper;
                string "join";
                string comma = ",";
            }
        }
    })");
    EmittedBlock emitted = emitBlock(*block);
    abcread::Block abc = abcread::readBlock(emitted.bytes);
    // The list follows the uses clause: three names, then the catch type. Strings have a list of
    // their own.
    ASSERT_EQ(emitted.usedMultinames.size(), 4u);
    const UsedEntry& helper = emitted.usedMultinames[0];
    EXPECT_EQ(abcread::qualifiedName(abc, helper.index), "a::Helper");
    EXPECT_EQ(emitted.usedMultinames[3].index, helper.index) << "a catch type is the class's own name";
    const abcread::Instance& instance = abc.instances.at(size_t(findClass(*block, "Helper")->classIndex));
    EXPECT_EQ(instance.name, helper.index) << "the same entry as the class's";
    EXPECT_EQ(abc.namespaces.at(abc.multinames.at(emitted.usedMultinames[1].index).ns).kind, 0x05);
    EXPECT_EQ(abc.multinames.at(emitted.usedMultinames[2].index).kind, 0x1B);
    ASSERT_EQ(emitted.usedStrings.size(), 2u);
    EXPECT_EQ(abc.strings.at(emitted.usedStrings[0].index), "join");
    EXPECT_EQ(abc.strings.at(emitted.usedStrings[1].index), ",");

    const std::string header = writeConstantsHeader(*block, emitted);
    auto has = [&](const std::string& text) { return header.find(text) != std::string::npos; };
    // The constant must hold the number the pool gave the entry. a::Helper becomes a_Helper, while
    // the comma goes by the name its uses clause gives it.
    EXPECT_TRUE(has("inline constexpr uint32_t a_Helper = " + std::to_string(helper.index) + ";"));
    EXPECT_TRUE(has("inline constexpr uint32_t rt_public = "));
    EXPECT_TRUE(
        has("inline constexpr uint32_t comma = " + std::to_string(emitted.usedStrings[1].index) + ";"));
    EXPECT_TRUE(has("{multinames::a_Helper, \"Helper\", \"a\", -1},"));
    EXPECT_TRUE(has("{strings::comma, \",\"},"));
    EXPECT_TRUE(has("{strings::join, \"join\"},"));
}

TEST(BlockEmitter, RefusesUsesCppCannotName) {
    auto fault = [](const char* uses) -> std::string {
        std::string source =
            std::string("package a { class C { function f():void : compiled uses {\n") + uses + "\n} } }";
        try {
            auto block = resolveSource(source);
            writeConstantsHeader(*block, emitBlock(*block));
        } catch (const DeclError& e) {
            return e.located();
        }
        return "";
    };
    EXPECT_EQ(fault("name [rt]::x;"),
              "2:1: C++ can name this form only with a namespace set: {ns, ...}::[rt]");
    EXPECT_EQ(fault("name a::x y;"), "2:11: unexpected y after the name");
    // Neither string has a letter to build a C++ name from, and the two end up with the same one.
    // Giving one a name, as the message says, tells them apart.
    EXPECT_EQ(fault("string \",\";\nstring \";\";"),
              "2:1: the string , shares its C++ name in strings:: with another entry; give it a name "
              "(string N = \"...\")");
    // delete is a C++ keyword, so no constant can be called that.
    EXPECT_EQ(fault("string delete = \"x\";"),
              "2:1: delete cannot name a string of strings::: it is taken or "
              "no plain C++ name");
    EXPECT_EQ(fault("string f = \"x\";"),
              "2:1: f cannot name a string of strings::: it is taken or no plain C++ "
              "name");
    // The second string is the one at fault, since the first has taken the name already.
    EXPECT_EQ(fault("string comma = \",\";\nstring comma = \";\";"), "3:1: comma names two strings");
}

TEST(BlockEmitter, RefusesNamesItCannotResolve) {
    auto fault = [](const char* code) -> std::string {
        std::string source =
            std::string("package a { class C { function f():void : bytecode {\n") + code + "\n} } }";
        try {
            emitBlock(*resolveSource(source));
        } catch (const DeclError& e) {
            return e.located();
        }
        return "";
    };
    // A dotted name must be a declared type. A name written with :: need not be declared, which is
    // why the message offers that form.
    EXPECT_EQ(fault("getlex a.Missing\npop\nreturnvoid"),
              "2:8: type a.Missing could not be found (write package::name for other names)");
    EXPECT_EQ(fault("newfunction nothing\npop\nreturnvoid"), "2:13: nothing is not a closure of this method");
    // newclass takes the index of a class in this block, so a class that has none here cannot be
    // its operand.
    EXPECT_EQ(fault("newclass Nope\npushnull\nreturnvoid"), "2:10: class Nope is not a class of this block");
    // The place is the opening bracket. A single package in front of a runtime name is not a set,
    // unlike the {public}::[rt] form used above.
    EXPECT_EQ(fault("getlocal0\ngetproperty a::[rt]\nreturnvoid"),
              "3:16: a runtime name needs a namespace set or a runtime namespace");
}

}  // namespace
}  // namespace abcgen::decl::test
