/*
 * Drives ByteArray directly, without scripts: growth, copy-on-write and sharing, domain memory,
 * typed reads and writes, compression, and a damaged capacity field. The fixture adds error
 * classes these paths raise, so raised() can run an operation and hand back the class and id of
 * its error. Many tests then compare content or position with the state before the call, as a
 * refused operation must change nothing. throughPython sets Python's zlib against the array's own
 * streams in both directions. The LZMA round trips are built only when the codec header is found.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/memory/MemorySampler.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/builtins/bytes/ByteArray.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {
namespace {

using Bytes = std::vector<uint8_t>;
using Algorithm = ByteArray::CompressionAlgorithm;

class ByteArrayTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        for (int classId : {Toplevel::kMemoryErrorClass, Toplevel::kEOFErrorClass, Toplevel::kIOErrorClass})
            addErrorClass(classId);
    }
    // Makes an instance type and a class type, ties the two together, gives each a VTable and
    // installs a TestErrorClass that carries classId as the builtin class of that id.
    void addErrorClass(int classId) {
        Traits* errorType = newType("TestError", objectType, kSealed, {}, sizeof(TestError));
        Traits* classType =
            newType("TestError$", nullptr, kSealed, {}, sizeof(TestErrorClass), Traits::kClassRole);
        classType->setInstanceTraits(errorType);
        VTable* classVTable = keep(VTable::create(classType, nullptr, toplevel));
        VTable* instanceVTable = keep(VTable::create(errorType, nullptr, toplevel));
        toplevel->setBuiltinClass(classId, new (gc, 0) TestErrorClass(classVTable, instanceVTable, classId));
    }

    // Byte arrays live on the stack in these tests, where the collector finds the
    // collected parts of their state.
    static void fill(ByteArray& array, const Bytes& content) {
        // Writing starts at the array's position, so fill expects a new array; the rewind lets the
        // test read or overwrite from the start.
        array.write(content.data(), uint32_t(content.size()));
        array.setPosition(0);
    }
    static Bytes contentOf(const ByteArray& array) {
        const uint8_t* bytes = array.readableArray();
        // A copy, so a test can compare it after the storage has moved or gone. An array without
        // storage gives a null pointer and counts as empty.
        return bytes ? Bytes(bytes, bytes + array.length()) : Bytes();
    }
    String* latin1(const std::string& text) {
        return core->newStringLatin1(text.c_str(), int32_t(text.size()));
    }

    // Runs python3 over `input` and gives what it writes; the script reads standard
    // input as bytes and writes bytes.
    static Bytes throughPython(const std::string& script, const Bytes& input) {
        // Other runs of this suite may run at the same time.
        const std::string stem = testing::TempDir() + "byte_array_" + std::to_string(getpid());
        const std::string in = stem + "_in.bin";
        const std::string out = stem + "_out.bin";
        // The temporary stream is closed at the end of this statement, so the input has been
        // written out before python3 opens it.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
        // The script stands between double quotes on the shell's command line, so it must hold
        // none itself. It finds its input in d.
        const std::string command = "python3 -c \"import sys, zlib; d = sys.stdin.buffer.read(); " + script +
                                    "\" < " + in + " > " + out;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Bytes written;
        {
            std::ifstream result(out, std::ios::binary);
            written.assign(std::istreambuf_iterator<char>(result), {});
        }
        std::remove(in.c_str());
        std::remove(out.c_str());
        return written;
    }
};

Bytes sampleText() {
    Bytes text;
    // A 20-byte phrase repeated, with each character raised by one more every 1000 bytes: i = 2000
    // writes 't' + 2, 'v'. It packs well but is not one single pattern.
    for (int i = 0; i < 5000; ++i) text.push_back(uint8_t("the quick brown fox "[i % 20] + (i / 1000)));
    return text;
}

// ---------------------------------------------------------------------------------
// Growth

TEST_F(ByteArrayTest, TheScriptSetterAllocatesExactlyOnAnEmptyArrayAndAWriteGrowsTo4096) {
    ByteArray array(toplevel);
    array.setLengthFromScript(10);
    EXPECT_EQ(array.capacity(), 10u);
    array.setPosition(10);
    // The write needs 11 bytes, and doubling 10 would give only 20, so the 4096 minimum decides.
    array.writeU8(1);
    EXPECT_EQ(array.length(), 11u);
    EXPECT_EQ(array.capacity(), 4096u);
}

TEST_F(ByteArrayTest, InternalGrowthOfAnEmptyArrayTakesAtLeast4096Bytes) {
    ByteArray array(toplevel);
    array.setLength(10);
    EXPECT_EQ(array.capacity(), 4096u);
    array.setLength(5000);
    EXPECT_EQ(array.capacity(), 8192u) << "the capacity doubles";
    array.setLength(20000);
    EXPECT_EQ(array.capacity(), 20000u) << "or takes the minimum when that is more";
}

TEST_F(ByteArrayTest, TheScriptSetterMovesIn24MiBStepsAboveThem) {
    ByteArray array(toplevel);
    // One byte past a step takes two whole steps. Going back to length 1 gives one step back and
    // pulls the position from 500 down to the new length.
    array.setLengthFromScript(ByteArray::kScriptLengthStep + 1);
    EXPECT_EQ(array.capacity(), 2 * ByteArray::kScriptLengthStep);
    array.setPosition(500);
    array.setLengthFromScript(1);
    EXPECT_EQ(array.capacity(), ByteArray::kScriptLengthStep);
    EXPECT_EQ(array.length(), 1u);
    EXPECT_EQ(array.position(), 1u);
}

TEST_F(ByteArrayTest, AWritePast4GiBIsOutOfMemoryAndChangesNothing) {
    ByteArray array(toplevel);
    fill(array, {1, 2, 3});
    // 0xFFFFFFFE + 4 wraps to 2 in 32 bits, which would seem to fit within the three bytes. The
    // position itself may lie past the length without growing the array.
    array.setPosition(0xFFFFFFFE);
    const uint8_t bytes[4] = {};
    Raised error = raised([&] { array.write(bytes, 4); });
    EXPECT_EQ(error.classId, Toplevel::kMemoryErrorClass);
    EXPECT_EQ(error.errorId, ErrorId::OutOfMemory);
    EXPECT_EQ(contentOf(array), (Bytes{1, 2, 3}));
    EXPECT_EQ(array.position(), 0xFFFFFFFEu);
}

TEST_F(ByteArrayTest, CapacitiesOfTheLimitOrMoreAreOutOfMemory) {
    ByteArray array(toplevel);
    fill(array, {7});
    for (uint32_t minimum : {ByteArray::kMaxCapacity, 0xFFFFFFFFu}) {
        Raised error = raised([&] { array.ensureCapacity(minimum); });
        EXPECT_EQ(error.errorId, ErrorId::OutOfMemory) << minimum;
        EXPECT_EQ(contentOf(array), Bytes{7});
    }
    // Needs one byte more than the index, a count that wraps to 0 in 32 bits.
    EXPECT_EQ(raised([&] { array.bytePointerForWrite(0xFFFFFFFF); }).errorId, ErrorId::OutOfMemory);
}

TEST_F(ByteArrayTest, GrowingKeepsTheBytesAndZeroFillsTheRest) {
    ByteArray array(toplevel);
    fill(array, {9, 8, 7});
    array.setLength(6000);
    Bytes expected(6000, 0);
    expected[0] = 9, expected[1] = 8, expected[2] = 7;
    EXPECT_EQ(contentOf(array), expected);
}

TEST_F(ByteArrayTest, ClearReleasesTheStorageButKeepsThePosition) {
    ByteArray array(toplevel);
    fill(array, {1, 2, 3});
    array.setPosition(2);
    array.clear();
    EXPECT_EQ(array.length(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.readableArray(), nullptr);
    EXPECT_EQ(array.position(), 2u);
}

TEST_F(ByteArrayTest, ExternalMemoryFollowsTheStorage) {
    // Compared with the amount before, as the collector may already count other memory. Capacity
    // is what counts, so 100 bytes show as 4096, and after growth only the new block is left:
    // 8192, not 12288.
    const uint64_t before = gc->externalMemory(0);
    {
        ByteArray array(toplevel);
        array.setLength(100);
        EXPECT_EQ(gc->externalMemory(0), before + 4096);
        array.setLength(5000);
        EXPECT_EQ(gc->externalMemory(0), before + 8192);
    }
    EXPECT_EQ(gc->externalMemory(0), before);
}

// ---------------------------------------------------------------------------------
// Copy-on-write and sharing

TEST_F(ByteArrayTest, AStoreIntoACopyOnWriteArrayCopiesItOnceAndLeavesTheOwnersMemory) {
    uint8_t asset[5] = {10, 20, 30, 40, 50};
    ByteArray array(toplevel);
    array.setCopyOnWriteBuffer(newObject(objectType), asset, 5);
    EXPECT_TRUE(array.isCopyOnWrite());
    EXPECT_EQ(array.readableArray(), asset);
    EXPECT_EQ(array.ownedCapacity(), 0u);

    *array.bytePointerForWrite(1) = 99;
    // Asking for a write pointer made the copy, before anything was stored through it.
    EXPECT_FALSE(array.isCopyOnWrite());
    EXPECT_NE(array.readableArray(), asset);
    EXPECT_EQ(contentOf(array), (Bytes{10, 99, 30, 40, 50}));
    EXPECT_EQ(asset[1], 20);

    const uint8_t* copy = array.readableArray();
    *array.bytePointerForWrite(2) = 98;
    EXPECT_EQ(array.readableArray(), copy) << "copied once";
}

TEST_F(ByteArrayTest, AStreamWriteIntoACopyOnWriteArrayCopiesItFirst) {
    uint8_t asset[4] = {1, 2, 3, 4};
    ByteArray array(toplevel);
    array.setCopyOnWriteBuffer(newObject(objectType), asset, 4);
    // Stays within the four bytes, so no growth forces new storage; the copy must come from the
    // write itself.
    array.writeU8(7);
    EXPECT_EQ(contentOf(array), (Bytes{7, 2, 3, 4}));
    EXPECT_EQ(asset[0], 1);
}

TEST_F(ByteArrayTest, ACopyOfAShareableArraySharesItsBufferAndACopyOfAPrivateOneDoesNot) {
    ByteArray shared(toplevel);
    fill(shared, {1, 2});
    shared.setShareable(true);
    shared.setShareable(false);
    EXPECT_TRUE(shared.isShareable()) << "shareable never goes back";
    ByteArray sharing(toplevel, shared);
    EXPECT_EQ(sharing.buffer(), shared.buffer());
    // One count for each array. The length belongs to the shared buffer, so the third byte written
    // through sharing shows up in shared as well.
    EXPECT_EQ(shared.buffer()->refCount(), 2);
    sharing.setPosition(2);
    sharing.writeU8(3);
    EXPECT_EQ(contentOf(shared), (Bytes{1, 2, 3}));

    ByteArray private_(toplevel);
    fill(private_, {4, 5});
    ByteArray copy(toplevel, private_);
    EXPECT_NE(copy.buffer(), private_.buffer());
    EXPECT_EQ(contentOf(copy), (Bytes{4, 5}));
    EXPECT_EQ(copy.capacity(), private_.capacity());
    copy.writeU8(9);
    EXPECT_EQ(contentOf(private_), (Bytes{4, 5}));
}

TEST_F(ByteArrayTest, SettingShareableWhileInUseIsRefused) {
    ByteArray array(toplevel);
    array.inUse = true;
    Raised error = raised([&] { array.setShareable(true); });
    EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(error.errorId, ErrorId::SharedByteArrayNotAccepted);
    EXPECT_FALSE(array.isShareable());
}

TEST_F(ByteArrayTest, CompareAndSwapOfAWordChecksBoundsAndAlignment) {
    ByteArray array(toplevel);
    fill(array, Bytes(8, 0));
    // With eight bytes, 2 is not a multiple of 4, 8 starts right past the last word, and -4 is
    // aligned but negative.
    for (int32_t index : {2, 8, -4}) {
        Raised error = raised([&] { array.atomicCompareAndSwapIntAt(index, 0, 1); });
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass) << index;
        EXPECT_EQ(error.errorId, ErrorId::InvalidRange) << index;
    }
    // The arguments are index, expected word and new word, and the result is the word found,
    // swapped or not. A caller knows the swap happened when the result equals what it expected.
    EXPECT_EQ(array.atomicCompareAndSwapIntAt(4, 0, 77), 0);
    EXPECT_EQ(array.atomicCompareAndSwapIntAt(4, 0, 88), 77) << "no swap: the word seen";
    int32_t word;
    std::memcpy(&word, array.readableArray() + 4, 4);
    EXPECT_EQ(word, 77);
    ByteArray empty(toplevel);
    EXPECT_EQ(raised([&] { empty.atomicCompareAndSwapIntAt(0, 0, 1); }).errorId, ErrorId::InvalidRange);
}

TEST_F(ByteArrayTest, CompareAndSwapOfTheLengthSetsItOnlyWhenItWasExpected) {
    ByteArray array(toplevel);
    fill(array, Bytes(16, 1));
    // The length is 16, so expecting 15 changes nothing and returns 16; the same return value from
    // the next call means success, as 16 was expected.
    EXPECT_EQ(array.atomicCompareAndSwapLength(15, 100), 16);
    EXPECT_EQ(array.length(), 16u);
    EXPECT_EQ(array.atomicCompareAndSwapLength(16, 100), 16);
    EXPECT_EQ(array.length(), 100u);
}

// ---------------------------------------------------------------------------------
// Domain memory

class ByteArrayDomainTest : public ByteArrayTest {
protected:
    DomainEnv* domainEnv() {
        return keep(DomainEnv::create(core, keep(Domain::create(core, nullptr)), nullptr));
    }
};

TEST_F(ByteArrayDomainTest, ASubscriberIsRefusedBelow1024BytesAndToldTheStorageOtherwise) {
    DomainEnv* env = domainEnv();
    ByteArray array(toplevel);
    fill(array, Bytes(1023, 0));
    EXPECT_FALSE(array.addSubscriber(env));
    array.setLength(2048);
    EXPECT_TRUE(array.addSubscriber(env));
    EXPECT_EQ(env->domainMemoryBase(), array.readableArray());
    EXPECT_EQ(env->domainMemorySize(), 2048u);
    array.setLength(100000);
    EXPECT_EQ(env->domainMemoryBase(), array.readableArray()) << "told again after the storage moved";
    EXPECT_EQ(env->domainMemorySize(), 100000u);
    EXPECT_TRUE(array.removeSubscriber(env));
    EXPECT_FALSE(array.removeSubscriber(env));
}

TEST_F(ByteArrayDomainTest, ARefreshTellsEveryDomainOfTheCoreItsMemoryAgain) {
    DomainEnv* env = domainEnv();
    ByteArray array(toplevel);
    fill(array, Bytes(2048, 1));
    ASSERT_TRUE(array.addSubscriber(env));
    // As a change made elsewhere, unseen by the subscriber, would leave it.
    env->setDomainMemory(nullptr, 0);
    array.notifySubscribers();
    EXPECT_EQ(env->domainMemoryBase(), array.readableArray());
    EXPECT_EQ(env->domainMemorySize(), 2048u);
    array.removeSubscriber(env);
}

TEST_F(ByteArrayDomainTest, ClearAndShortLengthsAreRefusedWhileADomainUsesTheArray) {
    DomainEnv* env = domainEnv();
    ByteArray array(toplevel);
    fill(array, Bytes(2048, 5));
    ASSERT_TRUE(array.addSubscriber(env));
    // The three run on the same array in turn, so each refusal has to leave it whole for the next.
    // 1023 is just under the 1024 bytes a subscribed domain needs.
    for (auto change : std::vector<std::function<void()>>{
             [&] { array.clear(); }, [&] { array.setLength(1023); }, [&] { array.setLengthFromScript(0); }}) {
        Raised error = raised(change);
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
        EXPECT_EQ(error.errorId, ErrorId::InvalidRange);
        EXPECT_EQ(contentOf(array), Bytes(2048, 5));
    }
    // Compression is refused as well, but as a sharing error, and shortening by compare-and-swap
    // raises kErrorClass rather than a range error.
    Raised error = raised([&] { array.compress(Algorithm::Zlib); });
    EXPECT_EQ(error.errorId, ErrorId::SharedByteArrayNotAccepted);
    EXPECT_EQ(raised([&] { array.atomicCompareAndSwapLength(2048, 10); }).classId, Toplevel::kErrorClass);
}

// ---------------------------------------------------------------------------------
// Reading and writing

TEST_F(ByteArrayTest, MultiByteValuesFollowTheByteOrder) {
    struct Case {
        uint32_t endian;
        Bytes shortBytes, intBytes;
    };
    for (const Case& c : {Case{DataIOBase::kBigEndian, {0x12, 0x34}, {0x12, 0x34, 0x56, 0x78}},
                          Case{DataIOBase::kLittleEndian, {0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}}}) {
        ByteArray array(toplevel);
        array.endian = c.endian;
        array.writeU16(0x1234);
        array.writeU32(0x12345678);
        array.writeDouble(1.5);
        array.writeFloat(0.1);
        Bytes expected = c.shortBytes;
        expected.insert(expected.end(), c.intBytes.begin(), c.intBytes.end());
        const Bytes written = contentOf(array);
        // 2 + 4 + 8 + 4 bytes, so the double fills 6 to 13. The top byte of 1.5 is 0x3F, which
        // big-endian order puts at 6 and little-endian at 13.
        ASSERT_EQ(written.size(), 18u);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), expected) << c.endian;
        const uint8_t doubleHigh = c.endian == DataIOBase::kBigEndian ? written[6] : written[13];
        EXPECT_EQ(doubleHigh, 0x3F);
        array.setPosition(0);
        EXPECT_EQ(array.readU16(), 0x1234);
        EXPECT_EQ(array.readU32(), 0x12345678u);
        EXPECT_EQ(array.readDouble(), 1.5);
        // writeFloat narrowed the double 0.1, so the value read back equals 0.1f and not 0.1.
        EXPECT_EQ(array.readFloat(), 0.1f);
        EXPECT_EQ(array.available(), 0u);
    }
}

TEST_F(ByteArrayTest, AReadPastTheEndRaisesEndOfFileAndLeavesThePosition) {
    ByteArray array(toplevel);
    fill(array, {1, 2, 3});
    array.setPosition(1);
    // Two bytes remain after position 1, fewer than the 4, 8 and 3 asked for. The position is
    // checked after each, since a failed read must not use up the bytes that were there.
    for (auto read : std::vector<std::function<void()>>{[&] { array.readU32(); }, [&] { array.readDouble(); },
                                                        [&] { array.readUTFBytes(3); }}) {
        Raised error = raised(read);
        EXPECT_EQ(error.classId, Toplevel::kEOFErrorClass);
        EXPECT_EQ(error.errorId, ErrorId::EndOfFileEncountered);
        EXPECT_EQ(array.position(), 1u);
    }
    // Length minus position would be 3 - 10, which wraps to a huge unsigned count.
    array.setPosition(10);
    EXPECT_EQ(array.available(), 0u) << "a position past the length has nothing to read";
}

TEST_F(ByteArrayTest, UTFBytesSkipAByteOrderMarkAndEndAtAZeroByte) {
    struct Case {
        Bytes bytes;
        std::string text;
    };
    // A zero byte ends the text, and 0xEF 0xBB without 0xBF is no byte order mark: as it is not
    // valid UTF-8 either, each byte becomes the character of that value, U+00EF and U+00BB. The
    // expected literal is split because \xBB followed by A would read as one longer hex escape.
    for (const Case& c : {Case{{0xEF, 0xBB, 0xBF}, ""}, Case{{0x41, 0x00, 0x42, 0x43, 0x44}, "A"},
                          Case{{0xEF, 0xBB, 0xBF, 0x68, 0x69}, "hi"},
                          Case{{0xEF, 0xBB, 0x41},
                               "\xC3\xAF\xC2\xBB"
                               "A"},
                          Case{{0xC3, 0xA9}, "\xC3\xA9"}}) {
        ByteArray array(toplevel);
        fill(array, c.bytes);
        String* text = array.readUTFBytes(uint32_t(c.bytes.size()));
        Utf8StringHolder utf8(text);
        EXPECT_EQ(std::string(utf8.data, utf8.length), c.text);
        EXPECT_EQ(array.position(), c.bytes.size());
    }
}

TEST_F(ByteArrayTest, WriteUTFTakesAtMost65535BytesAndWritesNothingOtherwise) {
    ByteArray array(toplevel);
    // The length goes in front as 16 bits, so 65535 is the most it can tell. The check comes
    // before anything is written, so not even the prefix is left behind.
    Raised error = raised([&] { array.writeUTF(latin1(std::string(65536, 'x'))); });
    EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
    EXPECT_EQ(error.errorId, ErrorId::IndexOutOfBounds);
    EXPECT_EQ(array.length(), 0u);

    array.writeUTF(latin1(std::string(65535, 'y')));
    EXPECT_EQ(array.length(), 65537u);
    EXPECT_EQ(array.readableArray()[0], 0xFF);
    EXPECT_EQ(array.readableArray()[1], 0xFF);
    array.setPosition(0);
    EXPECT_EQ(array.readUTF()->length(), 65535);
}

TEST_F(ByteArrayTest, ReadBytesFillsTheTargetAtItsOffsetWithoutMovingItsPosition) {
    ByteArray source(toplevel);
    fill(source, {1, 2, 3, 4});
    ByteArray target(toplevel);
    fill(target, {9});
    target.setPosition(1);
    source.setPosition(1);
    // A count of 0 means all that is available: bytes 2, 3 and 4 land at offset 2 of the one-byte
    // target, and the gap at index 1 is filled with 0.
    source.readBytes(target, 2, 0);
    EXPECT_EQ(contentOf(target), (Bytes{9, 0, 2, 3, 4}));
    EXPECT_EQ(target.position(), 1u);
    EXPECT_EQ(source.position(), 4u);

    source.readBytes(target, 0, 0);
    EXPECT_EQ(contentOf(target), (Bytes{9, 0, 2, 3, 4})) << "nothing available reads nothing";
    EXPECT_EQ(raised([&] { source.readBytes(target, 0, 1); }).errorId, ErrorId::EndOfFileEncountered);
    source.setPosition(0);
    // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so the end of the target range has to be checked
    // without that wrap, and before the source position moves.
    EXPECT_EQ(raised([&] { source.readBytes(target, 0xFFFFFFFF, 2); }).errorId, ErrorId::IndexOutOfBounds);
    EXPECT_EQ(source.position(), 0u);
}

TEST_F(ByteArrayTest, WriteBytesTakesTheRoomAfterTheOffsetAndRefusesMore) {
    ByteArray source(toplevel);
    fill(source, {1, 2, 3, 4});
    ByteArray target(toplevel);
    // An offset past the source leaves no room: count 0, which means the rest, writes nothing,
    // while an explicit count is an error. From offset 1 only three bytes remain, so 4 is refused.
    target.writeBytes(source, 10, 0);
    EXPECT_EQ(target.length(), 0u);
    EXPECT_EQ(raised([&] { target.writeBytes(source, 10, 1); }).errorId, ErrorId::IndexOutOfBounds);
    EXPECT_EQ(raised([&] { target.writeBytes(source, 1, 4); }).errorId, ErrorId::IndexOutOfBounds);
    // Both writes go to the target's position, which the first one moves on, so 2, 3, 4 is
    // followed by the single 1.
    target.writeBytes(source, 1, 0);
    target.writeBytes(source, 0, 1);
    EXPECT_EQ(contentOf(target), (Bytes{2, 3, 4, 1}));
}

TEST_F(ByteArrayTest, WritingAnArrayIntoItselfPastItsCapacityCopiesTheOldBytes) {
    ByteArray array(toplevel);
    fill(array, Bytes(4096, 3));
    array.setPosition(4096);
    // Source and target are one array, and its 4096 bytes fill the capacity, so the write outgrows
    // the storage it is reading from. The old bytes must stay readable until they are copied.
    array.writeBytes(array, 0, 0);
    EXPECT_EQ(contentOf(array), Bytes(8192, 3));
}

// ---------------------------------------------------------------------------------
// Compression

TEST_F(ByteArrayTest, CompressionRoundTripsAndLeavesThePositionAtTheEndThenAtZero) {
    for (Algorithm algorithm : {Algorithm::Zlib, Algorithm::Deflate}) {
        ByteArray array(toplevel);
        fill(array, sampleText());
        array.compress(algorithm);
        EXPECT_LT(array.length(), sampleText().size());
        EXPECT_EQ(array.position(), array.length());
        // The position is at the end here, so uncompress has to take the whole array and not just
        // what follows the position.
        array.uncompress(algorithm);
        EXPECT_EQ(contentOf(array), sampleText());
        EXPECT_EQ(array.position(), 0u);
    }
}

TEST_F(ByteArrayTest, ZlibOutputCarriesTheHeaderAndDeflateOutputNone) {
    ByteArray zlib(toplevel);
    fill(zlib, sampleText());
    zlib.compress(Algorithm::Zlib);
    // 0x78 names deflate with a 32 KiB window, and the level bits of 0xDA mark the strongest
    // compression.
    EXPECT_EQ(contentOf(zlib)[0], 0x78);
    EXPECT_EQ(contentOf(zlib)[1], 0xDA);
    EXPECT_EQ(throughPython("sys.stdout.buffer.write(zlib.decompress(d))", contentOf(zlib)), sampleText());

    ByteArray deflate(toplevel);
    fill(deflate, sampleText());
    deflate.compress(Algorithm::Deflate);
    EXPECT_EQ(throughPython("sys.stdout.buffer.write(zlib.decompress(d, -15))", contentOf(deflate)),
              sampleText());
}

TEST_F(ByteArrayTest, StreamsMadeByAnotherZlibUncompress) {
    ByteArray zlib(toplevel);
    fill(zlib, throughPython("sys.stdout.buffer.write(zlib.compress(d, 1))", sampleText()));
    zlib.uncompress(Algorithm::Zlib);
    EXPECT_EQ(contentOf(zlib), sampleText());
    ByteArray deflate(toplevel);
    fill(
        deflate,
        throughPython(
            "c = zlib.compressobj(6, zlib.DEFLATED, -15); sys.stdout.buffer.write(c.compress(d) + c.flush())",
            sampleText()));
    deflate.uncompress(Algorithm::Deflate);
    EXPECT_EQ(contentOf(deflate), sampleText());
}

TEST_F(ByteArrayTest, AFailedUncompressLeavesTheArrayExactlyAsItWas) {
    ByteArray valid(toplevel);
    fill(valid, sampleText());
    valid.compress(Algorithm::Zlib);
    Bytes truncated = contentOf(valid);
    truncated.resize(truncated.size() / 2);
    Bytes corrupt = contentOf(valid);
    // The last byte belongs to the checksum that ends a zlib stream, so the damage lies behind all
    // the packed data and not within it.
    corrupt[corrupt.size() - 1] ^= 0xFF;
    for (const Bytes& input : {Bytes{1, 2, 3, 4, 5, 6}, truncated, corrupt}) {
        ByteArray array(toplevel);
        fill(array, input);
        array.setPosition(3);
        // The pointer and capacity are compared as well as the bytes, so a failure may not even
        // put equal content into new storage.
        const uint8_t* storage = array.readableArray();
        const uint32_t capacity = array.capacity();
        Raised error = raised([&] { array.uncompress(Algorithm::Zlib); });
        EXPECT_EQ(error.classId, Toplevel::kIOErrorClass);
        EXPECT_EQ(error.errorId, ErrorId::DecompressionFailed);
        EXPECT_EQ(contentOf(array), input);
        EXPECT_EQ(array.position(), 3u);
        EXPECT_EQ(array.readableArray(), storage);
        EXPECT_EQ(array.capacity(), capacity);
    }
}

TEST_F(ByteArrayTest, CompressingACopyOnWriteArrayLeavesTheOwnersMemory) {
    Bytes asset = sampleText();
    ByteArray array(toplevel);
    array.setCopyOnWriteBuffer(newObject(objectType), asset.data(), uint32_t(asset.size()));
    array.compress(Algorithm::Deflate);
    EXPECT_FALSE(array.isCopyOnWrite());
    EXPECT_EQ(asset, sampleText());
    array.uncompress(Algorithm::Deflate);
    EXPECT_EQ(contentOf(array), sampleText());
}

TEST_F(ByteArrayTest, AnEmptyArrayIsLeftAloneByCompression) {
    ByteArray array(toplevel);
    array.compress(Algorithm::Zlib);
    array.uncompress(Algorithm::Zlib);
    EXPECT_EQ(array.length(), 0u);
}

TEST_F(ByteArrayTest, ASharedArrayIsNotCompressed) {
    ByteArray array(toplevel);
    fill(array, {1, 2, 3});
    array.setShareable(true);
    ByteArray other(toplevel, array);
    // Three such bytes are no zlib stream, so the argument error from uncompress shows that
    // sharing is checked before the data.
    for (auto change : std::vector<std::function<void()>>{[&] { array.compress(Algorithm::Zlib); },
                                                          [&] { array.uncompress(Algorithm::Zlib); }}) {
        Raised error = raised(change);
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, ErrorId::SharedByteArrayNotAccepted);
    }
    EXPECT_EQ(contentOf(array), (Bytes{1, 2, 3}));
}

TEST_F(ByteArrayTest, AShortArrayIsNotLzmaDataAndIsLeftAlone) {
    ByteArray array(toplevel);
    // One byte short of the 13-byte LZMA header. Such input is left as it is, without an error and
    // with the position in place.
    fill(array, Bytes(12, 0x5D));
    array.setPosition(4);
    array.uncompress(Algorithm::Lzma);
    EXPECT_EQ(contentOf(array), Bytes(12, 0x5D));
    EXPECT_EQ(array.position(), 4u);
}

#if __has_include("base/lzma/LzmaCodec.h")
TEST_F(ByteArrayTest, LzmaOutputCarriesTheSizedHeaderAndRoundTrips) {
    ByteArray array(toplevel);
    fill(array, sampleText());
    array.compress(Algorithm::Lzma);
    const Bytes packed = contentOf(array);
    ASSERT_GT(packed.size(), 13u);
    EXPECT_EQ(array.position(), packed.size());
    // The header holds five bytes of properties and then the size as 64 bits, low byte first.
    // Bytes 5 to 8 are the low half; 9 to 12, the high half, must be 0. The top byte is widened
    // first because shifting it as an int could reach the sign bit.
    const uint32_t size = packed[5] | packed[6] << 8 | packed[7] << 16 | uint32_t(packed[8]) << 24;
    EXPECT_EQ(size, sampleText().size());
    EXPECT_EQ(Bytes(packed.begin() + 9, packed.begin() + 13), Bytes(4, 0));
    array.uncompress(Algorithm::Lzma);
    EXPECT_EQ(contentOf(array), sampleText());
    EXPECT_EQ(array.position(), 0u);
}

TEST_F(ByteArrayTest, LzmaSizesWithHighBytesSetAreOutOfMemoryAndCorruptStreamsFailCleanly) {
    ByteArray packed(toplevel);
    fill(packed, sampleText());
    packed.compress(Algorithm::Lzma);
    Bytes huge = contentOf(packed);
    // Sets bit 40 of the declared size, more than any array can hold, so it is refused as out of
    // memory rather than as bad data.
    huge[10] = 1;
    Bytes corrupt = contentOf(packed);
    corrupt.resize(corrupt.size() / 2);
    struct Case {
        Bytes input;
        int classId;
        int32_t errorId;
    };
    for (const Case& c : {Case{huge, Toplevel::kMemoryErrorClass, ErrorId::OutOfMemory},
                          Case{corrupt, Toplevel::kIOErrorClass, ErrorId::DecompressionFailed}}) {
        ByteArray array(toplevel);
        fill(array, c.input);
        Raised error = raised([&] { array.uncompress(Algorithm::Lzma); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_EQ(contentOf(array), c.input);
    }
}

// The largest block the calling thread's collector was asked for while attached.
class LargestAllocation final : public Zunder::MemorySampler {
public:
    // Attached for the object's lifetime, one at a time: the destructor leaves the thread with no
    // sampler instead of restoring an earlier one.
    LargestAllocation() { Zunder::setThreadMemorySampler(this); }
    ~LargestAllocation() override { Zunder::setThreadMemorySampler(nullptr); }
    void recordAllocation(const void* /*address*/, int64_t size) override {
        largest = std::max(largest, size);
    }
    void recordDeallocation(const void* /*address*/, int64_t /*size*/) override {}
    void storageMoved(const void* /*list*/) override {}
    int64_t largest = 0;
};

// A header that declares 3 GiB before a stream that ends after a few hundred bytes,
// or cut from a real one: the storage grows only with what is decoded, so the failure
// comes with no block near the declared size ever taken, as the same IOError.
TEST_F(ByteArrayTest, AnLzmaSizeBeyondTheStreamIsNotReservedBeforeDecoding) {
    constexpr uint32_t kDeclared = 0xC0000000;
    // Overwrites bytes 5 to 8, the low half of the size, low byte first. The input comes in by
    // value, so cut and empty keep their own headers.
    const auto declaring = [](Bytes bytes, uint32_t size) {
        for (int i = 0; i < 4; ++i) bytes[size_t(5 + i)] = uint8_t(size >> (8 * i));
        return bytes;
    };
    Bytes empty(24, 0);
    empty[0] = 0x5D;
    ByteArray packed(toplevel);
    fill(packed, sampleText());
    packed.compress(Algorithm::Lzma);
    Bytes cut = contentOf(packed);
    cut.resize(cut.size() / 2);
    for (const Bytes& input : {declaring(empty, kDeclared), declaring(cut, kDeclared)}) {
        ByteArray array(toplevel);
        fill(array, input);
        // Attached after fill, so the input's own storage does not count; only uncompress and what
        // follows it is measured.
        LargestAllocation sampler;
        Raised error = raised([&] { array.uncompress(Algorithm::Lzma); });
        EXPECT_EQ(error.classId, Toplevel::kIOErrorClass) << input.size();
        EXPECT_EQ(error.errorId, ErrorId::DecompressionFailed) << input.size();
        EXPECT_EQ(contentOf(array), input);
        EXPECT_LT(sampler.largest, 1024 * 1024) << input.size();
    }
}
#endif

// ---------------------------------------------------------------------------------
// Corruption of the storage fields

using ByteArrayDeathTest = ByteArrayTest;

// A stray write into the buffer's capacity, found by its distinctive value.
TEST_F(ByteArrayDeathTest, AStrayWriteIntoTheCapacityStopsTheProcessAtItsNextUse) {
    ByteArray array(toplevel);
    // More than the 4096 minimum, so the capacity is exactly 0x12345 and easy to find in the
    // buffer's words.
    array.ensureCapacity(0x12345);
    auto* words = reinterpret_cast<uint32_t*>(array.buffer());
    size_t at = 0;
    while (words[at] != array.capacity()) ++at;
    // In this style the child process runs the test again from its start, so it makes its own
    // array and its own stray write before the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    words[at] = 0x7FFFFFFF;
    EXPECT_DEATH(array.writeU8(1), "");
    // The true value goes back before the array is destroyed, which would otherwise work with the
    // wrong capacity.
    words[at] = 0x12345;
}

}  // namespace
}  // namespace Quenvar
