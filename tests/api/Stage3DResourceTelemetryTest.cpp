// The uploads and disposes of a Context3D's buffers, programs and textures as telemetry
// metrics: once the session has started the "3D" category with its detailed metrics,
// each goes out as a plain metric named ".3d.as." with the class and the call, carrying
// a record whose members are the call's parameters, the uploaded bytes among them. A
// dispose sends one metric, by the script or by the collector, never both.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "api/display3D/Context3DObject.h"
#include "api/display3D/TextureBase3DObject.h"
#include "api/display3D/VertexBuffer3DObject.h"
#include "base/memory/GC.h"
#include "base/memory/GCWeakRef.h"
#include "tests/api/RawDxtBlocks.h"
#include "tests/api/Stage3DTelemetryWorld.h"

namespace Quenvar {
namespace {

class Stage3DResourceTelemetryTest : public Stage3DTelemetryWorld {
protected:
    Atom recordingContext() {
        startTelemetry();
        player->telemetryAgent()->startDetailedMetrics(nullptr);
        const Atom context = readyContext();
        newSpans();
        return context;
    }
    // A vertex buffer only the weak reference returned refers to.
    __attribute__((noinline)) Zunder::GCWeakRef* unkeptVertexBuffer(Atom context) {
        // The world's calls keep what they answer: the native is called directly.
        ScriptObject* buffer = static_cast<Context3DObject*>(atomObject(context))
                                   ->createVertexBuffer(2, 1, core->internStringLatin1("staticDraw"));
        Zunder::GCWeakRef* ref = core->gc->getWeakRef(buffer);
        keep(Atom(ref));
        return ref;
    }
    // The bytes a record shows for the little-endian words.
    static std::string wordBytes(const std::vector<uint32_t>& words) {
        std::vector<uint8_t> bytes;
        for (uint32_t word : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
        return bytesText(bytes);
    }
    static std::string bytesText(const std::vector<uint8_t>& bytes) {
        std::string text = "bytes:";
        static const char* digits = "0123456789abcdef";
        for (uint8_t byte : bytes) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return text;
    }
    // `record` with the identity of `from` replaced by that of `to`.
    static std::string renamed(std::string record, Atom from, Atom to) {
        const std::string was = identity(from), now = identity(to);
        for (size_t at = record.find(was); at != std::string::npos; at = record.find(was, at + now.size()))
            record.replace(at, was.size(), now);
        return record;
    }
    Atom bitmapData(int32_t width, int32_t height, uint32_t fill) {
        return keep(construct(definition("BitmapData", "vantor.display"),
                              {intToAtom(width), intToAtom(height), kTrueAtom, number(double(fill))}));
    }
    TextureBase3DObject* textureObject(Atom texture) {
        return static_cast<TextureBase3DObject*>(atomObject(texture));
    }
};

// Each upload's record: the object, the bytes as the core was given them (16-bit
// indices, doubles, the vertex bytes from the offset on, both programs whole) and the
// ranges. A program's metric goes before its upload, so a program the validation
// refuses still sends it.
TEST_F(Stage3DResourceTelemetryTest, EachUploadSendsItsBytesAndRange) {
    const Atom context = recordingContext();
    const Atom indexBuffer = keep(call(context, "createIndexBuffer", {intToAtom(4)}));
    const Atom vertexBuffer = keep(call(context, "createVertexBuffer", {intToAtom(3), intToAtom(1)}));
    const Atom program = keep(call(context, "createProgram"));
    newSpans();
    struct Case {
        Atom target;
        const char* method;
        std::vector<Atom> arguments;
        const char* metric;
        std::string record;
    };
    const std::string indexId = identity(indexBuffer), vertexId = identity(vertexBuffer),
                      programId = identity(program);
    const Case cases[] = {
        {indexBuffer,
         "uploadFromVector",
         {indices({7, 0x10008, 9}), intToAtom(1), intToAtom(3)},
         ".3d.as.IndexBuffer.upload32",
         "{IndexBuffer3D_upload32 indexBufferId=" + indexId + ", source=" + wordBytes({7, 0x10008, 9}) +
             ", offset=i:1, count=i:3,}"},
        {indexBuffer,
         "uploadFromByteArray",
         {bytes({0xFF, 1, 0, 2, 0, 3, 0}), intToAtom(1), intToAtom(0), intToAtom(3)},
         ".3d.as.IndexBuffer.upload16",
         "{IndexBuffer3D_upload16 indexBufferId=" + indexId +
             ", source=bytes:010002000300, offset=i:0, count=i:3,}"},
        {vertexBuffer,
         "uploadFromVector",
         {numbers({0.5, 2}), intToAtom(1), intToAtom(2)},
         ".3d.as.VertexBuffer.uploadDouble",
         "{VertexBuffer3D_uploadDouble vertexBufferId=" + vertexId +
             ", source=bytes:000000000000e03f0000000000000040, startVertex=i:1, countVertices=i:2,}"},
        {vertexBuffer,
         "uploadFromByteArray",
         {bytes({9, 9, 1, 2, 3, 4, 5, 6, 7, 8}), intToAtom(2), intToAtom(0), intToAtom(2)},
         ".3d.as.VertexBuffer.upload",
         "{VertexBuffer3D_upload vertexBufferId=" + vertexId +
             ", src=bytes:0102030405060708, bytesPerVertex=i:4, startVertex=i:0, numVertices=i:2,}"},
    };
    for (const Case& c : cases) {
        call(c.target, c.method, c.arguments);
        const std::vector<Span> metrics = newMetrics();
        ASSERT_EQ(metrics.size(), 1u) << c.metric;
        EXPECT_EQ(metrics[0].name, c.metric);
        EXPECT_EQ(metrics[0].record, c.record) << c.metric;
    }

    EXPECT_NE(raised([&] { call(program, "upload", {bytes({0xA0, 1}), bytes({0xA0, 1, 2})}); }).errorId, 0);
    const std::vector<Span> metrics = newMetrics();
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_EQ(metrics[0].name, ".3d.as.Program3D.upload");
    EXPECT_EQ(metrics[0].record, "{Program3D_upload programId=" + programId +
                                     ", vertexProgram=bytes:a001, fragmentProgram=bytes:a00102,}");

    EXPECT_EQ(raised([&] {
                  call(indexBuffer, "uploadFromVector", {indices({1}), intToAtom(4), intToAtom(1)});
              }).errorId,
              3669);
    EXPECT_TRUE(newMetrics().empty()) << "a refused upload";
}

// A dispose sends one metric, before anything else: a second dispose, and uploads after
// it, send nothing; an object the collector finalises sends it with "disposedByGC".
TEST_F(Stage3DResourceTelemetryTest, ADisposeIsSentOnceByTheScriptOrByTheCollector) {
    const Atom context = recordingContext();
    struct Case {
        const char* create;
        std::vector<Atom> arguments;
        const char* metric;
        const char* record;
        const char* idName;
    };
    const Case cases[] = {
        {"createIndexBuffer",
         {intToAtom(3)},
         ".3d.as.IndexBuffer.dispose",
         "IndexBuffer3D_dispose",
         "indexBufferId"},
        {"createVertexBuffer",
         {intToAtom(3), intToAtom(2)},
         ".3d.as.VertexBuffer.dispose",
         "VertexBuffer3D_dispose",
         "vertexBufferId"},
        {"createProgram", {}, ".3d.as.Program3D.dispose", "Program3D_dispose", "programId"},
        {"createTexture",
         {intToAtom(4), intToAtom(4), text("bgra"), kFalseAtom},
         ".3d.as.Texture.dispose",
         "Texture3D_dispose",
         "textureId"},
        {"createCubeTexture",
         {intToAtom(4), text("bgra"), kFalseAtom},
         ".3d.as.CubeTexture.dispose",
         "CubeTexture3D_dispose",
         "textureId"},
        {"createRectangleTexture",
         {intToAtom(4), intToAtom(2), text("bgra"), kFalseAtom},
         ".3d.as.RectangleTexture.dispose",
         "RectangleTexture3D_dispose",
         "textureId"},
    };
    for (const Case& c : cases) {
        const Atom resource = keep(call(context, c.create, c.arguments));
        newSpans();
        call(resource, "dispose");
        call(resource, "dispose");
        std::vector<Span> metrics = newMetrics();
        ASSERT_EQ(metrics.size(), 1u) << c.metric;
        EXPECT_EQ(metrics[0].name, c.metric);
        EXPECT_EQ(metrics[0].record, std::string("{") + c.record + " " + c.idName + "=" + identity(resource) +
                                         ", disposedByGC=false,}");
    }
    const Atom buffer = keep(call(context, "createIndexBuffer", {intToAtom(2)}));
    call(buffer, "dispose");
    newMetrics();
    call(buffer, "uploadFromVector", {indices({1, 2}), intToAtom(0), intToAtom(2)});
    EXPECT_TRUE(newMetrics().empty()) << "an upload after the dispose";

    Zunder::GCWeakRef* unkept = unkeptVertexBuffer(context);
    const std::string unkeptId = identityOf(unkept->peek());
    newMetrics();
    for (int i = 0; i < 8 && unkept->peek(); ++i) {
        core->gc->collect(false, true);
        core->gc->zct().reap(false);
    }
    ASSERT_EQ(unkept->peek(), nullptr);
    const std::vector<Span> metrics = newMetrics();
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_EQ(metrics[0].record,
              "{VertexBuffer3D_dispose vertexBufferId=" + unkeptId + ", disposedByGC=true,}");
}

// A texture's upload: the source rows as given, cut to the level when the source is
// wider than the level and not shorter; a cube's record adds its side.
TEST_F(Stage3DResourceTelemetryTest, ATextureUploadSendsTheLevelsPixels) {
    const Atom context = recordingContext();
    const Atom texture =
        keep(call(context, "createTexture", {intToAtom(2), intToAtom(2), text("bgra"), kFalseAtom}));
    const Atom cube = keep(call(context, "createCubeTexture", {intToAtom(2), text("bgra"), kFalseAtom}));
    const Atom rectangle =
        keep(call(context, "createRectangleTexture", {intToAtom(2), intToAtom(1), text("bgra"), kFalseAtom}));
    newSpans();
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    call(texture, "uploadFromByteArray", {bytes(pixels), intToAtom(0), intToAtom(0)});
    call(texture, "uploadFromByteArray", {bytes({1, 2, 3, 4}), intToAtom(0), intToAtom(1)});
    call(cube, "uploadFromByteArray", {bytes(pixels), intToAtom(0), intToAtom(5), intToAtom(0)});
    call(rectangle, "uploadFromByteArray", {bytes({1, 2, 3, 4, 5, 6, 7, 8}), intToAtom(0)});
    // A 4 x 2 bitmap into the 2 x 2 level is cut to its left half.
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                       {intToAtom(4), intToAtom(2), kTrueAtom, number(double(0xFF112233u))}));
    call(texture, "uploadFromBitmapData", {bitmap});
    const std::vector<Span> metrics = newMetrics();
    const std::string textureId = identity(texture), cubeId = identity(cube),
                      rectangleId = identity(rectangle);
    const std::vector<std::string> expected = {
        "{Texture3D_upload textureId=" + textureId +
            ", srcdata=bytes:0102030405060708090a0b0c0d0e0f10, srcbytesperline=i:8, srcformat=i:1, "
            "srccompressedformat=i:0, srcw=i:2, srch=i:2, inverted=false, miplevel=i:0,}",
        "{Texture3D_upload textureId=" + textureId +
            ", srcdata=bytes:01020304, srcbytesperline=i:4, srcformat=i:1, srccompressedformat=i:0, "
            "srcw=i:1, "
            "srch=i:1, inverted=false, miplevel=i:1,}",
        "{CubeTexture3D_upload textureId=" + cubeId +
            ", srcdata=bytes:0102030405060708090a0b0c0d0e0f10, srcbytesperline=i:8, srcformat=i:1, "
            "srccompressedformat=i:0, srcw=i:2, srch=i:2, inverted=false, miplevel=i:0, side=i:5,}",
        "{RectangleTexture3D_upload textureId=" + rectangleId +
            ", srcdata=bytes:0102030405060708, srcbytesperline=i:8, srcformat=i:1, srcw=i:2, srch=i:1, "
            "inverted=false,}",
        "{Texture3D_upload textureId=" + textureId +
            ", srcdata=bytes:332211ff332211ff332211ff332211ff, srcbytesperline=i:8, srcformat=i:1, "
            "srccompressedformat=i:0, srcw=i:2, srch=i:2, inverted=false, miplevel=i:0,}",
    };
    ASSERT_EQ(metrics.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(metrics[i].record, expected[i]) << i;
    EXPECT_EQ(namesOf(metrics),
              (std::vector<std::string>{".3d.as.Texture.Upload", ".3d.as.Texture.Upload",
                                        ".3d.as.CubeTexture.Upload", ".3d.as.RectangleTexture.Upload",
                                        ".3d.as.Texture.Upload"}));
}

// An upload on a worker sends what the same upload on the main thread sends, once: the
// source as it was at the call (its later changes do not show), the BitmapData's rows
// cut to the level as there. It goes at the poll that reports the upload.
TEST_F(Stage3DResourceTelemetryTest, AnAsynchronousUploadSendsTheMetricOfTheSameUploadOnTheMainThread) {
    const Atom context = recordingContext();
    const std::vector<uint8_t> pixels = {9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        const char* name;
        const char* create;
        std::vector<Atom> createArguments;
        std::function<Atom()> source;
        std::function<void(Atom)> change;  // made to the source right after the call
        const char* syncUpload;
        const char* asyncUpload;
        std::vector<Atom> extraArguments;  // after the source
        uint32_t syncExtra;                // how many of them the synchronous call takes
    };
    auto changeBytes = [&](Atom array) {
        set(array, "position", intToAtom(0));
        call(array, "writeDouble", {number(-1.5)});
        call(array, "writeDouble", {number(-1.5)});
    };
    auto changeBitmap = [&](Atom bitmap) {
        call(bitmap, "fillRect",
             {construct(definition("Rectangle", "vantor.geom"),
                        {intToAtom(0), intToAtom(0), intToAtom(4), intToAtom(2)}),
              number(double(0xFF000000u))});
    };
    const std::vector<Atom> texture2x2 = {intToAtom(2), intToAtom(2), text("bgra"), kFalseAtom};
    const std::vector<Atom> rectangle2x1 = {intToAtom(2), intToAtom(1), text("bgra"), kFalseAtom};
    const Case cases[] = {
        {"texture bytes",
         "createTexture",
         texture2x2,
         [&] { return bytes(pixels); },
         changeBytes,
         "uploadFromByteArray",
         "uploadFromByteArrayAsync",
         {intToAtom(2), intToAtom(0)},
         2},
        {"texture bitmap cut to the level",
         "createTexture",
         texture2x2,
         [&] { return bitmapData(4, 2, 0xFF112233); },
         changeBitmap,
         "uploadFromBitmapData",
         "uploadFromBitmapDataAsync",
         {intToAtom(0)},
         1},
        {"rectangle bytes",
         "createRectangleTexture",
         rectangle2x1,
         [&] { return bytes(pixels); },
         changeBytes,
         "uploadFromByteArray",
         "uploadFromByteArrayAsync",
         {intToAtom(10)},
         1},
        {"rectangle bitmap",
         "createRectangleTexture",
         rectangle2x1,
         [&] { return bitmapData(2, 1, 0x80A0B0C0); },
         changeBitmap,
         "uploadFromBitmapData",
         "uploadFromBitmapDataAsync",
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom onMain = keep(call(context, c.create, c.createArguments));
        const Atom onWorker = keep(call(context, c.create, c.createArguments));
        std::vector<Atom> syncArguments = {c.source()};
        syncArguments.insert(syncArguments.end(), c.extraArguments.begin(),
                             c.extraArguments.begin() + c.syncExtra);
        newMetrics();
        call(onMain, c.syncUpload, syncArguments);
        const std::vector<Span> expected = newMetrics();
        ASSERT_EQ(expected.size(), 1u);

        const Atom source = c.source();
        std::vector<Atom> asyncArguments = {source};
        asyncArguments.insert(asyncArguments.end(), c.extraArguments.begin(), c.extraArguments.end());
        call(onWorker, c.asyncUpload, asyncArguments);
        c.change(source);
        whenReady(textureObject(onWorker));
        const std::vector<Span> sent = newMetrics();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, expected[0].name);
        EXPECT_EQ(sent[0].record, renamed(expected[0].record, onMain, onWorker));
        poll();
        EXPECT_TRUE(newMetrics().empty()) << "sent once";
    }
}

// A later upload joins the worker and sends the worker's metric before its own; a
// worker that uploaded nothing (no GL context of its own, a BitmapData without pixels)
// sends none, and its failure still arrives as an event.
TEST_F(Stage3DResourceTelemetryTest, AWorkersMetricGoesBeforeTheNextUploadsAndOnlyForAnUpload) {
    const Atom context = recordingContext();
    const Atom texture =
        keep(call(context, "createTexture", {intToAtom(1), intToAtom(1), text("bgra"), kFalseAtom}));
    call(texture, "addEventListener", {text("error"), listeners->listener("describer")});
    call(texture, "uploadFromByteArrayAsync", {bytes({1, 2, 3, 4}), intToAtom(0)});
    call(texture, "uploadFromByteArray", {bytes({5, 6, 7, 8}), intToAtom(0)});
    std::vector<Span> metrics = newMetrics();
    ASSERT_EQ(metrics.size(), 2u);
    EXPECT_NE(metrics[0].record.find("srcdata=bytes:01020304"), std::string::npos) << metrics[0].record;
    EXPECT_NE(metrics[1].record.find("srcdata=bytes:05060708"), std::string::npos) << metrics[1].record;
    poll();
    EXPECT_TRUE(newMetrics().empty());

    player->workerContexts = false;
    call(texture, "uploadFromByteArrayAsync", {bytes({1, 2, 3, 4}), intToAtom(0)});
    whenReady(textureObject(texture));
    const Atom gone = bitmapData(1, 1, 0);
    call(gone, "dispose");
    player->workerContexts = true;
    call(texture, "uploadFromBitmapDataAsync", {gone});
    whenReady(textureObject(texture));
    EXPECT_TRUE(newMetrics().empty());
    const std::vector<std::string> events = heard();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& line) {
                                return line.find("3790") != std::string::npos ||
                                       line.find("2015") != std::string::npos;
                            }),
              2);

    // A dispose joins the worker: the metric of an upload that ran goes first.
    call(texture, "uploadFromByteArrayAsync", {bytes({1, 2, 3, 4}), intToAtom(0)});
    call(texture, "dispose");
    metrics = newMetrics();
    ASSERT_FALSE(metrics.empty());
    ASSERT_LE(metrics.size(), 2u);
    EXPECT_EQ(metrics.back().name, ".3d.as.Texture.dispose");
    if (metrics.size() == 2) {
        EXPECT_EQ(metrics[0].name, ".3d.as.Texture.Upload");
    }
}

// A compressed upload, on the main thread or decoded on a worker: the begin metric, each
// level's upload (source format the base format, a quarter of the block rows' bytes,
// the cube's faces in the ZQT's order onto sides 1, 0, 3, 2, 5, 4), then the end metric.
TEST_F(Stage3DResourceTelemetryTest, ACompressedUploadSendsItsBeginEachLevelAndItsEnd) {
    const Atom context = recordingContext();
    // The device samples DXT; textures get their storage from their first upload.
    platform->made->compressedEncodings = 1;
    platform->made->texturesStartWithoutStorage = true;
    auto records = [&](const char* kind, Atom texture, const std::vector<std::string>& levels) {
        const std::string id = identity(texture);
        std::vector<std::string> all = {std::string("{") + kind + "3D_beginFullUpload textureId=" + id +
                                        ",}"};
        for (const std::string& level : levels)
            all.push_back(std::string("{") + kind + "3D_upload textureId=" + id + ", " + level + ",}");
        all.push_back(std::string("{") + kind + "3D_endFullUpload textureId=" + id + ",}");
        return all;
    };
    auto recordsOf = [](const std::vector<Span>& metrics) {
        std::vector<std::string> texts;
        for (const Span& metric : metrics) texts.push_back(metric.record);
        return texts;
    };
    auto level = [&](uint8_t seed, size_t bytes, int rowBytes, int side, int miplevel) {
        const std::vector<uint8_t> block = rawdxt::blocks(1, seed);
        return "srcdata=" + bytesText(std::vector<uint8_t>(block.begin(), block.begin() + bytes)) +
               ", srcbytesperline=i:" + std::to_string(rowBytes) +
               ", srcformat=i:6, srccompressedformat=i:1, srcw=i:" + std::to_string(side) +
               ", srch=i:" + std::to_string(side) +
               ", inverted=false, miplevel=i:" + std::to_string(miplevel);
    };
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "decoded on a worker" : "on the main thread");
        const Atom texture = keep(
            call(context, "createTexture", {intToAtom(4), intToAtom(4), text("compressed"), kFalseAtom}));
        newMetrics();
        call(texture, "uploadCompressedTextureFromByteArray",
             {bytes(rawdxt::rawDxt(2, 3)), intToAtom(0), async ? kTrueAtom : kFalseAtom});
        if (async) whenReady(textureObject(texture));
        EXPECT_EQ(
            recordsOf(newMetrics()),
            records("Texture", texture, {level(0, 8, 8, 4, 0), level(1, 4, 8, 2, 1), level(2, 2, 8, 1, 2)}));

        const Atom cube =
            keep(call(context, "createCubeTexture", {intToAtom(4), text("compressed"), kFalseAtom}));
        newMetrics();
        call(cube, "uploadCompressedTextureFromByteArray",
             {bytes(rawdxt::rawDxt(2, 1, true)), intToAtom(0), async ? kTrueAtom : kFalseAtom});
        if (async) whenReady(textureObject(cube));
        std::vector<std::string> faces;
        const int sides[] = {1, 0, 3, 2, 5, 4};
        for (int face = 0; face < 6; ++face)
            faces.push_back(level(uint8_t(16 * face), 8, 8, 4, 0) +
                            ", side=i:" + std::to_string(sides[face]));
        EXPECT_EQ(recordsOf(newMetrics()), records("CubeTexture", cube, faces));
    }
}

}  // namespace
}  // namespace Quenvar
