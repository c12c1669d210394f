// Compressed and asynchronous texture uploads from scripts over the recording backend:
// ZQT blocks made by the writer reach every level and face in the device's block family
// or as CPU pixels, the header and image refusals carry their ids, and uploads on worker
// threads report "textureReady" or an ErrorEvent at the Stage3D's poll, with the data
// copied when the call returned and nothing reported for a texture disposed meanwhile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display3D/CubeTexture3DObject.h"
#include "api/display3D/RectangleTexture3DObject.h"
#include "api/display3D/Texture3DObject.h"
#include "stage3d/core/TextureCore.h"
#include "tests/api/RawDxtBlocks.h"
#include "tests/api/Stage3DWorld.h"
#include "tools/zqt/ZqtWriter.h"

namespace Quenvar {
namespace {

using stage3dtest::StoredTexture;
using zqtwriter::ZqtFaults;
using zqtwriter::ZqtHeader;
using zqtwriter::ZqtWriter;

using rawdxt::blocks;
using rawdxt::kRawCompressed;
using rawdxt::rawDxt;

// Fixture shared by the tests: a ready context, the recording backend beneath it, and helpers that
// hide casts and argument lists. Tests set fields such as compressedEncodings on the backend
// before making a texture, then read the recorded uploads back through core2D or coreCube.
class Stage3DTextureUploadsTest : public Stage3DWorld {
protected:
    void SetUp() override {
        Stage3DWorld::SetUp();
        context = readyContext();
        // Read after readyContext() has returned, so that tests configure the backend of the same
        // context their textures come from.
        backend = platform->made;
        backend->texturesStartWithoutStorage = true;
        // Errors dispatched at the context land in the same log as the textures' events, so
        // heardCount sees both.
        call(context, "addEventListener", {text("error"), listeners->listener("describer")});
    }
    // Makes a square texture that is no render target and has no streaming levels. Both listeners
    // are attached before any upload, so no outcome of an asynchronous one can go unlogged.
    Atom texture2D(int32_t side, const char* format) {
        const Atom texture = call(context, "createTexture",
                                  {intToAtom(side), intToAtom(side), text(format), kFalseAtom, intToAtom(0)});
        call(texture, "addEventListener", {text("textureReady"), listeners->listener("describer")});
        call(texture, "addEventListener", {text("error"), listeners->listener("describer")});
        return texture;
    }
    // Unlike texture2D, this listens for "textureReady" only; a test that expects an asynchronous
    // failure on a cube must add its own "error" listener.
    Atom cube(int32_t side, const char* format) {
        const Atom texture =
            call(context, "createCubeTexture", {intToAtom(side), text(format), kFalseAtom, intToAtom(0)});
        call(texture, "addEventListener", {text("textureReady"), listeners->listener("describer")});
        return texture;
    }
    // The cast is unchecked, so pass only atoms from createTexture; cubes go through coreCube, and
    // rectangles need their own cast.
    Texture3DObject* object(Atom texture) { return static_cast<Texture3DObject*>(atomObject(texture)); }
    StoredTexture<stage3d::Texture2DCore>* core2D(Atom texture) {
        return static_cast<StoredTexture<stage3d::Texture2DCore>*>(object(texture)->resource());
    }
    StoredTexture<stage3d::CubeTextureCore>* coreCube(Atom texture) {
        return static_cast<StoredTexture<stage3d::CubeTextureCore>*>(
            static_cast<CubeTexture3DObject*>(atomObject(texture))->resource());
    }
    // Puts offset filler bytes of 0xEE before the image and passes the same offset to the call, so
    // an upload that ignored the offset would read filler instead of the header. The offset must
    // not be negative, as it becomes a vector size.
    void compressed(Atom texture, const std::vector<uint8_t>& data, bool async = false, int32_t offset = 0) {
        std::vector<uint8_t> placed(size_t(offset), 0xEE);
        placed.insert(placed.end(), data.begin(), data.end());
        call(texture, "uploadCompressedTextureFromByteArray",
             {bytes(placed), intToAtom(offset), async ? kTrueAtom : kFalseAtom});
    }
    // The fill goes through number() because opaque ARGB colours such as 0xFF00FF00 lie above the
    // signed 32-bit range.
    Atom bitmapData(int32_t width, int32_t height, uint32_t fill) {
        return keep(construct(definition("BitmapData", "vantor.display"),
                              {intToAtom(width), intToAtom(height), kTrueAtom, number(fill)}));
    }
    // Counts log lines containing the text, at most once per line. The log is cumulative within a
    // test: a second call still counts earlier events, so an unchanged count means nothing new was
    // reported.
    int heardCount(const char* what) {
        int count = 0;
        for (const std::string& line : heard()) count += line.find(what) != std::string::npos;
        return count;
    }

    Atom context = kUndefinedAtom;
    RecordingContext3D* backend = nullptr;
};

TEST_F(Stage3DTextureUploadsTest, EveryLevelGoesUpInTheBlockFamilyTheDeviceSamples) {
    backend->compressedEncodings = 1;
    const Atom texture = texture2D(8, "compressed");
    // Side exponent 3 gives 8 by 8, and four levels take it down to 1 by 1: 8, 4, 2, 1.
    compressed(texture, rawDxt(3, 4), false, 5);
    const auto& uploads = core2D(texture)->uploads;
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(core2D(texture)->compressedEncoding, 1u);
    // A row is counted in blocks of 4 by 4 pixels and 8 bytes each: 8 pixels make two blocks, 16
    // bytes, while widths 4, 2 and 1 still occupy one whole block.
    const int64_t rowBytes[] = {16, 8, 8, 8};
    for (uint32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(uploads[level].level, level);
        EXPECT_EQ(uploads[level].format, 6u);
        EXPECT_EQ(uploads[level].width, int32_t(8 >> level));
        EXPECT_EQ(uploads[level].rowBytes, rowBytes[level]);
        // Level 0 holds 2 by 2 blocks and the smaller levels one each; the level number seeds the
        // contents, so swapped levels would not match.
        const std::vector<uint8_t> expected = blocks(level == 0 ? 4 : 1, uint8_t(level));
        // The recorded bytes may run longer than the image, so only the prefix is compared; this
        // assertion keeps std::equal from reading past their end.
        ASSERT_GE(uploads[level].bytes.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), uploads[level].bytes.begin()));
    }
    // One begin and one end for four levels: the whole chain goes up inside a single bracket, not
    // one per level.
    EXPECT_EQ(core2D(texture)->begins, 1);
    EXPECT_EQ(core2D(texture)->ends, 1);
}

TEST_F(Stage3DTextureUploadsTest, WithoutADeviceFamilyTheLevelsAreDecodedToPixels) {
    // compressedEncodings keeps its default here, which is what forces the decoding path.
    const Atom texture = texture2D(8, "compressed");
    compressed(texture, rawDxt(3, 4));
    const auto& uploads = core2D(texture)->uploads;
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(core2D(texture)->format, 1u) << "the texture falls back to 32-bit pixels";
    EXPECT_EQ(core2D(texture)->requestedFormat, 6u);
    EXPECT_EQ(uploads[0].format, 1u);
    // Eight decoded pixels at 4 bytes each, against 16 bytes for the same row in blocks.
    EXPECT_EQ(uploads[0].rowBytes, 32);
    EXPECT_EQ(uploads[3].width, 1);
}

TEST_F(Stage3DTextureUploadsTest, ANonSquareTextureNeverTakesTheSquareOnlyFamily) {
    backend->compressedEncodings = 4;
    const Atom texture = call(context, "createTexture",
                              {intToAtom(64), intToAtom(32), text("compressed"), kFalseAtom, intToAtom(0)});
    // Exponents 6 and 5 state 64 by 32, which is 16 by 8 blocks. Only the first sub-stream is
    // filled, so the image has data to decode but none for the family the device offers.
    const std::vector<uint8_t> data = ZqtWriter({kRawCompressed, false, 6, 5, 1, -1})
                                          .subStream(blocks(16 * 8, 1))
                                          .absent()
                                          .absent()
                                          .bytes();
    compressed(texture, data);
    EXPECT_EQ(core2D(texture)->compressedEncoding, 0u);
    ASSERT_EQ(core2D(texture)->uploads.size(), 1u);
    EXPECT_EQ(core2D(texture)->uploads[0].format, 1u) << "decoded on the CPU";
    const Atom square = texture2D(8, "compressed");
    // The square counterpart fills the second sub-stream instead, and the same device setting now
    // selects encoding 4. This shows that the shape and data, not the setting, caused the fallback
    // above.
    compressed(
        square,
        ZqtWriter({kRawCompressed, false, 3, 3, 1, -1}).absent().subStream(blocks(4, 2)).absent().bytes());
    EXPECT_EQ(core2D(square)->compressedEncoding, 4u);
}

TEST_F(Stage3DTextureUploadsTest, HeaderAndImageRefusalsCarryTheirIds) {
    const Atom texture = texture2D(8, "compressed");
    // The last four bytes state a length of 0xFFFFFFF0. Adding the case's offset of 20 gives
    // 0x100000004, which wraps in 32 bits; with offset 0 even the 12 header bytes would only reach
    // 0xFFFFFFFC.
    std::vector<uint8_t> overflowing = {'Z', 'Q', 'T', 0, 0, 0, 0xFF, 1, 0xFF, 0xFF, 0xFF, 0xF0};
    std::vector<uint8_t> wrongMagic = rawDxt(3, 1);
    wrongMagic[1] = 'X';
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t offset;
        // Checked apart from the id because 3677 is raised both as an ArgumentError and as a
        // RangeError.
        int classId;
        int32_t errorId;
    };
    // All cases hit the same 8 by 8 texture. Exponent 2 means a 4 by 4 image, hence the size
    // refusal, and five levels are one more than the four that a side of 8 has.
    const Case cases[] = {
        {"fewer than six bytes", {'Z', 'Q', 'T', 0, 0}, 0, Toplevel::kRangeErrorClass, 3669},
        {"wrong magic", wrongMagic, 0, Toplevel::kArgumentErrorClass, 3677},
        {"six bytes are an empty legacy block",
         {'Z', 'Q', 'T', 0, 0, 0},
         0,
         Toplevel::kArgumentErrorClass,
         3677},
        {"an extended header cut short",
         {'Z', 'Q', 'T', 0, 0, 0, 0xFF, 1, 0},
         0,
         Toplevel::kRangeErrorClass,
         3669},
        {"payload longer than the array", rawDxt(3, 1, false, -1, {false, 1, 0}), 0,
         Toplevel::kRangeErrorClass, 3669},
        {"stated length past 32 bits", overflowing, 20, Toplevel::kRangeErrorClass, 3677},
        {"image of another size", rawDxt(2, 1), 0, Toplevel::kArgumentErrorClass, 3679},
        {"more levels than the image's sides allow", rawDxt(3, 5), 0, Toplevel::kArgumentErrorClass, 3677},
        {"a cube image into a 2D texture", rawDxt(3, 1, true), 0, Toplevel::kArgumentErrorClass, 3675},
    };
    for (const Case& c : cases) {
        const Raised error = raised([&] { compressed(texture, c.data, false, c.offset); });
        EXPECT_EQ(error.errorId, c.errorId) << c.what << ": " << error.message;
        EXPECT_EQ(error.classId, c.classId) << c.what;
    }
    EXPECT_EQ(raised([&] {
                  call(texture, "uploadCompressedTextureFromByteArray", {kNullObjectAtom, intToAtom(0)});
              }).errorId,
              2007);
    // 5:6:5 pixels do not fit a compressed texture while formats are strict.
    const std::vector<uint8_t> pixels = ZqtWriter({9, false, 3, 3, 1, -1}).absent().bytes();
    EXPECT_EQ(raised([&] { compressed(texture, pixels); }).errorId, 3675);
}

TEST_F(Stage3DTextureUploadsTest, VersionThreeHeadersNeedTheApplicationVersionThatIntroducedThem) {
    const Atom texture = texture2D(8, "compressed");
    const std::vector<uint8_t> version3 = rawDxt(3, 1, false, 3);
    // The version is consulted at each upload, not when the texture is made: the same texture
    // refuses the image at 45 and takes it at 46. The refusal also leaves the texture usable.
    player->swfVersionLevel = 45;
    EXPECT_EQ(raised([&] { compressed(texture, version3); }).errorId, 3677);
    player->swfVersionLevel = 46;
    compressed(texture, version3);
    EXPECT_FALSE(core2D(texture)->uploads.empty());
}

TEST_F(Stage3DTextureUploadsTest, CubeFacesTradePlacesInPairs) {
    backend->compressedEncodings = 1;
    const Atom texture = cube(4, "compressed");
    compressed(texture, rawDxt(2, 1, true));
    const auto& uploads = coreCube(texture)->uploads;
    ASSERT_EQ(uploads.size(), 6u);
    // Image face n lands on side n with its lowest bit flipped: 0 goes to 1, 1 to 0, 4 to 5.
    const uint32_t sides[] = {1, 0, 3, 2, 5, 4};
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(uploads[face].face, sides[face]) << face;
        ASSERT_FALSE(uploads[face].bytes.empty());
        // The first byte identifies the source face, 16 times its index, so image face 2 must show
        // 32 on side 3.
        EXPECT_EQ(uploads[face].bytes[0], uint8_t(16 * face)) << face;
    }
    EXPECT_EQ(raised([&] { compressed(texture, rawDxt(2, 1)); }).errorId, 3675) << "a 2D image into a cube";
    EXPECT_EQ(raised([&] { compressed(texture, rawDxt(3, 1, true)); }).errorId, 3679);
}

TEST_F(Stage3DTextureUploadsTest, AnAsynchronousCompressedUploadDecodesOnAWorkerAndUploadsAtThePoll) {
    backend->compressedEncodings = 1;
    const Atom texture = texture2D(8, "compressed");
    compressed(texture, rawDxt(3, 4), true);
    whenReady(object(texture));
    EXPECT_EQ(heardCount("textureReady"), 1);
    const auto& uploads = core2D(texture)->uploads;
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_FALSE(uploads[0].onWorker) << "levels reach the core on the main thread";
    // Once its result has been reported, the texture must no longer be on the context's waiting
    // list.
    EXPECT_EQ(static_cast<Context3DObject*>(atomObject(context))->waitingTextureCount(), 0u);
    // Two in one frame: the first result is dropped, only the second is reported.
    compressed(texture, rawDxt(3, 4), true);
    // A 4 by 4 image for an 8 by 8 texture. With the asynchronous flag the size mismatch is not
    // raised here but arrives later as an event with 3679.
    compressed(texture, rawDxt(2, 1), true);
    whenReady(object(texture));
    // One more poll gives the dropped result a chance to surface; the count of 1 below is still
    // the event from the first upload.
    poll();
    EXPECT_EQ(heardCount("textureReady"), 1);
    EXPECT_EQ(heardCount("3679"), 1);
}

TEST_F(Stage3DTextureUploadsTest, AnAsynchronousByteUploadCopiesTheBytesAtTheCall) {
    const Atom texture = texture2D(2, "bgra");
    // Exactly one level: 2 by 2 pixels at 4 bytes each.
    const Atom data = bytes(std::vector<uint8_t>(16, 9));
    call(texture, "uploadFromByteArrayAsync", {data, intToAtom(0)});
    // Writing starts at the current position, so it is rewound first; the ones then replace the
    // nines in place, and any nines recorded later must come from the copy.
    static_cast<ByteArrayObject*>(atomObject(data))->byteArray().setPosition(0);
    static_cast<ByteArrayObject*>(atomObject(data))
        ->byteArray()
        .write(std::vector<uint8_t>(16, 1).data(), 16);
    whenReady(object(texture));
    EXPECT_EQ(heardCount("textureReady"), 1);
    const auto& uploads = core2D(texture)->uploads;
    ASSERT_EQ(uploads.size(), 1u);
    // Raw bytes reach the core on the worker itself, unlike compressed levels, which are only
    // decoded there.
    EXPECT_TRUE(uploads[0].onWorker);
    EXPECT_EQ(uploads[0].bytes, std::vector<uint8_t>(16, 9));
    EXPECT_EQ(player->workerContextsMade.load(), 1);
    // The context made for the worker must be given back once the upload is done, so the two
    // counters have to match.
    EXPECT_EQ(player->workerContextsReleased.load(), 1);
    poll();
    EXPECT_EQ(heardCount("textureReady"), 1) << "a result is reported once";
}

TEST_F(Stage3DTextureUploadsTest, AsynchronousFailuresArriveAsErrorEvents) {
    const Atom texture = texture2D(2, "bgra");
    // These first two refusals are raised by the call itself and never become events: a null
    // source, then 2 bytes where the level needs 16.
    EXPECT_EQ(raised([&] {
                  call(texture, "uploadFromBitmapDataAsync", {kNullObjectAtom, intToAtom(1)});
              }).errorId,
              3791);
    EXPECT_EQ(raised([&] {
                  call(texture, "uploadFromByteArrayAsync", {bytes({1, 2}), intToAtom(0)});
              }).errorId,
              3669);
    const Atom gone = bitmapData(2, 2, 0);
    call(gone, "dispose");
    // A disposed bitmap does not raise at the call; its 2015 comes through the listener.
    call(texture, "uploadFromBitmapDataAsync", {gone});
    whenReady(object(texture));
    EXPECT_EQ(heardCount("2015"), 1);
    // With no worker context to be had, a valid bitmap still fails, and the failure too is
    // delivered as an event.
    player->workerContexts = false;
    call(texture, "uploadFromBitmapDataAsync", {bitmapData(2, 2, 0xFFFFFFFF)});
    whenReady(object(texture));
    EXPECT_EQ(heardCount("3790"), 1);
}

TEST_F(Stage3DTextureUploadsTest, ADisposedTextureCancelsItsUploadAndHearsNothing) {
    const Atom texture = texture2D(2, "bgra");
    call(texture, "uploadFromBitmapDataAsync", {bitmapData(2, 2, 0xFF00FF00)});
    // Disposal must come before the first poll, since the poll is where a result would be
    // reported.
    call(texture, "dispose");
    poll();
    EXPECT_EQ(heardCount("textureReady") + heardCount("ErrorEvent"), 0);
    EXPECT_EQ(static_cast<Context3DObject*>(atomObject(context))->waitingTextureCount(), 0u);
    const Atom rectangle =
        call(context, "createRectangleTexture", {intToAtom(3), intToAtom(2), text("bgra"), kFalseAtom});
    call(rectangle, "addEventListener", {text("textureReady"), listeners->listener("describer")});
    call(rectangle, "uploadFromByteArrayAsync", {bytes(std::vector<uint8_t>(24, 3)), intToAtom(0)});
    call(rectangle, "dispose");
    poll();
    EXPECT_EQ(heardCount("textureReady") + heardCount("ErrorEvent"), 0);
}

TEST_F(Stage3DTextureUploadsTest, ARectangleUploadsOnItsWorkerAndReportsAtThePoll) {
    const Atom rectangle =
        call(context, "createRectangleTexture", {intToAtom(3), intToAtom(2), text("bgra"), kFalseAtom});
    call(rectangle, "addEventListener", {text("textureReady"), listeners->listener("describer")});
    call(rectangle, "uploadFromBitmapDataAsync", {bitmapData(3, 2, 0xFF112233)});
    // Cast to the common texture base, because a rectangle is not the Texture3DObject that
    // object() assumes.
    whenReady(static_cast<TextureBase3DObject*>(atomObject(rectangle)));
    EXPECT_EQ(heardCount("textureReady"), 1);
    auto* core = static_cast<StoredTexture<stage3d::RectangleTextureCore>*>(
        static_cast<RectangleTexture3DObject*>(atomObject(rectangle))->resource());
    ASSERT_EQ(core->uploads.size(), 1u);
    EXPECT_TRUE(core->uploads[0].onWorker);
    // The fill 0xFF112233 is stored blue first, so the first byte is 0x33.
    EXPECT_EQ(core->uploads[0].bytes[0], 0x33);
    call(context, "dispose");
    // One byte where 3 by 2 pixels need 24: the short-data error is still raised at the call after
    // the context has been disposed.
    EXPECT_EQ(raised([&] {
                  call(rectangle, "uploadFromByteArrayAsync", {bytes({1}), intToAtom(0)});
              }).errorId,
              3669);
}

}  // namespace
}  // namespace Quenvar
