// A Loader whose context asks for imageDecodingPolicy "onLoad": the image's pixels are
// made on the player's job thread, its content stays null and "init" waits for them;
// "init", "httpStatus" and "complete" follow once they are in. A decode cancelled by
// unload, close, a new load or the player's end reports nothing.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/display/LoaderObject.h"
#include "base/jobs/AsyncJob.h"
#include "base/jobs/AsyncJobThread.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerErrorId.h"
#include "render/bitmaps/SBitmapCore.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tools/swf/ImageData.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/PngEncoder.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 12, kHeight = 9;

std::vector<swfwriter::Rgba> gradient() {
    std::vector<swfwriter::Rgba> pixels;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            pixels.push_back({uint8_t(x * 20), uint8_t(y * 28), uint8_t(200 - x * 10), 255});
    return pixels;
}

Bytes pngFile() {
    return swfwriter::encodePng(kWidth, kHeight, gradient());
}
Bytes jpegFile() {
    return swfwriter::encodeJpeg(kWidth, kHeight, gradient());
}

// A job that holds the player's job thread until the test opens it (or the thread's stop
// cancels it), so the jobs queued behind it wait.
struct Gate {
    void open() {
        std::lock_guard<std::mutex> hold(lock);
        opened = true;
        changed.notify_all();
    }
    void waitOpen() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return opened; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
    bool completed = false;  // the player's thread only
};

class GateJob final : public Zunder::AsyncJob {
public:
    explicit GateJob(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    void run(Zunder::AsyncJobContext&) override { m_gate->waitOpen(); }
    void complete(Zunder::NetworkASyncPlayer*) override { m_gate->completed = true; }
    void cancel() override { m_gate->open(); }

private:
    std::shared_ptr<Gate> m_gate;
};

class LoaderDecodeOnLoadTest : public LoopbackStageWorld {
public:
    coreplayer::PlayerCodeContext* code() { return content(SecurityContext::kRemote); }
    Atom newLoader() {
        MethodFrameScope frame(core, code());
        const Atom loader = keep(construct(definition("Loader", "vantor.display")));
        const Atom info = get(loader, "contentLoaderInfo");
        for (const char* type :
             {"open", "progress", "init", "httpStatus", "complete", "unload", "ioError", "securityError"})
            call(info, "addEventListener", {text(type), listeners->listener("describer")});
        return loader;
    }
    Atom context(const char* policy) {
        const Atom domain = get(definition("ApplicationDomain", "vantor.system"), "currentDomain");
        const Atom made = keep(construct(definition("LoaderContext", "vantor.system"), {kFalseAtom, domain}));
        set(made, "imageDecodingPolicy", text(policy));
        return made;
    }
    void loadBytes(Atom loader, const Bytes& bytes, const char* policy = "onLoad") {
        MethodFrameScope frame(core, code());
        const Atom array = keep(construct(definition("ByteArray", "vantor.utils")));
        static_cast<ByteArrayObject*>(atomObject(array))
            ->byteArray()
            .write(bytes.data(), uint32_t(bytes.size()));
        call(loader, "loadBytes", {array, context(policy)});
    }
    double numberOf(Atom object, const char* property) { return core->toNumber(get(object, property)); }
    static LoaderObject& native(Atom loader) { return *static_cast<LoaderObject*>(atomObject(loader)); }
    // The image's bitmap in the Loader's movie, or null.
    static render::SBitmapCore* imageBitmap(Atom loader) {
        coreplayer::ScriptPlayer* loaded = native(loader).movie();
        coreplayer::SCharacter* image = loaded ? loaded->findCharacter(1) : nullptr;
        return image ? image->bitmapCore : nullptr;
    }
    std::shared_ptr<Gate> holdJobThread() {
        auto gate = std::make_shared<Gate>();
        Zunder::AsyncJobThread::enqueueForPlayer(new GateJob(gate), &player->asyncMessageOwner);
        return gate;
    }
    // Every job queued so far has run and completed on the player's thread.
    void drainJobThread() {
        const std::shared_ptr<Gate> marker = holdJobThread();
        marker->open();
        ASSERT_TRUE(runUntil([&] { return marker->completed; }));
    }
    bool runUntilEvent(Events& seen, const char* last) {
        return runUntil([&] {
            for (const std::string& event : events()) seen.push_back(event);
            return !seen.empty() && seen.back() == last;
        });
    }
    std::vector<double> pixelsOf(Atom loader) {
        MethodFrameScope frame(core, code());
        const Atom bitmapData = get(get(loader, "content"), "bitmapData");
        std::vector<double> pixels;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                pixels.push_back(core->toNumber(
                    call(bitmapData, "getPixel32", {intToAtom(int32_t(x)), intToAtom(int32_t(y))})));
        return pixels;
    }
    static std::string progress(size_t loaded, size_t total) {
        return "progress bytesLoaded=" + std::to_string(loaded) + " bytesTotal=" + std::to_string(total);
    }
};

// The bytes are in when loadBytes returns, but the content is not: the Loader waits for
// the job thread. Its pixels are those an "onDemand" load of the same file shows.
TEST_F(LoaderDecodeOnLoadTest, AnImageIsDecodedOnTheJobThreadBeforeInitAndComplete) {
    for (const auto& [name, file] : {std::pair{"png", pngFile()}, std::pair{"jpeg", jpegFile()}}) {
        const Atom loader = newLoader();
        loadBytes(loader, file);
        EXPECT_EQ(events(), (Events{progress(0, file.size()), progress(file.size(), file.size())})) << name;
        EXPECT_EQ(native(loader).loadState(), uint32_t(LoaderObject::kDecodePending)) << name;
        EXPECT_EQ(native(loader).content(), nullptr) << name;
        Events seen;
        ASSERT_TRUE(runUntilEvent(seen, "complete")) << name;
        EXPECT_EQ(seen, (Events{"init", "complete"})) << name;
        render::SBitmapCore* bitmap = imageBitmap(loader);
        ASSERT_NE(bitmap, nullptr) << name;
        EXPECT_TRUE(bitmap->hasBits()) << name << ": the decode made the pixels";
        EXPECT_EQ(bitmap->decodeQueued, 0) << name;
        EXPECT_EQ(native(loader).loadState(), uint32_t(LoaderObject::kIdle)) << name;
        ASSERT_NE(native(loader).content(), nullptr) << name;

        const Atom onDemand = newLoader();
        loadBytes(onDemand, file, "onDemand");
        const Events direct = events();
        ASSERT_FALSE(direct.empty()) << name;
        EXPECT_EQ(direct.back(), "complete") << name << ": an onDemand image completes inside loadBytes";
        EXPECT_EQ(pixelsOf(loader), pixelsOf(onDemand)) << name;
    }
}

// Over http the decode starts once the stream has ended; its status comes between "init"
// and "complete", after the decode.
TEST_F(LoaderDecodeOnLoadTest, AnImageOverHttpSendsInitStatusAndCompleteAfterItsDecode) {
    const Bytes file = pngFile();
    const std::string body(file.begin(), file.end());
    testsupport::LoopbackServer server(
        false, [&](const testsupport::HTTPRequest&, const testsupport::LoopbackServer::Write& write) {
            write(testsupport::answer(200, "Content-Type: image/png\r\n", body));
        });
    ASSERT_TRUE(server.listening());
    const Atom loader = newLoader();
    {
        MethodFrameScope frame(core, code());
        call(loader, "load", {newRequest(server.url("/image.png")), context("onLoad")});
    }
    Events seen;
    ASSERT_TRUE(runUntilEvent(seen, "complete"));
    EXPECT_EQ(seen, (Events{"open", progress(0, file.size()), progress(file.size(), file.size()), "init",
                            "httpStatus status=200", "complete"}));
    ASSERT_NE(imageBitmap(loader), nullptr);
    EXPECT_TRUE(imageBitmap(loader)->hasBits());
    EXPECT_EQ(numberOf(get(loader, "contentLoaderInfo"), "width"), kWidth);
}

// While the job thread is held, the decode waits in its queue; what cancels it leaves
// no trace once the thread runs again: no "init", "complete" or content of the image.
TEST_F(LoaderDecodeOnLoadTest, ACancelledDecodeReportsNothing) {
    struct Case {
        const char* name;
        std::function<void(LoaderDecodeOnLoadTest&, Atom loader)> cancel;
        Events after;
    };
    const Bytes movie = [] {
        swfwriter::MovieDescription description;
        description.version = 12;
        description.frameSize = swfwriter::Rect{0, 2000, 0, 1000};
        description.frames.push_back({});
        return swfwriter::writeMovie(description);
    }();
    const Case cases[] = {
        {"unload", [](LoaderDecodeOnLoadTest& t, Atom loader) { t.call(loader, "unload"); }, {}},
        {"unloadAndStop",
         [](LoaderDecodeOnLoadTest& t, Atom loader) { t.call(loader, "unloadAndStop"); },
         {}},
        {"close",
         [](LoaderDecodeOnLoadTest& t, Atom loader) {
             EXPECT_EQ(t.raised([&] { t.call(loader, "close"); }).errorId,
                       coreplayer::PlayerErrorId::StreamNotOpen);
         },
         {}},
        {"a movie loaded instead",
         [&movie](LoaderDecodeOnLoadTest& t, Atom loader) { t.loadBytes(loader, movie); },
         {progress(0, movie.size()), progress(movie.size(), movie.size()), "init", "complete"}},
        {"another image loaded instead",
         [](LoaderDecodeOnLoadTest& t, Atom loader) { t.loadBytes(loader, jpegFile(), "onDemand"); },
         {progress(0, jpegFile().size()), progress(jpegFile().size(), jpegFile().size()), "init",
          "complete"}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<Gate> gate = holdJobThread();
        const Atom loader = newLoader();
        loadBytes(loader, pngFile());
        events();
        ASSERT_EQ(native(loader).loadState(), uint32_t(LoaderObject::kDecodePending)) << c.name;
        {
            MethodFrameScope frame(core, code());
            c.cancel(*this, loader);
        }
        EXPECT_NE(native(loader).loadState(), uint32_t(LoaderObject::kDecodePending)) << c.name;
        gate->open();
        drainJobThread();
        EXPECT_EQ(events(), c.after) << c.name;
        if (c.after.empty()) {
            EXPECT_EQ(native(loader).content(), nullptr) << c.name;
            EXPECT_EQ(native(loader).loadState(), uint32_t(LoaderObject::kIdle)) << c.name;
        } else {
            ASSERT_NE(native(loader).content(), nullptr) << c.name;
            EXPECT_EQ(numberOf(loader, "numChildren"), 1) << c.name;
        }
    }
}

// A cancel that meets the decode running waits for it; either way the load reports
// nothing more, and the Loader loads again.
TEST_F(LoaderDecodeOnLoadTest, AnUnloadRightAfterTheStartWaitsForNoStaleEvent) {
    const Bytes file = jpegFile();
    for (int round = 0; round < 20; ++round) {
        const Atom loader = newLoader();
        loadBytes(loader, file);
        events();
        {
            MethodFrameScope frame(core, code());
            call(loader, "unload");
        }
        drainJobThread();
        EXPECT_EQ(events(), Events{}) << round;
        loadBytes(loader, file);
        Events seen;
        ASSERT_TRUE(runUntilEvent(seen, "complete")) << round;
        EXPECT_EQ(seen,
                  (Events{progress(0, file.size()), progress(file.size(), file.size()), "init", "complete"}))
            << round;
    }
}

// The player's end stops its job thread with the decode still queued: the Loader lets
// it go without events.
TEST_F(LoaderDecodeOnLoadTest, APlayerEndingDuringADecodeDropsIt) {
    const std::shared_ptr<Gate> gate = holdJobThread();
    const Atom loader = newLoader();
    loadBytes(loader, pngFile());
    events();
    ASSERT_EQ(native(loader).loadState(), uint32_t(LoaderObject::kDecodePending));
    player->asyncMessageOwner.stopJobThread();
    EXPECT_TRUE(gate->opened);
    EXPECT_EQ(native(loader).loadState(), uint32_t(LoaderObject::kIdle));
    runFor(0.05);
    EXPECT_EQ(events(), Events{});
    EXPECT_EQ(native(loader).content(), nullptr);
}

}  // namespace
}  // namespace Quenvar
