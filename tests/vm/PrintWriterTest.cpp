/*
 * Checks the text PrintWriter gives for numbers, characters, strings, atoms, names and null
 * pointers, and where that text goes: to a sink, to a stream or nowhere. The tests of text pass a
 * lambda to `printed`, which runs it on a new buffer and returns the bytes, mostly compared with a
 * table of expected UTF-8. The tests of destinations build their own writer and stream. The last
 * one steps the collector by hand to see that stores into an object already marked are noticed.
 */
#include "vm/core/PrintWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "base/memory/GCRoot.h"
#include "tests/vm/CapturingStream.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/ObjectPrinter.h"
#include "vm/core/Printable.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/StringOutputStream.h"

namespace Quenvar {

class PrintWriterTest : public CoreTest {
protected:
    // What the writing does to a text buffer on the stack.
    std::string printed(const std::function<void(PrintWriter&)>& write) {
        // The result is built with the buffer's length and not up to the first NUL, because one
        // case writes a NUL in the middle of its text.
        StringBuffer buffer(core);
        write(buffer);
        return std::string(buffer.c_str(), buffer.length());
    }
    std::string printedAtom(Atom atom) {
        return printed([&](PrintWriter& out) { out.writeAtom(atom); });
    }
};

TEST_F(PrintWriterTest, AStringNothingCountsIsWrittenWholeWhileTheBufferGrows) {
    // Every allocation reaps: the written string, held by no count, lives only as long
    // as the writer keeps it reachable while the buffer grows.
    gc->setGreedy(true);
    gc->setReapAtEveryAllocation(true);
    // Seven-bit text, other 8-bit text and 16-bit text take three paths of the writer.
    std::string sevenBit, latinText, latinUtf8, wideUtf8;
    std::u16string wideText;
    for (int i = 0; i < 150; ++i) {
        sevenBit += "ab";
        latinText += "a\xE9";
        latinUtf8 += "a\xC3\xA9";
        wideText += u"a\u20AC";
        wideUtf8 += "a\xE2\x82\xAC";
    }
    // The string is made inside the lambda and passed straight on, so no variable of the test
    // refers to it while it is written.
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writeString(latin1(sevenBit)); }), sevenBit);
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writeString(latin1(latinText)); }), latinUtf8);
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writeString(wide(wideText)); }), wideUtf8);
}

TEST_F(PrintWriterTest, AWriterWithNeitherStreamNorSinkWritesNothing) {
    // The writer is not given a core either, so the calls below, numbers and atoms among them,
    // have to get by without one and still return the writer for the next call.
    PrintWriter writer;
    writer.writeCString("text").writeBytes("abc", 3).writeChar('x').writeUnicodeChar(0x20AC);
    writer.writeInt(-5).writeUint64(7).writeHex(255).writeHexByte(10).writeHex64(1).writeDouble(0.5);
    writer.writeString(latin1("abc")).writeString(nullptr).writeAtom(stringToAtom(latin1("s")));
    writer.writeAtom(kUndefinedAtom).writeAtom(core->doubleToAtom(2.5)).format("%1 %2", latin1("a"));
    EXPECT_EQ(writer.stream(), nullptr);
    EXPECT_EQ(writer.sink(), nullptr);
}

TEST_F(PrintWriterTest, IntegersInDecimalAndHexadecimal) {
    struct Case {
        // A function and not a value, so that one table can cover writers with different names and
        // argument types.
        std::function<void(PrintWriter&)> write;
        const char* text;
    };
    // The smallest signed values have no positive counterpart in their type, so plain negation
    // before printing would overflow. writeHex gives lower-case digits without padding; the
    // nibble, byte, word and 64-bit writers give upper-case digits at fixed widths of 1, 2, 4 and
    // 16, so 0xBE as a word is 00BE.
    const Case cases[] = {
        {[](PrintWriter& out) { out.writeInt(0); }, "0"},
        {[](PrintWriter& out) { out.writeInt(1); }, "1"},
        {[](PrintWriter& out) { out.writeInt(-5); }, "-5"},
        {[](PrintWriter& out) { out.writeInt(INT32_MIN); }, "-2147483648"},
        {[](PrintWriter& out) { out.writeUint(UINT32_MAX); }, "4294967295"},
        {[](PrintWriter& out) { out.writeInt64(INT64_MIN); }, "-9223372036854775808"},
        {[](PrintWriter& out) { out.writeUint64(UINT64_MAX); }, "18446744073709551615"},
        {[](PrintWriter& out) { out.writeHex(0); }, "0"},
        {[](PrintWriter& out) { out.writeHex(0xBEEF); }, "beef"},
        {[](PrintWriter& out) { out.writeHex(UINT64_MAX); }, "ffffffffffffffff"},
        {[](PrintWriter& out) { out.writeHexNibble(9).writeHexNibble(10).writeHexNibble(15); }, "9AF"},
        {[](PrintWriter& out) { out.writeHexByte(10); }, "0A"},
        {[](PrintWriter& out) { out.writeHexByte(0xFF); }, "FF"},
        {[](PrintWriter& out) { out.writeHexWord(0xBE); }, "00BE"},
        {[](PrintWriter& out) { out.writeHex64(0x1234ABCD); }, "000000001234ABCD"},
        {[](PrintWriter& out) { out.writeHex64(UINT64_MAX); }, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(c.write), c.text);
}

TEST_F(PrintWriterTest, DoublesPrintAsTheVMsNumberText) {
    struct Case {
        double value;
        const char* text;
    };
    // These values sit where the script number format changes: negative zero loses its sign, 1e21
    // is the first power of ten written with an exponent, and numbers below 1e-6 get one too.
    for (auto [value, text] : {Case{0.1, "0.1"}, Case{-0.0, "0"}, Case{1e21, "1e+21"}, Case{1.5e-7, "1.5e-7"},
                               Case{123456789012.5, "123456789012.5"}, Case{1.0 / 3, "0.3333333333333333"},
                               Case{std::nan(""), "NaN"}, Case{-INFINITY, "-Infinity"}}) {
        EXPECT_EQ(printed([&](PrintWriter& out) { out.writeDouble(value); }), text) << value;
        // The second check ties the writer to the core's own conversion, so the two cannot drift
        // apart. Number text is plain ASCII, which makes the cast to char lossless.
        const String* converted = core->doubleToString(value);
        std::string expected;
        for (int32_t i = 0; i < converted->length(); ++i) expected += char(converted->charAt(i));
        EXPECT_EQ(printed([&](PrintWriter& out) { out.writeDouble(value); }), expected) << value;
    }
}

TEST_F(PrintWriterTest, CharactersFrom128UpAreWrittenAsUtf8) {
    struct Case {
        std::function<void(PrintWriter&)> write;
        // A std::string and not a const char*, since the last expected text contains a NUL and
        // would otherwise end there.
        std::string text;
    };
    // A zero character is dropped by writeChar and writeUnicodeChar, while writeBytes copies it
    // like any other byte. In the 16-bit case the emoji takes two units, D83D and DE00, which with
    // the letter makes the count 3.
    const Case cases[] = {
        {[](PrintWriter& out) { out.writeChar('a').writeChar(0).writeChar('b'); }, "ab"},
        {[](PrintWriter& out) { out.writeUnicodeChar('A').writeUnicodeChar(0); }, "A"},
        {[](PrintWriter& out) { out.writeUnicodeChar(0xE9); }, "\xC3\xA9"},
        {[](PrintWriter& out) { out.writeUnicodeChar(0x20AC); }, "\xE2\x82\xAC"},
        {[](PrintWriter& out) { out.writeUnicodeChar(0x10FFFF); }, "\xF4\x8F\xBF\xBF"},
        // Unit by unit: each half of a pair on its own.
        {[](PrintWriter& out) { out.writeChars16(u"a\U0001F600", 3); }, "a\xED\xA0\xBD\xED\xB8\x80"},
        {[](PrintWriter& out) { out.writeBytes("a\0b", 3); }, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(c.write), c.text);
}

TEST_F(PrintWriterTest, StringsOfBothWidthsAndTheNullString) {
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writeString(latin1("caf\xE9")); }), "caf\xC3\xA9");
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writeString(wide(u"\u20AC 1")); }), "\xE2\x82\xAC 1");
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writeString(core->emptyString); }), "");
    // A null string pointer prints with parentheses, unlike the null string atom, which prints as
    // a bare null.
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writeString(nullptr); }), "(null)");
}

// Stands for the object model: prints an object as the number it points at.
class NumberedObjectPrinter : public ObjectPrinter {
public:
    // The object is really an int that the test passes off as an object, so nothing but its number
    // may be read through the pointer.
    void printObject(PrintWriter& writer, ScriptObject* object) override {
        writer.writeCString("[object ").writeInt(*reinterpret_cast<int*>(object)).writeChar(']');
    }
};

TEST_F(PrintWriterTest, AtomsOfEveryKind) {
    NumberedObjectPrinter printer;
    // The core holds a plain pointer to a printer on the stack, so it has to be cleared before the
    // test returns.
    core->objectPrinter = &printer;
    // Aligned to eight bytes so that the low three bits of the address are free for the atom's
    // tag.
    alignas(8) static int objectId = 7;
    Namespace* ns = core->newNamespaceForURI(latin1("a.b"), Namespace::kPackageInternal);
    struct Case {
        Atom atom;
        const char* text;
    };
    // The null atoms of the different kinds all print alike. A string inside an atom gets quotes,
    // which writeString does not add, and the integer limits are 2^53 - 1 and -2^53, the ends of
    // the range that still prints as an integer atom.
    const Case cases[] = {
        {0, "null"},
        {kNullObjectAtom, "null"},
        {kNullStringAtom, "null"},
        {kNullNamespaceAtom, "null"},
        {kUndefinedAtom, "undefined"},
        {kTrueAtom, "true"},
        {kFalseAtom, "false"},
        {intToAtom(0), "0"},
        {intToAtom(-7), "-7"},
        {integerToAtom(kIntegerAtomMax), "9007199254740991"},
        {integerToAtom(kIntegerAtomMin), "-9007199254740992"},
        {core->doubleToAtom(2.5), "2.5"},
        {core->doubleToAtom(1e300), "1e+300"},
        {core->nanAtom, "NaN"},
        {stringToAtom(latin1("abc")), "\"abc\""},
        {stringToAtom(core->emptyString), "\"\""},
        {objectToAtom(reinterpret_cast<ScriptObject*>(&objectId)), "[object 7]"},
        {namespaceToAtom(ns), "a.b"},
    };
    // The atom is shown in hexadecimal on failure, because its tag bits can be read off there.
    for (const Case& c : cases) EXPECT_EQ(printedAtom(c.atom), c.text) << std::hex << c.atom;
    EXPECT_EQ(printed([](PrintWriter& out) { out.writeObject(nullptr).writeNamespace(nullptr); }),
              "nullnull");
    core->objectPrinter = nullptr;
}

TEST_F(PrintWriterTest, NamespaceSetsListTheirMembers) {
    Namespace* named = core->newNamespaceForURI(latin1("a.b"), Namespace::kPackageInternal);
    NamespaceSet* two = NamespaceSet::create(gc, 2);
    two->setNsAt(0, core->publicNamespace);
    two->setNsAt(1, named);
    NamespaceSet* empty = NamespaceSet::create(gc, 0);
    // The only slot is left unset on purpose: the set still has a length of 1 and lists that
    // member as null.
    NamespaceSet* unfilled = NamespaceSet::create(gc, 1);
    struct Case {
        const NamespaceSet* set;
        const char* text;
    };
    // An empty set prints its braces, whereas a null set pointer prints as null, so the two can be
    // told apart.
    for (auto [set, text] : {Case{two, "{public,a.b}"}, Case{NamespaceSet::createSingle(gc, named), "{a.b}"},
                             Case{empty, "{}"}, Case{unfilled, "{null}"}, Case{nullptr, "null"}})
        EXPECT_EQ(printed([&](PrintWriter& out) { out.writeNamespaceSet(set); }), text);
}

TEST_F(PrintWriterTest, MultinamesPrintInFullForm) {
    Namespace* named = core->newNamespaceForURI(latin1("a.b"), Namespace::kPackageInternal);
    Namespace* u = core->newNamespaceForURI(latin1("u"), Namespace::kPackageInternal);
    NamespaceSet* two = NamespaceSet::create(gc, 2);
    two->setNsAt(0, core->publicNamespace);
    two->setNsAt(1, named);
    const Multiname overSet(two, latin1("f"));
    // The last argument makes this an attribute name, printed with an @ between the qualifier and
    // the name.
    const Multiname attribute(u, latin1("g"), true);
    const Multiname publicName(core->publicNamespace, latin1("h"));
    struct Case {
        const Multiname* name;
        const char* text;
    };
    // The public namespace is listed when it is a member of a set but left out when it is the sole
    // qualifier, so `h` stands alone.
    for (auto [name, text] : {Case{&overSet, "{public,a.b}::f"}, Case{&attribute, "u::@g"},
                              Case{&publicName, "h"}, Case{nullptr, "null"}})
        EXPECT_EQ(printed([&](PrintWriter& out) { out.writeMultiname(name); }), text);
}

// Prints itself as a fixed text.
class Labelled : public Printable {
public:
    // Keeps the pointer and does not copy the text, so the label must outlive the object; a
    // literal does.
    explicit Labelled(const char* label) : m_label(label) {}
    void print(PrintWriter& writer) const override {
        writer.writeCString("<").writeCString(m_label).writeChar('>');
    }

private:
    const char* m_label;
};

TEST_F(PrintWriterTest, PrintableObjectsPrintThemselvesAndNullPrintsNull) {
    const Labelled label("x");
    EXPECT_EQ(printed([&](PrintWriter& out) { out.writePrintable(&label).writePrintable(nullptr); }),
              "<x>null");
}

TEST_F(PrintWriterTest, NullPrintsAsEachKindOfValueSays) {
    // Null traits print as *, the script notation for an untyped value; the other six kinds print
    // null. The spaces keep the seven results apart.
    EXPECT_EQ(printed([](PrintWriter& out) {
                  out.writeTraits(nullptr).writeChar(' ').writeMethod(nullptr).writeChar(' ').writeMultiname(
                      nullptr);
                  out.writeChar(' ').writeNamespace(nullptr).writeChar(' ').writeNamespaceSet(nullptr);
                  out.writeChar(' ').writeObject(nullptr).writeChar(' ').writePrintable(nullptr);
              }),
              "* null null null null null null");
}

TEST_F(PrintWriterTest, FormatReplacesNumberedArguments) {
    String* a = latin1("A");
    String* b = latin1("B");
    String* c = latin1("C");
    struct Case {
        const char* text;
        String* a1;
        String* a2;
        String* a3;
        const char* result;
    };
    // A missing argument gives nothing at all, not the "(null)" of writeString. A percent sign
    // takes the next character with it unless that is a digit from 1 to 3, so %% is no escape: "%4
    // and %x and %% end" keeps only the text between the three marks. At the end of the text it
    // simply vanishes.
    const Case cases[] = {
        {"Argument count mismatch on %1. Expected %2, got %3.", nullptr, nullptr, c,
         "Argument count mismatch on . Expected , got C."},
        {"%3%2%1", a, b, c, "CBA"},
        {"%1%1", a, nullptr, nullptr, "AA"},
        {"100%", a, nullptr, nullptr, "100"},
        {"%4 and %x and %% end", a, b, c, " and  and  end"},
        {"%", nullptr, nullptr, nullptr, ""},
        {"", a, b, c, ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(printed([&](PrintWriter& out) { out.format(k.text, k.a1, k.a2, k.a3); }), k.result)
            << k.text;
}

TEST_F(PrintWriterTest, SettingAStreamSendsTextThereInsteadOfTheSink) {
    std::string captured;
    StringOutputStream sink(gc);
    PrintWriter writer(core, &sink);
    writer.writeCString("to sink ");
    // Setting the stream detaches the sink, which keeps what it already received: "to sink " stays
    // there and everything written later goes to the stream.
    writer.setStream(new (gc) CapturingStream(&captured));
    EXPECT_EQ(writer.sink(), nullptr);
    writer.writeCString("to stream ").writeBytes("bytes", 5).writeInt(42);
    EXPECT_STREQ(sink.c_str(), "to sink ");
    EXPECT_EQ(captured, "to stream bytes42");
}

TEST_F(PrintWriterTest, StringOutputStreamKeepsTheWholeTextNulTerminated) {
    StringOutputStream text(gc);
    EXPECT_STREQ(text.c_str(), "");
    std::string expected;
    // Short pieces mixed with long ones make the buffer grow by different steps. The 286 multiples
    // of 7 below 2000 add 300 characters each, so the text ends up above 94,000 bytes.
    for (int i = 0; i < 2000; ++i) {
        const std::string piece = std::to_string(i) + (i % 7 == 0 ? std::string(300, 'x') : ",");
        text.write(piece.data(), piece.size());
        expected += piece;
    }
    // An empty write must leave both the length and the terminator as they were.
    text.write("");
    text.write("end");
    expected += "end";
    ASSERT_EQ(text.length(), expected.size());
    // Read up to the first NUL, so a terminator left behind between two pieces would cut the text
    // short and show up here.
    EXPECT_EQ(std::string(text.c_str()), expected);
}

// A conservatively scanned collected object holding a writer and a string stream.
class WriterHolder : public Zunder::GCFinalizedObject {
public:
    // Both members lie inside the collected object, so their pointers to a stream or a text buffer
    // are found by scanning the holder.
    explicit WriterHolder(Zunder::GC* gc) : text(gc) {}
    StringOutputStream text;
    PrintWriter writer;
};

TEST_F(PrintWriterTest, StoresIntoAMarkedHolderQueueItAgain) {
    // From here the collector advances only through the calls below, which lets the test stop it
    // in the middle of marking.
    workOnlyWhenAsked();
    std::string captured;
    void* held[1] = {};
    // The root covers the `held` array, so the holder stays reachable through held[0] whatever the
    // stack contains.
    Zunder::GCRoot root(gc, held, sizeof held);
    auto* holder = new (gc) WriterHolder(gc);
    held[0] = holder;
    holder->text.write("start");
    // The wider constant serves as a mask: the mark bit must be set and the other bits of the mask
    // clear.
    auto marked = [&] { return (Zunder::GC::stateOf(holder) & Zunder::kGCFreeItem) == Zunder::kGCMark; };
    // Made first: an allocation may do collection work of its own.
    auto* stream = new (gc) CapturingStream(&captured);
    // Stops while marking is still under way and the holder has already been scanned. A cycle that
    // ends too early just leads into the next one, and the limit keeps a failure from looping for
    // ever.
    for (int slice = 0; slice < 1000 && !(gc->isMarking() && marked()); ++slice) gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    ASSERT_TRUE(marked());
    holder->writer.setStream(stream);
    // The store has put the holder back among the objects to scan. Without that, this cycle would
    // never see the new stream and could free it.
    EXPECT_FALSE(marked());
    // The holder has to be scanned again first, or the second store would find it unmarked and
    // prove nothing.
    for (int slice = 0; slice < 1000 && !(gc->isMarking() && marked()); ++slice) gc->collectionWork();
    ASSERT_TRUE(marked());
    // Growing moves the text to a new buffer, which only the holder refers to.
    holder->text.write(std::string(200, 'x').c_str());
    EXPECT_FALSE(marked());
    // Clears the test's own pointer to the stream from a separate call, so that the holder's
    // writer is what keeps it alive and not a variable on the scanned stack.
    [&]() __attribute__((noinline)) {
        stream = nullptr;
    }
    ();
    // If either store had been missed, the buffer or the stream would be gone after these
    // collections, and the checks below read through both.
    gc->collect(false, true);
    gc->collect(false, true);
    EXPECT_EQ(std::string(holder->text.c_str()), "start" + std::string(200, 'x'));
    holder->writer.writeCString("still here");
    EXPECT_EQ(captured, "still here");
}

}  // namespace Quenvar
