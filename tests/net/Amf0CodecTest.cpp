// AMF0 values read from bytes and written back: the bytes that come out are the bytes
// that went in (or the written form of a type that is read into another), and every
// malformed input, including every truncation of a good one, ends in a script error
// without reading past its end.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "net/rtmp/Amf0Codec.h"
#include "player/core/CorePlayer.h"
#include "tests/base/TimeZoneTest.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"

namespace net {
namespace {

using Bytes = std::vector<uint8_t>;
using Quenvar::Atom;
using Quenvar::atomObject;

// Bytes built from pieces: single bytes, big-endian words, doubles and UTF-8 names.
struct Wire {
    // Grows as the calls are chained. The cases copy it out in the same expression, while the
    // temporary Wire still exists.
    Bytes bytes;
    // Returns the object itself, as the other steps do, so that a whole value can be written as
    // one chain.
    Wire& u8(uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    // High byte first: 0xFF88 becomes FF 88. The 32-bit form builds on this one and puts its high
    // half first.
    Wire& u16(uint16_t value) { return u8(uint8_t(value >> 8)).u8(uint8_t(value)); }
    Wire& u32(uint32_t value) { return u16(uint16_t(value >> 16)).u16(uint16_t(value)); }
    // Copies the bit pattern instead of converting the value, so negative zero keeps its sign. For
    // 1.5 the pattern is 0x3FF8000000000000 and the first bytes out are 3F F8.
    Wire& f64(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return u32(uint32_t(bits >> 32)).u32(uint32_t(bits));
    }
    // Writes a 16-bit byte count and the text, without a type marker, so it serves member names
    // and string bodies alike. Text must stay within 65,535 bytes, as a longer count would wrap.
    Wire& name(const std::string& text) {
        u16(uint16_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // An object closes with an empty name followed by the end marker. The marker alone does not
    // close it, which one of the malformed cases relies on.
    Wire& end() { return u16(0).u8(amf0::kObjectEnd); }
    Wire& number(double value) { return u8(amf0::kNumber).f64(value); }
};

// Gives the tests a script world with readers and writers over plain byte vectors. A script error
// escapes from read and write, so tests that expect one go through readFails.
class Amf0CodecTest : public Quenvar::BuiltinWorldTest {
protected:
    // Dates are written with the local zone's offset: the tables run in UTC.
    void SetUp() override {
        // The zone switch is in place before the world is built and is released only after the
        // world is torn down.
        m_zone.emplace();
        useZone("UTC");
        BuiltinWorldTest::SetUp();
    }
    void TearDown() override {
        BuiltinWorldTest::TearDown();
        m_zone.reset();
    }
    static void useZone(const char* zone) { Zunder::TimeZoneSwitch::useZone(zone); }
    // The value read from `bytes`, which must use them all.
    Atom read(const Bytes& bytes) {
        // Checks the final position as well as the value, so a reader that stops early or leaves
        // bytes behind fails the test.
        ByteSpanInput input(toplevel, bytes.data(), bytes.size());
        Amf0Reader reader(toplevel, input);
        const Atom value = reader.readValue();
        EXPECT_EQ(input.position(), bytes.size());
        return value;
    }
    // By default arrays are written in the ECMA form. Only the strict array test passes true.
    Bytes write(Atom value, bool strictArrays = false) {
        ByteVectorOutput output(toplevel);
        Amf0Writer writer(toplevel, output, strictArrays);
        writer.writeValue(value);
        return output.bytes;
    }
    // Read then written again.
    Bytes roundTrip(const Bytes& bytes) {
        // The result leaves through the captured variable, since the attempted function has to
        // return an atom. If reading or writing throws, the error message is reported and the
        // returned bytes are empty.
        Bytes written;
        const Outcome outcome = attempt([&] {
            written = write(read(bytes));
            return Quenvar::kUndefinedAtom;
        });
        EXPECT_FALSE(outcome.threw) << outcome.error.message;
        return written;
    }
    // Calls the script function registerClassAlias, so the alias is registered the way a script
    // would do it.
    void registerAlias(const char* alias, Atom classObject) {
        callFunction(definition("registerClassAlias", "vantor.net"), global()->toAtom(),
                     {text(alias), classObject});
    }
    bool readFails(const Bytes& bytes) {
        // Input and reader are made inside the attempt, so an error from any of the three steps
        // counts as a failed read. Any value returned makes this false.
        return attempt([&] {
                   ByteSpanInput input(toplevel, bytes.data(), bytes.size());
                   Amf0Reader reader(toplevel, input);
                   return reader.readValue();
               })
            .threw;
    }

private:
    // Optional so that the switch begins in SetUp and ends in TearDown, not with the life of the
    // fixture.
    std::optional<Zunder::TimeZoneSwitch> m_zone;
};

// One value on the wire and the bytes expected when it is written back. Since an empty out means
// "unchanged", a case cannot expect no bytes at all.
struct Case {
    const char* what;
    Bytes in;
    Bytes out;  // empty: the same as `in`
};

// Used by both the round trip and the truncation test, so each input must be one complete value
// that is broken by losing its last byte. Reference numbers count objects in the order they begin:
// the outer object is 0, so its first member object, or a date, is 1.
std::vector<Case> cases() {
    // The two sides of the limit of a 16-bit byte count: 65,535 still fits a plain string, while
    // one byte more needs the long form.
    const std::string x65535(65535, 'x'), x65536(65536, 'x');
    return {
        {"number", Wire().number(1.5).bytes, {}},
        {"negative zero", Wire().number(-0.0).bytes, {}},
        {"true", Wire().u8(amf0::kBoolean).u8(1).bytes, {}},
        {"false", Wire().u8(amf0::kBoolean).u8(0).bytes, {}},
        {"any nonzero byte is true", Wire().u8(amf0::kBoolean).u8(7).bytes,
         Wire().u8(amf0::kBoolean).u8(1).bytes},
        {"empty string", Wire().u8(amf0::kString).u16(0).bytes, {}},
        {"UTF-8 string", Wire().u8(amf0::kString).name("h\xC3\xA9").bytes, {}},
        {"string of 65,535 bytes", Wire().u8(amf0::kString).name(x65535).bytes, {}},
        {"string of 65,536 bytes is long",
         [&] {
             // Built by hand because name can write only a 16-bit count.
             Wire wire;
             wire.u8(amf0::kLongString).u32(65536);
             wire.bytes.insert(wire.bytes.end(), x65536.begin(), x65536.end());
             return wire.bytes;
         }(),
         {}},
        {"short long string is written short", Wire().u8(amf0::kLongString).u32(2).u8('h').u8('i').bytes,
         Wire().u8(amf0::kString).name("hi").bytes},
        {"null", Wire().u8(amf0::kNull).bytes, {}},
        {"undefined", Wire().u8(amf0::kUndefined).bytes, {}},
        {"empty object", Wire().u8(amf0::kObject).end().bytes, {}},
        {"object", Wire().u8(amf0::kObject).name("a").number(1).name("b").u8(amf0::kNull).end().bytes, {}},
        {"self reference", Wire().u8(amf0::kObject).name("self").u8(amf0::kReference).u16(0).end().bytes, {}},
        {"shared member",
         Wire()
             .u8(amf0::kObject)
             .name("p")
             .u8(amf0::kObject)
             .end()
             .name("q")
             .u8(amf0::kReference)
             .u16(1)
             .end()
             .bytes,
         {}},
        {"ECMA array",
         Wire().u8(amf0::kEcmaArray).u32(2).name("0").number(5).name("1").number(6).end().bytes,
         {}},
        {"strict array is written as ECMA",
         Wire().u8(amf0::kStrictArray).u32(2).number(5).u8(amf0::kNull).bytes,
         Wire().u8(amf0::kEcmaArray).u32(2).name("0").number(5).name("1").u8(amf0::kNull).end().bytes},
        {"date", Wire().u8(amf0::kDate).f64(1.5e12).u16(0).bytes, {}},
        {"date's zone is ignored", Wire().u8(amf0::kDate).f64(86400000).u16(0xFF88).bytes,
         Wire().u8(amf0::kDate).f64(86400000).u16(0).bytes},
        {"typed object of an unknown alias is read plain",
         Wire().u8(amf0::kTypedObject).name("game.Ball").name("r").number(2).end().bytes,
         Wire().u8(amf0::kObject).name("r").number(2).end().bytes},
        {"ECMA array keeps a length its members do not fill",
         Wire().u8(amf0::kEcmaArray).u32(1000000).name("0").number(5).end().bytes,
         {}},
        {"a date takes a reference index",
         Wire()
             .u8(amf0::kObject)
             .name("d")
             .u8(amf0::kDate)
             .f64(0)
             .u16(0)
             .name("d2")
             .u8(amf0::kReference)
             .u16(1)
             .end()
             .bytes,
         {}},
        {"movie clip is read past as undefined", Wire().u8(amf0::kMovieClip).name("_level0/a").bytes,
         Wire().u8(amf0::kUndefined).bytes},
        {"unsupported is undefined", Wire().u8(amf0::kUnsupported).bytes, Wire().u8(amf0::kUndefined).bytes},
        {"recordset is undefined", Wire().u8(amf0::kRecordset).bytes, Wire().u8(amf0::kUndefined).bytes},
    };
}

TEST_F(Amf0CodecTest, ValuesRoundTripByteExactly) {
    for (const Case& c : cases()) {
        // Picks the input itself when the case gives no separate output.
        const Bytes& expected = c.out.empty() ? c.in : c.out;
        EXPECT_EQ(roundTrip(c.in), expected) << c.what;
    }
}

TEST_F(Amf0CodecTest, StrictArraysHoldOnlyIndexedElements) {
    const Atom pair =
        keep(read(Wire().u8(amf0::kEcmaArray).u32(2).name("0").number(10).name("1").number(20).end().bytes));
    // The strict form has a count and bare values, with neither index names nor an end marker.
    const Bytes strictPair = Wire().u8(amf0::kStrictArray).u32(2).number(10).number(20).bytes;
    EXPECT_EQ(write(pair, true), strictPair);
    EXPECT_EQ(roundTrip(strictPair),
              Wire().u8(amf0::kEcmaArray).u32(2).name("0").number(10).name("1").number(20).end().bytes);

    // A function element is undefined in the strict form and skipped in the ECMA form.
    atomObject(pair)->setUintProperty(1, definition("isNaN"));
    // The count stays 2, because dropping the function would shift the elements behind it to wrong
    // indexes.
    EXPECT_EQ(write(pair, true), Wire().u8(amf0::kStrictArray).u32(2).number(10).u8(amf0::kUndefined).bytes);

    // A sparse array keeps the form that writes only its members.
    const Atom sparse =
        keep(read(Wire().u8(amf0::kEcmaArray).u32(0xFFFFFFFF).name("1").number(10).end().bytes));
    // The strict form would need 4,294,967,295 entries to carry this single member.
    EXPECT_EQ(write(sparse, true),
              Wire().u8(amf0::kEcmaArray).u32(0xFFFFFFFF).name("1").number(10).end().bytes);

    const Atom named =
        keep(read(Wire().u8(amf0::kEcmaArray).u32(1).name("0").number(10).name("x").number(1).end().bytes));
    // The member x has no index and would be lost in the strict form, so the ECMA form is kept
    // even though the caller asked for strict arrays.
    EXPECT_EQ(write(named, true),
              Wire().u8(amf0::kEcmaArray).u32(1).name("0").number(10).name("x").number(1).end().bytes);
}

TEST_F(Amf0CodecTest, DatesCarryTheLocalZoneOffsetAtTheirTime) {
    useZone("UTC-2");  // two hours east of UTC
    // 0xFF88 is -120 as a signed 16-bit number: the offset is in minutes and negative to the east.
    const Bytes date = Wire().u8(amf0::kDate).f64(86400000).u16(0xFF88).bytes;
    // The zone read in is 0 and the one written is the local one, while the time itself does not
    // change.
    EXPECT_EQ(roundTrip(Wire().u8(amf0::kDate).f64(86400000).u16(0).bytes), date);
    // Fractions of a millisecond are cut towards zero, so -1.5 gives -1 and not -2. A time of 9e15
    // lies beyond the largest script date of 8.64e15 and becomes NaN.
    const std::vector<std::pair<double, double>> times = {{1.5, 1}, {-1.5, -1}, {9e15, NAN}};
    for (const auto& [in, out] : times) {
        const Atom value = keep(read(Wire().u8(amf0::kDate).f64(in).u16(0).bytes));
        const double time = core->toNumber(call(value, "getTime"));
        // NaN is not equal to itself, so this case needs its own check.
        if (std::isnan(out))
            EXPECT_TRUE(std::isnan(time)) << in;
        else
            EXPECT_EQ(time, out) << in;
    }
}

TEST_F(Amf0CodecTest, TypedObjectsFollowTheRegisteredAlias) {
    const Atom dictionaries = definition("Dictionary", "vantor.utils");
    // Must come before the read, since the reader looks the alias up when it meets the typed
    // object.
    registerAlias("game.Ball", dictionaries);
    const Bytes ball = Wire().u8(amf0::kTypedObject).name("game.Ball").name("r").number(2).end().bytes;
    const Atom value = keep(read(ball));
    // Tests the type of the object made, as a plain object with the same member would pass the
    // next check too.
    EXPECT_TRUE(core->istype(value, atomObject(dictionaries)->asClassClosure()->ivtable()->traits()));
    EXPECT_EQ(core->toNumber(get(value, "r")), 2);
    // The alias comes back on writing. In the shared cases the same bytes, read without a
    // registration, are written as a plain object.
    EXPECT_EQ(roundTrip(ball), ball);
}

// The legacy runtime's coder over the same format: a movie clip's path is kept as its
// text, and the markers without a body are undefined.
TEST_F(Amf0CodecTest, LegacyValuesOfTheMarkersWithoutAValueOfTheirOwn) {
    // The legacy runtime works on the collector the test world already has, and is attached to it
    // before any value is read.
    auto runtime = std::make_unique<coreplayer::CorePlayer>(gc);
    runtime->attachCollector(gc);
    // The movie clip is where the two coders part: here its path is written as a string, while the
    // other reader gives undefined.
    const std::vector<std::pair<Bytes, Bytes>> cases = {
        {Wire().u8(amf0::kMovieClip).name("_x").bytes, Wire().u8(amf0::kString).name("_x").bytes},
        {Wire().u8(amf0::kUnsupported).bytes, Wire().u8(amf0::kUndefined).bytes},
        {Wire().u8(amf0::kRecordset).bytes, Wire().u8(amf0::kUndefined).bytes},
    };
    for (const auto& [in, out] : cases) {
        ByteSpanInput input(toplevel, in.data(), in.size());
        avm1::LegacyAmf0Reader reader(runtime.get(), toplevel, input);
        // This reader expects the caller to have taken the marker off the input already, and reads
        // only what follows it. The position check then covers marker and body together.
        const avm1::ScriptAtom value = reader.readValueOf(input.readU8());
        EXPECT_EQ(input.position(), in.size());
        ByteVectorOutput output(toplevel);
        avm1::LegacyAmf0Writer writer(runtime.get(), toplevel, output);
        writer.writeValue(value);
        EXPECT_EQ(output.bytes, out);
    }
}

TEST_F(Amf0CodecTest, SelfReferenceIsTheSameObject) {
    const Atom object =
        keep(read(Wire().u8(amf0::kObject).name("self").u8(amf0::kReference).u16(0).end().bytes));
    // Compares the atoms themselves, so a copy with equal content would not pass.
    EXPECT_EQ(get(object, "self"), object);
}

TEST_F(Amf0CodecTest, EveryTruncationOfAGoodValueFails) {
    for (const Case& c : cases()) {
        if (c.in.size() > 64) continue;  // the long strings: their prefixes show nothing new
        // Starts at length 0, so empty input must fail as well, and stops one byte short of the
        // full value.
        for (size_t length = 0; length < c.in.size(); ++length) {
            const Bytes prefix(c.in.begin(), c.in.begin() + std::ptrdiff_t(length));
            EXPECT_TRUE(readFails(prefix)) << c.what << " cut at " << length;
        }
    }
}

TEST_F(Amf0CodecTest, MalformedInputIsRefused) {
    // Each level takes 4 bytes to open and 3 to close, so the value is 700,001 bytes long with the
    // null in the middle.
    Wire deep;
    // Well formed, but nested far past any depth a reader can follow on its stack.
    for (int i = 0; i < 100000; ++i) deep.u8(amf0::kObject).name("a");
    deep.u8(amf0::kNull);
    // Closes every level, which leaves the depth as the only reason to refuse it.
    for (int i = 0; i < 100000; ++i) deep.end();
    // The large counts come with almost no data behind them, so a reader must not trust a count
    // before the bytes are there. In the second case the table holds only the outer object, at
    // index 0, so index 1 is just past it.
    const std::vector<std::pair<const char*, Bytes>> malformed = {
        {"reference with an empty table", Wire().u8(amf0::kReference).u16(0).bytes},
        {"reference past the table",
         Wire().u8(amf0::kObject).name("a").u8(amf0::kReference).u16(1).end().bytes},
        {"strict array count past the bytes",
         Wire().u8(amf0::kStrictArray).u32(0xFFFFFFFF).u8(amf0::kNull).bytes},
        {"long string count past the bytes", Wire().u8(amf0::kLongString).u32(0xFFFFFFFF).u8('x').bytes},
        {"string count past the bytes", Wire().u8(amf0::kString).u16(3).u8('x').bytes},
        {"object end as a value", Wire().u8(amf0::kObjectEnd).bytes},
        {"object end after a name", Wire().u8(amf0::kObject).name("a").u8(amf0::kObjectEnd).bytes},
        {"nesting too deep", deep.bytes},
    };
    // Each input must end in a script error, and the name printed tells which one was accepted.
    for (const auto& [what, bytes] : malformed) EXPECT_TRUE(readFails(bytes)) << what;
}

}  // namespace
}  // namespace net
