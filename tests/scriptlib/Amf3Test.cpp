// AMF3 as script code reaches it through ByteArray.writeObject and readObject: the
// exact bytes of the format's own examples, round trips with references, traits and
// cycles, a table of corrupt inputs that must each end in a script error, and the
// writer's output read back by an independent reader.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/base/GCTestSupport.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "vm/builtins/amf/Amf3Format.h"
#include "vm/builtins/amf/Amf3Writer.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {
namespace {

using Bytes = std::vector<uint8_t>;

// An AMF3 writer into memory that, once its first `quietBytes` bytes are out, runs a
// full collection before each write: what only weak references hold may be gone
// between any two later writes.
class CollectingWriter final : public Amf3Writer {
public:
    CollectingWriter(Toplevel* toplevel, Zunder::GC* gc, size_t quietBytes)
        : Amf3Writer(toplevel), m_gc(gc), m_quietBytes(quietBytes) {}
    void write(const void* buffer, uint32_t count) override {
        if (bytes.size() >= m_quietBytes) m_gc->collect();
        const auto* begin = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), begin, begin + count);
    }
    Bytes bytes;

private:
    Zunder::GC* m_gc;
    size_t m_quietBytes;
};

class Amf3Test : public BuiltinWorldTest {
protected:
    Atom byteArrayClass() { return definition("ByteArray", "vantor.utils"); }
    Atom newByteArray(const Bytes& content = {}) {
        const Atom array = construct(byteArrayClass());
        ByteArray& bytes = byteArrayOf(array);
        if (!content.empty()) bytes.write(content.data(), uint32_t(content.size()));
        bytes.setPosition(0);
        return array;
    }
    static ByteArray& byteArrayOf(Atom array) {
        return static_cast<ByteArrayObject*>(atomObject(array))->byteArray();
    }
    static Bytes contentOf(Atom array) {
        ByteArray& bytes = byteArrayOf(array);
        const uint8_t* data = bytes.readableArray();
        return data ? Bytes(data, data + bytes.length()) : Bytes();
    }

    Bytes encode(Atom value) {
        const Atom array = newByteArray();
        call(array, "writeObject", {value});
        return contentOf(array);
    }
    Atom decode(const Bytes& bytes) { return call(newByteArray(bytes), "readObject"); }
    Atom roundTrip(Atom value) { return decode(encode(value)); }
    std::string described(Atom value) {
        const Bytes bytes = encode(value);
        miniamf3::Reader reader(bytes);
        std::string text = reader.value();
        EXPECT_TRUE(reader.atEnd()) << text;
        return text;
    }

    Atom newObject() { return construct(definition("Object")); }
    Atom newArray(const std::vector<Atom>& values = {}) {
        const Atom array = construct(definition("Array"));
        for (Atom value : values) callAS3(array, "push", {value});
        return array;
    }
    Atom integer(int32_t value) { return intToAtom(value); }
    Atom newDate(double time) { return construct(definition("Date"), {number(time)}); }
    Atom newDictionary(bool weakKeys) {
        return construct(definition("Dictionary", "vantor.utils"), {weakKeys ? kTrueAtom : kFalseAtom});
    }
    // `depth` arrays, each the one element of the one around it.
    Atom nestedArrays(uint32_t depth) {
        auto* arrays = static_cast<ArrayClass*>(classById(ArrayClass::kClassId));
        Atom inner = arrays->newArray()->toAtom();
        for (uint32_t i = 1; i < depth; ++i) {
            ArrayObject* outer = arrays->newArray(1);
            outer->setUintProperty(0, inner);
            inner = outer->toAtom();
        }
        return keep(inner);
    }
    void registerAlias(const char* alias, Atom classObject) {
        callFunction(definition("registerClassAlias", "vantor.net"), global()->toAtom(),
                     {text(alias), classObject});
    }
    // `count` new objects as the keys of `dictionary`, held by nothing else once this
    // returns.
    __attribute__((noinline)) void fillWithUnheldKeys(Atom dictionary, int count) {
        ScriptObject* objects = atomObject(definition("Object"));
        for (int i = 0; i < count; ++i) {
            Atom argv[1] = {objects->toAtom()};
            atomObject(dictionary)->setAtomProperty(objects->construct(0, argv), integer(i));
        }
    }
    static std::string hex(const Bytes& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (uint8_t b : bytes) {
            if (!out.empty()) out += ' ';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------
// Exact bytes

TEST_F(Amf3Test, ScalarsTakeTheirMarkersAndTheShortestU29) {
    struct Case {
        Atom value;
        const char* bytes;
    };
    const Case cases[] = {
        {kUndefinedAtom, "00"},
        {kNullObjectAtom, "01"},
        {kFalseAtom, "02"},
        {kTrueAtom, "03"},
        {intToAtom(0), "04 00"},
        {intToAtom(127), "04 7F"},
        {intToAtom(128), "04 81 00"},
        {intToAtom(16383), "04 FF 7F"},
        {intToAtom(16384), "04 81 80 00"},
        {intToAtom(2097151), "04 FF FF 7F"},
        {intToAtom(2097152), "04 80 C0 80 00"},
        {intToAtom(268435455), "04 BF FF FF FF"},
        {intToAtom(-1), "04 FF FF FF FF"},
        {intToAtom(-268435456), "04 C0 80 80 00"},
        {intToAtom(268435456), "05 41 B0 00 00 00 00 00 00"},
        {intToAtom(-268435457), "05 C1 B0 00 00 01 00 00 00"},
        {number(0.5), "05 3F E0 00 00 00 00 00 00"},
        {text(""), "06 01"},
        {text("hello"), "06 0B 68 65 6C 6C 6F"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(encode(c.value)), c.bytes) << textOf(c.value);
}

TEST_F(Amf3Test, IntegersComeBackSignExtendedAndDoublesAsIntegersWhenIntegral) {
    EXPECT_EQ(decode({0x04, 0xFF, 0xFF, 0xFF, 0xFF}), intToAtom(-1));
    EXPECT_EQ(decode({0x04, 0xBF, 0xFF, 0xFF, 0xFF}), intToAtom(268435455));
    EXPECT_EQ(decode({0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}), core->doubleToAtom(268435456.0));
    EXPECT_EQ(core->toNumber(decode({0x05, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0})), 0.5);
}

TEST_F(Amf3Test, AStringMetAgainIsAReferenceAndTheEmptyStringNeverIs) {
    const Atom twice = newArray({text("ab"), text("ab"), text(""), text("")});
    EXPECT_EQ(hex(encode(twice)), "09 09 01 06 05 61 62 06 00 06 01 06 01");
}

TEST_F(Amf3Test, AnArrayWritesItsDensePartAfterItsNamedEntries) {
    EXPECT_EQ(hex(encode(newArray({integer(1), integer(2), integer(3)}))), "09 07 01 04 01 04 02 04 03");
    // Element 1 missing: the dense part ends at 1, element 2 goes out by name.
    const Atom sparse = newArray();
    atomObject(sparse)->setUintProperty(0, integer(7));
    atomObject(sparse)->setUintProperty(2, integer(9));
    EXPECT_EQ(described(sparse), "[1; 2=i:9,; i:7,]");
}

TEST_F(Amf3Test, AnAnonymousObjectIsDynamicWithNoSealedNames) {
    const Atom object = newObject();
    set(object, "a", integer(1));
    EXPECT_EQ(hex(encode(object)), "0A 0B 01 03 61 04 01 01");
}

TEST_F(Amf3Test, FunctionsAreUndefinedAsValuesAndLeftOutAsPropertiesAsAreEmptyNames) {
    const Atom function = get(prototypeOf(definition("Object"))->toAtom(), "toString");
    EXPECT_EQ(hex(encode(function)), "00");
    const Atom object = newObject();
    set(object, "f", function);
    set(object, "", integer(1));
    set(object, "k", integer(2));
    EXPECT_EQ(described(object), "{|dyn; k=i:2,}");
    const Atom array = newArray({integer(1), function, integer(3)});
    EXPECT_EQ(described(array), "[1; 2=i:3,; i:1,]") << "the dense part ends before the first function";
}

TEST_F(Amf3Test, ALittleEndianArrayStillGetsBigEndianDoubles) {
    const Atom array = newByteArray();
    set(array, "endian", text("littleEndian"));
    call(array, "writeObject", {number(0.5)});
    EXPECT_EQ(hex(contentOf(array)), "05 3F E0 00 00 00 00 00 00");
}

TEST_F(Amf3Test, DatesByteArraysAndVectorsHaveTheirOwnForms) {
    EXPECT_EQ(described(newDate(1.5e12)), "date:1500000000000");
    const Atom bytes = newByteArray({1, 2, 0xFF});
    byteArrayOf(bytes).setPosition(2);
    EXPECT_EQ(described(bytes), "bytes:0102ff") << "all of the array, whatever its position";

    const Atom ints = construct(classById(12)->toAtom());
    callAS3(ints, "push", {integer(-2)});
    callAS3(ints, "push", {integer(5)});
    EXPECT_EQ(hex(encode(ints)), "0D 05 00 FF FF FF FE 00 00 00 05");
    const Atom doubles = construct(classById(14)->toAtom(), {integer(1), kTrueAtom});
    EXPECT_EQ(described(doubles), "vd![0,]");
    const Atom objects = construct(classById(11)->toAtom());
    callAS3(objects, "push", {text("x")});
    EXPECT_EQ(described(objects), "vo<*>[s:\"x\",]");
}

// ---------------------------------------------------------------------------------
// Round trips

TEST_F(Amf3Test, SharedObjectsAndCyclesComeBackAsTheSameObjects) {
    const Atom shared = newObject();
    set(shared, "name", text("leaf"));
    const Atom root = newObject();
    set(root, "first", shared);
    set(root, "second", shared);
    set(root, "self", root);
    EXPECT_EQ(described(root).find("@0"), described(root).rfind("@0")) << described(root);

    const Atom back = roundTrip(root);
    ASSERT_TRUE(isObjectAtom(back));
    EXPECT_NE(back, root);
    EXPECT_EQ(get(back, "self"), back);
    EXPECT_EQ(get(back, "first"), get(back, "second"));
    EXPECT_EQ(textOf(get(get(back, "first"), "name")), "leaf");
}

TEST_F(Amf3Test, AnArrayThatHoldsItselfComesBackHoldingItself) {
    const Atom array = newArray({integer(1)});
    callAS3(array, "push", {array});
    set(array, "named", array);
    const Atom back = roundTrip(array);
    EXPECT_EQ(atomObject(back)->getUintProperty(1), back);
    EXPECT_EQ(get(back, "named"), back);
    EXPECT_EQ(atomObject(back)->getUintProperty(0), integer(1));
}

// Five bytes make an array whose one element is itself: converting it to text ends in
// Error 1023 at the stack limit.
TEST_F(Amf3Test, AnArrayReadAsItsOwnElementConvertsToStackOverflow) {
    raiseStackOverflowBelowHere(1024 * 1024);
    const Atom cyclic = decode({0x09, 0x03, 0x01, 0x09, 0x00});
    ASSERT_EQ(atomObject(cyclic)->getUintProperty(0), cyclic);
    const Atom toText = definition("String");
    expectStackOverflowFromEach(
        {
            {"String", [&](Atom a) { return callFunction(toText, global()->toAtom(), {a}); }},
            {"AS3 join", [&](Atom a) { return callAS3(a, "join"); }},
        },
        {cyclic});
}

TEST_F(Amf3Test, TheSecondObjectOfAKindUsesATraitsReference) {
    const Atom first = newObject(), second = newObject();
    set(first, "v", integer(1));
    set(second, "v", integer(2));
    const Bytes bytes = encode(newArray({first, second}));
    // ... 0A 0B 01 (inline traits) for the first, 0A 01 (traits reference 0) for the second.
    EXPECT_EQ(hex(bytes), "09 05 01 0A 0B 01 03 76 04 01 01 0A 01 00 04 02 01");
    const Atom back = decode(bytes);
    EXPECT_EQ(get(atomObject(back)->getUintProperty(1), "v"), integer(2));
}

TEST_F(Amf3Test, DatesVectorsByteArraysAndDictionariesRoundTrip) {
    const Atom date = roundTrip(newDate(-1234.75));
    EXPECT_EQ(static_cast<DateObject*>(atomObject(date))->value().time(), -1234.0) << "truncated toward zero";

    const Atom bytes = roundTrip(newByteArray({9, 8, 7}));
    EXPECT_EQ(contentOf(bytes), (Bytes{9, 8, 7}));
    EXPECT_EQ(byteArrayOf(bytes).position(), 0u);

    const Atom uints = construct(classById(13)->toAtom(), {integer(2), kTrueAtom});
    atomObject(uints)->setUintProperty(1, core->doubleToAtom(4294967295.0));
    const Atom uintsBack = roundTrip(uints);
    EXPECT_EQ(core->toNumber(atomObject(uintsBack)->getUintProperty(1)), 4294967295.0);
    EXPECT_EQ(get(uintsBack, "fixed"), kTrueAtom);

    const Atom key = newObject();
    const Atom dictionary = newDictionary(false);
    atomObject(dictionary)->setAtomProperty(key, text("by object"));
    set(dictionary, "name", text("by name"));
    atomObject(dictionary)->setAtomProperty(intToAtom(5), text("by number"));
    const Atom back = roundTrip(newArray({dictionary, key}));
    const Atom dictionaryBack = atomObject(back)->getUintProperty(0);
    const Atom keyBack = atomObject(back)->getUintProperty(1);
    EXPECT_EQ(textOf(atomObject(dictionaryBack)->getAtomProperty(keyBack)), "by object");
    EXPECT_EQ(textOf(get(dictionaryBack, "name")), "by name");
    EXPECT_EQ(textOf(get(dictionaryBack, "5")), "by number") << "an integer key goes out as its text";
}

// A weak-keyed dictionary whose keys nothing else holds, uncollected when the writer
// meets it and collected at every write after its header (marker, count, weak flag):
// the pairs that follow are as many as the count says, so the stream reads back whole.
TEST_F(Amf3Test, AWeakKeyedDictionaryWritesAsManyPairsAsItCounts) {
    if (gc->isGreedy()) gc->setGreedy(false);
    constexpr int kKeys = 8;
    constexpr size_t kHeaderBytes = 3;
    const Atom dictionary = newDictionary(true);
    gc->collect();
    fillWithUnheldKeys(dictionary, kKeys);
    Zunder::clobberStack();
    CollectingWriter writer(toplevel, gc, kHeaderBytes);
    writer.writeValue(dictionary);

    miniamf3::Reader reader(writer.bytes);
    std::string text;
    try {
        text = reader.value();
    } catch (const std::runtime_error& error) {
        FAIL() << "the stream ends early: " << error.what();
    }
    EXPECT_TRUE(reader.atEnd()) << text;
    int pairs = 0;
    for (size_t at = text.find("=>"); at != std::string::npos; at = text.find("=>", at + 2)) ++pairs;
    EXPECT_EQ(pairs, kKeys) << "the keys were live when the writer met the dictionary";
    EXPECT_FALSE(attempt([&] { return decode(writer.bytes); }).threw);
}

TEST_F(Amf3Test, ConsecutiveValuesOfOneArrayDoNotShareReferences) {
    const Atom array = newByteArray();
    const Atom object = newObject();
    call(array, "writeObject", {object});
    call(array, "writeObject", {object});
    EXPECT_EQ(hex(contentOf(array)), "0A 0B 01 01 0A 0B 01 01") << "each call has its own tables";
    byteArrayOf(array).setPosition(0);
    const Atom first = call(array, "readObject");
    const Atom second = call(array, "readObject");
    EXPECT_NE(first, second);
    EXPECT_EQ(get(array, "bytesAvailable"), integer(0));
}

// ---------------------------------------------------------------------------------
// Corrupt input: every row is a script error, and the position stays where the value
// began.

TEST_F(Amf3Test, CorruptInputEndsInTheErrorOfEachFault) {
    struct Case {
        const char* fault;
        Bytes bytes;
        int32_t errorId;
    };
    Bytes deep;
    for (int i = 0; i < 5000; ++i) deep.insert(deep.end(), {0x09, 0x03, 0x01});
    Bytes deepObjects;
    for (int i = 0; i < 5000; ++i) deepObjects.insert(deepObjects.end(), {0x0A, 0x0B, 0x01, 0x03, 0x61});
    const Case cases[] = {
        {"empty input", {}, ErrorId::EndOfFileEncountered},
        {"cut U29", {0x04, 0x81}, ErrorId::EndOfFileEncountered},
        {"cut double", {0x05, 0x3F, 0xE0}, ErrorId::EndOfFileEncountered},
        {"string longer than the input", {0x06, 0x0B, 0x61}, ErrorId::EndOfFileEncountered},
        {"string of 2^28 - 1 bytes", {0x06, 0xFF, 0xFF, 0xFF, 0xFF}, ErrorId::EndOfFileEncountered},
        {"dense count of 2^28 - 1", {0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, ErrorId::EndOfFileEncountered},
        {"array cut in its elements", {0x09, 0x05, 0x01, 0x04, 0x01}, ErrorId::EndOfFileEncountered},
        {"object traits count of 2^24", {0x0A, 0xFF, 0xFF, 0xFF, 0xF3, 0x01}, ErrorId::EndOfFileEncountered},
        {"byte array longer than the input", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, ErrorId::EndOfFileEncountered},
        {"int vector of 2^27 elements", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, ErrorId::EndOfFileEncountered},
        {"double vector cut", {0x0F, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, ErrorId::EndOfFileEncountered},
        {"object vector of 2^27 elements",
         {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x2A},
         ErrorId::EndOfFileEncountered},
        {"dictionary of 2^27 pairs", {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, ErrorId::EndOfFileEncountered},
        {"date without its time", {0x08, 0x01, 0x00}, ErrorId::EndOfFileEncountered},
        {"marker 20", {0x14}, ErrorId::IndexOutOfBounds},
        {"marker 255", {0xFF}, ErrorId::IndexOutOfBounds},
        {"XML document text past the end", {0x07, 0x07, 0x61}, ErrorId::EndOfFileEncountered},
        {"XML reference past the table", {0x0B, 0x02}, ErrorId::IndexOutOfBounds},
        {"string reference past the table",
         {0x09, 0x05, 0x01, 0x06, 0x03, 0x61, 0x06, 0x02},
         ErrorId::IndexOutOfBounds},
        {"object reference past the table", {0x0A, 0x02}, ErrorId::IndexOutOfBounds},
        {"array reference to itself only", {0x09, 0x00}, ErrorId::IndexOutOfBounds},
        {"traits reference past the table", {0x0A, 0x05}, ErrorId::IndexOutOfBounds},
        {"inline vector marker 18", {0x12, 0x01, 0x00}, ErrorId::InvalidParam},
        {"number as a dictionary key", {0x11, 0x03, 0x00, 0x04, 0x01, 0x01}, ErrorId::InvalidParam},
        {"externalizable traits of an unregistered alias",
         {0x0A, 0x07, 0x03, 0x41},
         ErrorId::ReadOfNonExternalizableAlias},
        {"arrays nested 5000 deep", deep, ErrorId::StackOverflow},
        {"objects nested 5000 deep", deepObjects, ErrorId::StackOverflow},
    };
    for (const Case& c : cases) {
        const Atom array = newByteArray(c.bytes);
        const Raised error = raised([&] { call(array, "readObject"); });
        EXPECT_EQ(error.errorId, c.errorId) << c.fault << ": " << error.message;
        EXPECT_EQ(byteArrayOf(array).position(), 0u) << c.fault;
    }
}

TEST_F(Amf3Test, ATypedObjectComesBackAsItsAliasedClass) {
    registerAlias("enc", definition("ObjectEncoding", "vantor.net"));
    const Atom typed = construct(definition("ObjectEncoding", "vantor.net"));
    // Sealed, no public variables: traits U29 03, the alias, nothing after.
    EXPECT_EQ(hex(encode(typed)), "0A 03 07 65 6E 63");
    const Atom back = roundTrip(typed);
    EXPECT_EQ(atomObject(back)->vtable(), atomObject(typed)->vtable());
    EXPECT_NE(back, typed);
}

TEST_F(Amf3Test, AFailedPropertyStoreIsAnErrorAndNotASkippedProperty) {
    registerAlias("bytes", byteArrayClass());
    // A sealed ByteArray has no property "nope" to take the value.
    const Bytes bytes = {0x0A, 0x13, 0x0B, 'b', 'y', 't', 'e', 's', 0x09, 'n', 'o', 'p', 'e', 0x04, 0x01};
    const Raised error = raised([&] { decode(bytes); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass) << error.message;
    // An alias of a class that does not write itself, read as externalizable.
    const Raised external = raised([&] { decode({0x0A, 0x07, 0x0B, 'b', 'y', 't', 'e', 's'}); });
    EXPECT_EQ(external.errorId, ErrorId::ReadOfNonExternalizableAlias);
}

TEST_F(Amf3Test, WritingAGraphDeeperThanTheLimitIsAnError) {
    EXPECT_EQ(raised([&] { encode(nestedArrays(amf3::kMaxNestingDepth + 1)); }).errorId,
              ErrorId::StackOverflow);
    const Atom back = roundTrip(nestedArrays(amf3::kMaxNestingDepth));
    EXPECT_TRUE(atomObject(back)->asArray());
}

TEST_F(Amf3Test, ABelowThreeEncodingHasNoCoderHere) {
    const Atom array = newByteArray();
    set(array, "objectEncoding", integer(0));
    EXPECT_EQ(raised([&] { call(array, "writeObject", {integer(1)}); }).errorId,
              ErrorId::InvalidArgumentValue);
    EXPECT_EQ(raised([&] { set(array, "objectEncoding", integer(1)); }).errorId,
              ErrorId::ParameterNotAccepted);
}

// ---------------------------------------------------------------------------------
// The writer against the independent reader

TEST_F(Amf3Test, AMixedGraphReadsBackInTheIndependentReader) {
    const Atom leaf = newObject();
    set(leaf, "n", number(2.25));
    const Atom list = newArray({leaf, leaf, text("leaf"), text("leaf"), kNullObjectAtom, kTrueAtom});
    set(list, "tag", text("leaf"));
    const Atom root = newObject();
    set(root, "list", list);
    set(root, "when", newDate(0));
    EXPECT_EQ(described(list),
              "[6; tag=s:\"leaf\",; {|dyn; n=d:2.25,}, @1, s:\"leaf\", s:\"leaf\", null, true,]");
    const std::string whole = described(root);
    EXPECT_NE(whole.find("list=[6;"), std::string::npos) << whole;
    EXPECT_NE(whole.find("when=date:0"), std::string::npos) << whole;
}

// ---------------------------------------------------------------------------------
// The ByteArray natives and script halves

TEST_F(Amf3Test, ByteArrayIndexAccessGrowsAndReadsUndefinedPastTheEnd) {
    const Atom array = newByteArray();
    atomObject(array)->setUintProperty(5, integer(300));
    EXPECT_EQ(get(array, "length"), integer(6));
    EXPECT_EQ(atomObject(array)->getUintProperty(5), integer(44));
    EXPECT_EQ(atomObject(array)->getUintProperty(10), kUndefinedAtom);
    EXPECT_EQ(get(array, "5"), integer(44));
}

// Content older than the ordinary test also sees a name as present when reading it gives
// a value, such as a function of the prototype.
TEST_F(Amf3Test, ByteArrayNameTestFollowsTheContentVersion) {
    struct Case {
        int32_t version;
        bool inheritedNameIsPresent;
    };
    for (auto [version, inheritedNameIsPresent] : {Case{1, true}, Case{10, false}}) {
        runAsContentVersion(version);
        const Atom array = newByteArray({1, 2});
        ScriptObject* bytes = atomObject(array);
        EXPECT_EQ(bytes->hasAtomProperty(text("toJSON")), inheritedNameIsPresent) << version;
        EXPECT_FALSE(bytes->hasAtomProperty(text("noSuchName"))) << version;
        EXPECT_TRUE(bytes->hasAtomProperty(text("1"))) << version;
        EXPECT_FALSE(bytes->hasAtomProperty(text("2"))) << version;
    }
}

TEST_F(Amf3Test, ByteArrayScriptHalvesCompressAndNameThemselves) {
    const Atom array = newByteArray({'a', 'a', 'a', 'a', 'a', 'a'});
    call(array, "compress");
    const Bytes packed = contentOf(array);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x78) << "the default is zlib";
    EXPECT_EQ(get(array, "position"), get(array, "length"));
    call(array, "uncompress");
    EXPECT_EQ(contentOf(array), (Bytes{'a', 'a', 'a', 'a', 'a', 'a'}));
    call(array, "deflate");
    EXPECT_NE(contentOf(array)[0], 0x78) << "raw deflate has no header";
    call(array, "inflate");
    EXPECT_EQ(textOf(call(array, "toString")), "aaaaaa");
    EXPECT_EQ(raised([&] { call(array, "compress", {kNullObjectAtom}); }).errorId, ErrorId::NullPointer);
    EXPECT_EQ(raised([&] { call(array, "compress", {text("gzip")}); }).errorId, ErrorId::DecompressionFailed);

    const Atom prototype = prototypeOf(byteArrayClass())->toAtom();
    EXPECT_EQ(textOf(call(prototype, "toJSON", {text("x")})), "ByteArray");
    EXPECT_TRUE(forInNames(prototype).empty());
    const Atom encodings = definition("ObjectEncoding", "vantor.net");
    EXPECT_EQ(get(encodings, "DEFAULT"), get(encodings, "AMF3"));
    EXPECT_EQ(textOf(get(definition("CompressionAlgorithm", "vantor.utils"), "LZMA")), "lzma");
}

TEST_F(Amf3Test, ByteArrayTextKnowsByteOrderMarksAndCharacterSets) {
    EXPECT_EQ(textOf(call(newByteArray({0xFF, 0xFE, 0x41, 0x00}), "toString")), "A");
    EXPECT_EQ(textOf(call(newByteArray({0x41, 0x42}), "toString")), "AB");

    const Atom array = newByteArray();
    call(array, "writeMultiByte", {text("Ab"), text("utf-16")});
    call(array, "writeMultiByte", {text("Ab"), text("ISO-8859-1")});
    EXPECT_EQ(contentOf(array), (Bytes{'A', 0, 'b', 0, 'A', 'b'}));
    set(array, "position", integer(0));
    EXPECT_EQ(textOf(call(array, "readMultiByte", {integer(3), text("unicode")})), "A")
        << "a two-byte set reads an even count";
    EXPECT_EQ(get(array, "position"), integer(2));
    set(array, "position", integer(4));
    EXPECT_EQ(textOf(call(array, "readMultiByte", {integer(2), text("no-such-set")})), "Ab");
    EXPECT_EQ(raised([&] {
                  call(array, "readMultiByte", {integer(1), text("utf-8")});
              }).errorId,
              ErrorId::EndOfFileEncountered);
    EXPECT_EQ(raised([&] {
                  call(array, "readMultiByte", {integer(1), kNullObjectAtom});
              }).errorId,
              ErrorId::NullPointer);
}

TEST_F(Amf3Test, ByteArraySettingsRefuseWhatTheyDoNotKnow) {
    const Atom array = newByteArray();
    EXPECT_EQ(textOf(get(array, "endian")), "bigEndian");
    set(array, "endian", text("littleEndian"));
    call(array, "writeShort", {integer(0x1234)});
    EXPECT_EQ(contentOf(array), (Bytes{0x34, 0x12}));
    EXPECT_EQ(raised([&] { set(array, "endian", text("middle")); }).errorId, ErrorId::ParameterNotAccepted);
    EXPECT_EQ(raised([&] { set(array, "endian", kNullObjectAtom); }).errorId, ErrorId::NullPointer);
    EXPECT_EQ(get(array, "objectEncoding"), integer(3));
    set(array, "position", integer(0));
    EXPECT_EQ(raised([&] { call(array, "readInt"); }).errorId, ErrorId::EndOfFileEncountered);
    EXPECT_EQ(get(array, "position"), integer(0));
}

// ---------------------------------------------------------------------------------
// Values for another worker

// An isolate of no aggregate, for the value conversion alone.
class LoneIsolate final : public Isolate {
public:
    LoneIsolate() : Isolate(1, 0, nullptr) {}

protected:
    void doRun() override {}
};

TEST_F(Amf3Test, ValuesForAnotherWorkerKeepScalarsAndCopyGraphsOnEveryRead) {
    FixedHeapRef<Isolate> isolate(new LoneIsolate);
    auto convert = [&](Atom value) {
        return std::unique_ptr<CrossWorkerValue>(isolate->makeCrossWorkerValue(toplevel, value));
    };
    EXPECT_EQ(convert(kUndefinedAtom), nullptr) << "undefined is no value";
    EXPECT_EQ(convert(kTrueAtom)->toAtom(toplevel), kTrueAtom);
    EXPECT_EQ(convert(integerToAtom(int64_t(1) << 40))->toAtom(toplevel), integerToAtom(int64_t(1) << 40));
    EXPECT_EQ(core->toNumber(convert(number(0.25))->toAtom(toplevel)), 0.25);
    EXPECT_EQ(convert(kNullObjectAtom)->toAtom(toplevel), kNullObjectAtom);

    const Atom object = newObject();
    set(object, "list", newArray({integer(1), text("two")}));
    std::unique_ptr<CrossWorkerValue> serialized = convert(object);
    const Atom first = keep(serialized->toAtom(toplevel));
    const Atom second = keep(serialized->toAtom(toplevel));
    EXPECT_NE(first, object);
    EXPECT_NE(first, second) << "every read makes new objects";
    EXPECT_EQ(textOf(atomObject(get(second, "list"))->getUintProperty(1)), "two");
    set(object, "list", kNullObjectAtom);
    EXPECT_EQ(textOf(atomObject(get(keep(serialized->toAtom(toplevel)), "list"))->getUintProperty(0)), "1")
        << "the value was copied when it was made";
}

TEST_F(Amf3Test, AByteArrayForAnotherWorkerIsItsBufferWhenShareableAndACopyOtherwise) {
    FixedHeapRef<Isolate> isolate(new LoneIsolate);
    const Atom shared = newByteArray({1, 2, 3});
    set(shared, "shareable", kTrueAtom);
    std::unique_ptr<CrossWorkerValue> sharedValue(isolate->makeCrossWorkerValue(toplevel, shared));
    const Atom privateArray = newByteArray({4, 5});
    std::unique_ptr<CrossWorkerValue> privateValue(isolate->makeCrossWorkerValue(toplevel, privateArray));
    EXPECT_EQ(byteArrayOf(shared).buffer()->refCount(), 2) << "the value holds the same buffer";
    atomObject(privateArray)->setUintProperty(0, integer(40));
    EXPECT_EQ(sharedValue->toAtom(toplevel), shared) << "the sending worker remembers its shareable array";
    const Atom firstCopy = keep(privateValue->toAtom(toplevel));
    const Atom secondCopy = keep(privateValue->toAtom(toplevel));
    EXPECT_NE(firstCopy, privateArray);
    EXPECT_NE(firstCopy, secondCopy) << "a private copy is never remembered by its address";
    EXPECT_EQ(contentOf(firstCopy), (Bytes{4, 5})) << "copied when the value was made";
}

TEST_F(Amf3Test, ARefreshOfTheCoreRetellsEveryDomainItsByteArrayMemory) {
    const Atom memory = newByteArray(Bytes(4096, 7));
    auto* bytes = static_cast<ByteArrayObject*>(atomObject(memory));
    DomainEnv* env = DomainEnv::create(core, Domain::create(core, nullptr), nullptr);
    keep(Atom(env));
    ASSERT_TRUE(env->setDomainMemoryObject(bytes));
    env->setDomainMemory(nullptr, 0);
    DomainEnv::refreshDomainMemories(core);
    EXPECT_EQ(env->domainMemoryBase(), bytes->byteArray().readableArray());
    EXPECT_EQ(env->domainMemorySize(), 4096u);
}

// XML goes out as marker 11 and the UTF-8 of its XML text, once per object; both XML
// markers read back as a new XML object on that text.
TEST_F(Amf3Test, XMLGoesOutAsItsTextAndComesBackAsXML) {
    const Atom xmlClass = definition("XML");
    set(xmlClass, "prettyPrinting", kFalseAtom);
    const std::string source = "<a x=\"1\"><b>t\xc3\xa9</b></a>";
    const Atom xml = construct(
        xmlClass,
        {keep(core->newStringUTF8(reinterpret_cast<const uint8_t*>(source.data()), int32_t(source.size()))
                  ->toAtom())});
    Bytes expected = {11, uint8_t((source.size() << 1) | 1)};
    expected.insert(expected.end(), source.begin(), source.end());
    EXPECT_EQ(encode(xml), expected);
    const Atom back = keep(roundTrip(xml));
    ASSERT_TRUE(core->asXML(back));
    EXPECT_NE(back, xml);
    EXPECT_EQ(core->equals(back, xml), kTrueAtom);

    const Atom pair = construct(definition("Array"));
    call(pair, "push", {xml, xml});
    const Bytes twice = encode(pair);
    const Bytes reference = {11, 2};  // the first object of the table
    EXPECT_TRUE(std::search(twice.begin(), twice.end(), reference.begin(), reference.end()) != twice.end());
    const Atom pairBack = keep(roundTrip(pair));
    EXPECT_EQ(atomObject(pairBack)->getUintProperty(0), atomObject(pairBack)->getUintProperty(1));

    for (const uint8_t marker : {uint8_t(7), uint8_t(11)}) {
        const Atom read = keep(decode({marker, 9, '<', 'c', '/', '>'}));
        ASSERT_TRUE(core->asXML(read)) << int(marker);
        EXPECT_EQ(textOf(callAS3(read, "toXMLString")), "<c/>");
    }
    const Raised malformed = raised([&] { decode({11, 7, '<', 'c', '>'}); });
    EXPECT_EQ(malformed.classId, Toplevel::kTypeErrorClass);
}

}  // namespace
}  // namespace Quenvar
