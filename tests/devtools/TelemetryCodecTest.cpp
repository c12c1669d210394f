// The telemetry stream's bytes, value kind by value kind, against hand-written
// expectations; and the decoder on short, malformed, deep and cyclic input.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devtools/telemetry/TelemetryStreams.h"

namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

struct Stream {
    TelemetryRefContext context;
    TelemetryMemoryWriter writer{&context};
    Bytes take() {
        Bytes bytes = writer.bytes();
        writer.reset();
        return bytes;
    }
};

TEST(TelemetryWriterTest, IntegersTakeU29OnlyWithinTheirRange) {
    struct Case {
        const char* what;
        std::function<void(TelemetryWriter&)> write;
        Bytes expected;
    };
    const Case cases[] = {
        {"int 268435455", [](TelemetryWriter& w) { w.writeInt(268435455); }, {0x04, 0xBF, 0xFF, 0xFF, 0xFF}},
        {"int 268435456",
         [](TelemetryWriter& w) { w.writeInt(268435456); },
         {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
        {"int -1", [](TelemetryWriter& w) { w.writeInt(-1); }, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int -268435456",
         [](TelemetryWriter& w) { w.writeInt(-268435456); },
         {0x04, 0xC0, 0x80, 0x80, 0x00}},
        {"int 127", [](TelemetryWriter& w) { w.writeInt(127); }, {0x04, 0x7F}},
        {"int 128", [](TelemetryWriter& w) { w.writeInt(128); }, {0x04, 0x81, 0x00}},
        {"int 16384", [](TelemetryWriter& w) { w.writeInt(16384); }, {0x04, 0x81, 0x80, 0x00}},
        {"uint 268435456",
         [](TelemetryWriter& w) { w.writeUint(268435456u); },
         {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
        {"uint64 2^28 - 1",
         [](TelemetryWriter& w) { w.writeUint64(268435455u); },
         {0x04, 0xBF, 0xFF, 0xFF, 0xFF}},
        {"int64 -2^28 - 1",
         [](TelemetryWriter& w) { w.writeInt64(-268435457LL); },
         {0x05, 0xC1, 0xB0, 0x00, 0x00, 0x01, 0, 0, 0}},
        {"double 1.5", [](TelemetryWriter& w) { w.writeDouble(1.5); }, {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {"true", [](TelemetryWriter& w) { w.writeBool(true); }, {0x03}},
        {"false", [](TelemetryWriter& w) { w.writeBool(false); }, {0x02}},
    };
    for (const Case& c : cases) {
        Stream stream;
        c.write(stream.writer);
        EXPECT_EQ(stream.take(), c.expected) << c.what;
    }
}

TEST(TelemetryWriterTest, StringsAreWrittenOnceThenByReference) {
    Stream stream;
    stream.writer.writeString("abc");
    EXPECT_EQ(stream.take(), (Bytes{0x06, 0x07, 'a', 'b', 'c'}));
    stream.writer.writeString("abc");
    EXPECT_EQ(stream.take(), (Bytes{0x06, 0x00}));
    stream.writer.writeString("");
    EXPECT_EQ(stream.take(), (Bytes{0x06, 0x01}));
    stream.writer.writeString(static_cast<const char*>(nullptr));
    EXPECT_EQ(stream.take(), (Bytes{0x01}));
    TelemetryValue::undefined().write(stream.writer);
    EXPECT_EQ(stream.take(), (Bytes{0x01})) << "undefined goes out as null";
}

TEST(TelemetryWriterTest, ComplexKindsHaveTheirBodies) {
    Stream stream;
    TelemetryDate date(0.5);
    stream.writer.writeDate(&date);
    EXPECT_EQ(stream.take(), (Bytes{0x08, 0x01, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}));

    TelemetryXml xml("<a/>", true);
    stream.writer.writeXml(&xml);
    EXPECT_EQ(stream.take(), (Bytes{0x07, 0x09, '<', 'a', '/', '>'}));

    const uint8_t raw[] = {1, 2, 3};
    TelemetryByteArray external(raw, 3);
    stream.writer.writeByteArray(&external);
    EXPECT_EQ(stream.take(), (Bytes{0x0C, 0x07, 1, 2, 3}));

    TelemetryVectorInt ints(2, true);
    ints.set(0, -2);
    ints.set(1, 258);
    ints.set(2, 99);  // beyond the length: dropped
    EXPECT_EQ(ints.get(5), 0);
    stream.writer.writeVectorInt(&ints);
    EXPECT_EQ(stream.take(), (Bytes{0x0D, 0x05, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x02}));

    TelemetryVectorDouble doubles(1, false);
    doubles.set(0, 2.0);
    stream.writer.writeVectorDouble(&doubles);
    EXPECT_EQ(stream.take(), (Bytes{0x0F, 0x03, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0}));

    TelemetryVectorObject objects(1, false);
    objects.elements[0] = TelemetryValue::integer(1);
    stream.writer.writeVectorObject(&objects);
    EXPECT_EQ(stream.take(), (Bytes{0x10, 0x03, 0x00, 0x03, '*', 0x04, 0x01}));

    TelemetryDictionary dictionary;
    dictionary.set(TelemetryValue::integer(5), TelemetryValue::boolean(true));
    stream.writer.writeDictionary(&dictionary);
    EXPECT_EQ(stream.take(), (Bytes{0x11, 0x03, 0x00, 0x04, 0x05, 0x03}));
}

TEST(TelemetryWriterTest, ArrayWritesNamedEntriesThenDenseValues) {
    Stream stream;
    TelemetryArray array;
    array.named.emplace_back("a", TelemetryValue::integer(1));
    array.named.emplace_back("b", TelemetryValue::boolean(false));
    for (int i = 0; i < 3; ++i) array.dense.push_back(TelemetryValue::integer(i));
    stream.writer.writeArray(&array);
    EXPECT_EQ(stream.take(), (Bytes{0x09, 0x07, 0x03, 'a', 0x04, 0x01, 0x03, 'b', 0x02, 0x01, 0x04, 0x00,
                                    0x04, 0x01, 0x04, 0x02}));
}

TEST(TelemetryWriterTest, ObjectReferencesHoldWithinOneTopLevelValueOnly) {
    Stream stream;
    auto* inner = new TelemetryArray;
    TelemetryValue held = TelemetryValue::object(TelemetryValueType::Array, inner);
    TelemetryArray outer;
    outer.dense.push_back(held);
    outer.dense.push_back(held);
    stream.writer.writeArray(&outer);
    // outer is object 0, inner object 1 and then a reference to 1.
    EXPECT_EQ(stream.take(), (Bytes{0x09, 0x05, 0x01, 0x09, 0x01, 0x01, 0x09, 0x02}));
    // A buffered output clears its object table after each top-level value.
    struct Collect : TelemetryByteSink {
        Bytes bytes;
        void sendBytes(const uint8_t* b, size_t n) override { bytes.insert(bytes.end(), b, b + n); }
    } sink;
    TelemetryRefContext context;
    TelemetryBufferedOutput output(&context, &sink, 1024);
    output.writeArray(inner);
    output.writeArray(inner);
    EXPECT_EQ(Bytes(output.data(), output.data() + output.pending()),
              (Bytes{0x09, 0x01, 0x01, 0x09, 0x01, 0x01}));
}

TEST(TelemetryReaderTest, RoundTripsEveryKind) {
    Stream stream;
    auto* array = new TelemetryArray;
    array->named.emplace_back("k", TelemetryValue::string("v"));
    array->dense.push_back(TelemetryValue::number(-0.25));
    array->dense.push_back(TelemetryValue::object(TelemetryValueType::Date, new TelemetryDate(7)));
    array->dense.push_back(TelemetryValue::object(TelemetryValueType::Xml, new TelemetryXml("x", false)));
    auto* uints = new TelemetryVectorUint(1, false);
    uints->set(0, 0xFFFFFFFFu);
    array->dense.push_back(TelemetryValue::object(TelemetryValueType::VectorUint, uints));
    auto* dictionary = new TelemetryDictionary(true);
    dictionary->set(TelemetryValue::string("5"), TelemetryValue::integer(-5));
    dictionary->set(TelemetryValue::integer(5), TelemetryValue::null());
    array->dense.push_back(TelemetryValue::object(TelemetryValueType::Dictionary, dictionary));
    TelemetryValue original = TelemetryValue::object(TelemetryValueType::Array, array);
    original.write(stream.writer);
    const Bytes bytes = stream.take();

    TelemetryRefContext context;
    TelemetryMemoryReader reader(&context, bytes.data(), bytes.size());
    TelemetryValue decoded;
    ASSERT_TRUE(decoded.read(reader));
    context.readerTable.clearObjects();
    EXPECT_EQ(reader.bytesAvailable(), 0u);
    TelemetryArray* back = decoded.as<TelemetryArray>();
    ASSERT_EQ(back->dense.size(), 5u);
    EXPECT_EQ(back->named[0].first, "k");
    EXPECT_STREQ(back->named[0].second.text(), "v");
    EXPECT_EQ(back->dense[0].asDouble(), -0.25);
    EXPECT_EQ(back->dense[1].as<TelemetryDate>()->time, 7);
    EXPECT_EQ(back->dense[2].as<TelemetryXml>()->text, "x");
    EXPECT_EQ(back->dense[3].as<TelemetryVectorUint>()->get(0), 0xFFFFFFFFu);
    TelemetryDictionary* dict = back->dense[4].as<TelemetryDictionary>();
    EXPECT_TRUE(dict->weakKeys);
    ASSERT_EQ(dict->count(), 2u) << "integer 5 and string \"5\" are different keys";
    EXPECT_EQ(dict->get(TelemetryValue::string("5"))->asInteger(), -5);
    EXPECT_EQ(dict->get(TelemetryValue::integer(5))->type(), TelemetryValueType::Null);

    // Writing the decoded value again gives the same bytes.
    Stream again;
    decoded.write(again.writer);
    EXPECT_EQ(again.take(), bytes);
}

TEST(TelemetryReaderTest, ShortMalformedAndOversizedInputEndCleanly) {
    struct Case {
        const char* what;
        Bytes bytes;
        TelemetryReadError error;
    };
    const Case cases[] = {
        {"no bytes", {}, TelemetryReadError::Truncated},
        {"marker above the last kind", {0x12}, TelemetryReadError::Malformed},
        {"string longer than the data", {0x06, 0x09, 'a'}, TelemetryReadError::Truncated},
        {"string reference never made", {0x06, 0x02}, TelemetryReadError::Malformed},
        {"object reference never made", {0x09, 0x04}, TelemetryReadError::Malformed},
        {"reference to an object of another kind",
         {0x09, 0x05, 0x01, 0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x02},
         TelemetryReadError::Malformed},
        {"traits reference never made", {0x0A, 0x05}, TelemetryReadError::Malformed},
        {"huge dense count", {0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, TelemetryReadError::Truncated},
        {"huge int vector", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, TelemetryReadError::Truncated},
        {"huge object vector", {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}, TelemetryReadError::Truncated},
        {"huge dictionary", {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, TelemetryReadError::Truncated},
        {"huge byte array", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, TelemetryReadError::Truncated},
        {"date without its time", {0x08, 0x01, 0x00}, TelemetryReadError::Truncated},
        {"object members missing", {0x0A, 0x13, 0x03, 'c', 0x03, 'm'}, TelemetryReadError::Truncated},
    };
    for (const Case& c : cases) {
        TelemetryRefContext context;
        TelemetryMemoryReader reader(&context, c.bytes.data(), c.bytes.size());
        TelemetryValue value;
        EXPECT_FALSE(value.read(reader)) << c.what;
        EXPECT_EQ(reader.error(), c.error) << c.what;
        EXPECT_FALSE(value.read(reader)) << c.what << ": a reader that failed stays failed";
    }
}

TEST(TelemetryReaderTest, NestingStopsAtItsLimit) {
    for (uint32_t depth : {TelemetryReader::kMaxNesting, TelemetryReader::kMaxNesting + 1}) {
        Bytes bytes;
        for (uint32_t i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0x09, 0x03, 0x01});
        bytes.push_back(0x01);  // the innermost array's element: null
        TelemetryRefContext context;
        TelemetryMemoryReader reader(&context, bytes.data(), bytes.size());
        TelemetryValue value;
        const bool read = value.read(reader);
        EXPECT_EQ(read, depth <= TelemetryReader::kMaxNesting) << depth;
        value.clear();
        context.readerTable.clearObjects();
    }
}

TEST(TelemetryReaderTest, CyclicDataLivesAndDiesAsOneGroup) {
    // [ [ @0 ], @1 ]: the outer array holds an inner one that refers back to the outer,
    // and then the inner again.
    const Bytes bytes{0x09, 0x05, 0x01, 0x09, 0x03, 0x01, 0x09, 0x00, 0x09, 0x02};
    TelemetryRefContext context;
    TelemetryMemoryReader reader(&context, bytes.data(), bytes.size());
    TelemetryValue value;
    ASSERT_TRUE(value.read(reader));
    context.readerTable.clearObjects();
    TelemetryArray* outer = value.as<TelemetryArray>();
    ASSERT_EQ(outer->dense.size(), 2u);
    TelemetryArray* inner = outer->dense[0].as<TelemetryArray>();
    EXPECT_EQ(inner->dense[0].complex(), outer);
    EXPECT_EQ(outer->dense[1].complex(), inner);
    EXPECT_NE(outer->group(), nullptr);
    EXPECT_EQ(outer->group(), inner->group());
    // A copy keeps the whole cycle alive after the first value lets go (the sanitizers
    // see a use after free or a leak if the count is wrong).
    TelemetryValue innerOnly = outer->dense[0];
    value.clear();
    EXPECT_EQ(innerOnly.as<TelemetryArray>()->dense[0].as<TelemetryArray>()->dense.size(), 2u);
}

TEST(TelemetryReaderTest, ObjectsOfRegisteredClassesAreBuiltAsThatType) {
    static const char* const names[] = {"x"};
    struct Point : TelemetryObject {
        static TelemetryStaticTraits& staticTraits() {
            struct Traits : TelemetryStaticTraits {
                Traits() : TelemetryStaticTraits("pt", names, 1) {}
                TelemetryObject* createInstance() override { return new Point; }
            };
            static Traits traits;
            return traits;
        }
        const TelemetryTraits* traits() const override { return &staticTraits(); }
        void writeSealedMembers(TelemetryWriter& writer) const override { writer.writeInt(x); }
        bool readSealedMember(TelemetryReader& reader, const char* name) override {
            return std::strcmp(name, "x") == 0 && reader.readInt(x);
        }
        int32_t x = 0;
    };
    // {pt x=9, y=1} with the unknown sealed member y skipped.
    const Bytes bytes{0x0A, 0x23, 0x05, 'p', 't', 0x03, 'x', 0x03, 'y', 0x04, 0x09, 0x04, 0x01};
    TelemetryRefContext context;
    context.classRegistry.add(&Point::staticTraits());
    TelemetryMemoryReader reader(&context, bytes.data(), bytes.size());
    TelemetryValue value;
    ASSERT_TRUE(value.read(reader));
    context.readerTable.clearObjects();
    EXPECT_EQ(static_cast<Point*>(value.as<TelemetryObject>())->x, 9);
    EXPECT_EQ(reader.bytesAvailable(), 0u);
}

}  // namespace
