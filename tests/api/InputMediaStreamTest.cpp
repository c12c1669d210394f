// An InputMediaStream over a media source, read through a MediaPromise as script does:
// the reader's thread makes the bytes available in steps of 8192, each step reported by
// one "progress" that the player must handle before the next step, then "complete";
// `close` answers "close"; a source that cannot load is one "ioError". The steps come
// through the player's message delivery, which the test pumps.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaBufferSource.h"
#include "api/media/MediaPromiseObject.h"
#include "api/media/MediaStreamReader.h"
#include "base/net/ASyncManager.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/SensorWorldTest.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Bytes 0, 1, 2, ... (mod 251) of a given size; loading fails when asked to.
class TestMediaSource final : public coreplayer::MediaBufferSource {
public:
    TestMediaSource(uint32_t size, bool loads) : m_size(size), m_loads(loads) {}
    bool read(void* destination, uint32_t offset, uint32_t size) override {
        if (!m_loaded || offset + uint64_t(size) > m_size) return false;
        auto* bytes = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t((offset + i) % 251);
        return true;
    }
    bool isLoaded() override { return m_loaded; }
    uint32_t availableSize() override { return m_loaded ? m_size : 0; }
    bool load() override { return m_loaded = m_loads; }

private:
    const uint32_t m_size;
    const bool m_loads;
    std::atomic<bool> m_loaded{false};
};

class InputMediaStreamTest : public SensorWorldTest {
protected:
    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        SensorWorldTest::SetUp();
    }
    void TearDown() override {
        // Streams die with the heap; their readers' threads end before the registry goes.
        SensorWorldTest::TearDown();
    }

    // A new stream over a source, kept alive by the test.
    InputMediaStreamObject* newStream(uint32_t size, bool loads = true) {
        auto* stream = dynamic_cast<InputMediaStreamObject*>(constructBlockClass(
            toplevel, ClassBlock::Api, abcblock::Api::vantor_media_InputMediaStream::classIndex, {}));
        keep(stream->toAtom());
        InputMediaStreamObject::attachSource(stream, std::make_unique<TestMediaSource>(size, loads));
        return stream;
    }
    // A promise over the stream, as the platform hands it out, heard by the describer.
    Atom newPromise(ScriptObject* stream, String* uri = nullptr) {
        auto* promise = dynamic_cast<MediaPromiseObject*>(constructBlockClass(
            toplevel, ClassBlock::Api, abcblock::Api::vantor_media_MediaPromise::classIndex, {}));
        const Atom atom = keep(promise->toAtom());
        promise->setSource(uri, core->internStringLatin1("image"), nullptr, stream);
        for (const char* type : {"progress", "complete", "close", "ioError"}) listen(atom, type, "describer");
        return atom;
    }
    static std::vector<std::string>& events() { return ListenerLog::ofThisThread().descriptions; }
    // Delivers the reader's notices until `done`; false when it never came.
    bool deliverUntil(const std::function<bool()>& done) {
        for (int pass = 0; pass < 2000000; ++pass) {
            player->pumpAsyncMessagesIfIdle(1000);
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool heard(const std::string& type) {
        for (const std::string& event : events())
            if (event.find("type=\"" + type + "\"") != std::string::npos) return true;
        return false;
    }
};

// The bytes arrive in steps of 8192, each one "progress" handled before the next, then
// "complete"; what arrived reads in order, and nothing past it.
TEST_F(InputMediaStreamTest, APromiseOpensItsStreamAndReflectsEachStepThenTheCompletion) {
    InputMediaStreamObject* stream = newStream(20000);
    const Atom promise = newPromise(stream);
    EXPECT_EQ(raised([&] { stream->readByte(); }).errorId, coreplayer::PlayerErrorId::StreamNotOpen)
        << "nothing reads before the source is loaded";
    EXPECT_EQ(call(promise, "open"), stream->toAtom());
    ASSERT_TRUE(deliverUntil([&] { return heard("complete"); }));
    const std::vector<std::string> expected = {
        "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=8192 "
        "bytesTotal=20000]",
        "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=16384 "
        "bytesTotal=20000]",
        "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=20000 "
        "bytesTotal=20000]",
        "[Event type=\"complete\" bubbles=false cancelable=false eventPhase=2]",
    };
    EXPECT_EQ(events(), expected);

    EXPECT_EQ(stream->get_bytesAvailable(), 20000u);
    EXPECT_EQ(stream->readUnsignedByte(), 0u);
    EXPECT_EQ(stream->readUnsignedInt(), 0x01020304u) << "big-endian by default";
    stream->set_endian(core->internStringLatin1("littleEndian"));
    EXPECT_EQ(stream->readUnsignedShort(), 0x0605u);
    // Skip to three bytes before the end: a 4-byte read fails and consumes nothing.
    auto* bytes =
        static_cast<ByteArrayObject*>(atomObject(keep(construct(definition("ByteArray", "vantor.utils")))));
    stream->readBytes(bytes, 0, 20000 - 7 - 3);
    EXPECT_EQ(bytes->byteArray().length(), 20000u - 10);
    EXPECT_EQ(stream->get_bytesAvailable(), 3u);
    EXPECT_EQ(raised([&] { stream->readInt(); }).errorId, ErrorId::EndOfFileEncountered);
    EXPECT_EQ(stream->get_bytesAvailable(), 3u);
    EXPECT_EQ(stream->readUnsignedByte(), uint32_t((20000 - 3) % 251));
}

TEST_F(InputMediaStreamTest, SettingsRefuseUnknownValues) {
    InputMediaStreamObject* stream = newStream(16);
    EXPECT_EQ(raised([&] { stream->set_objectEncoding(1); }).errorId, ErrorId::ParameterNotAccepted);
    EXPECT_EQ(stream->get_objectEncoding(), 3u);
    stream->set_objectEncoding(0);
    EXPECT_EQ(stream->get_objectEncoding(), 0u);
    EXPECT_EQ(raised([&] { stream->set_endian(core->internStringLatin1("middle")); }).errorId,
              ErrorId::ParameterNotAccepted);
    EXPECT_EQ(textOf(stream->get_endian()->toAtom()), "bigEndian");
    EXPECT_EQ(raised([&] { stream->set_endian(nullptr); }).errorId, ErrorId::NullPointer);
}

// A close before the end stops the steps: "close" comes and "complete" never does; after
// the stream's "close" its events no longer reach the promise.
TEST_F(InputMediaStreamTest, ACloseBeforeTheEndAnswersCloseAndDetachesThePromise) {
    InputMediaStreamObject* stream = newStream(100000);
    const Atom promise = newPromise(stream);
    call(promise, "open");
    // Closed before any notice is handled: the reader makes at most one step available
    // (each waits for the last to be handled), so the stream cannot reach its end first,
    // however the threads run.
    call(promise, "close");
    ASSERT_TRUE(deliverUntil([&] { return heard("close"); }));
    EXPECT_FALSE(heard("complete"));
    EXPECT_EQ(events().back(), "[Event type=\"close\" bubbles=false cancelable=false eventPhase=2]");
    const size_t heardBefore = events().size();
    stream->dispatchPlainEvent(core->internStringLatin1("progress"));
    EXPECT_EQ(events().size(), heardBefore) << "the promise stopped listening";
}

// A source that cannot load is one "ioError" with 2032 on the promise (through
// reportError); reportError itself dispatches whatever it is given.
TEST_F(InputMediaStreamTest, ASourceThatCannotLoadIsOneStreamError) {
    InputMediaStreamObject* stream = newStream(100, false);
    const Atom promise = newPromise(stream);
    call(promise, "open");
    ASSERT_TRUE(deliverUntil([&] { return heard("ioError"); }));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("[IOErrorEvent type=\"ioError\""), std::string::npos) << events()[0];
    EXPECT_NE(events()[0].find("errorID=2032"), std::string::npos) << events()[0];
    EXPECT_EQ(raised([&] { stream->readByte(); }).errorId, coreplayer::PlayerErrorId::StreamNotOpen);

    const Atom error = construct(definition("ErrorEvent", "vantor.events"),
                                 {text("ioError"), kFalseAtom, kFalseAtom, text("told"), number(7)});
    call(promise, "reportError", {error});
    ASSERT_EQ(events().size(), 2u);
    EXPECT_NE(events()[1].find("text=\"told\""), std::string::npos) << events()[1];
}

// The registry asks a busy reader to stop when its player shuts down: the load in flight
// ends with "close" and no "complete".
TEST_F(InputMediaStreamTest, AStopRequestEndsALoadInFlightWithClose) {
    InputMediaStreamObject* stream = newStream(64 * 1024 * 1024);
    const Atom promise = newPromise(stream);
    call(promise, "open");
    ASSERT_TRUE(deliverUntil([&] { return heard("progress"); }));
    EXPECT_LT(stream->get_bytesAvailable(), 64u * 1024 * 1024);
    Zunder::NetworkASync* reader = stream->reader();
    EXPECT_FALSE(reader->idle()) << "the thread runs";
    reader->stop();
    ASSERT_TRUE(deliverUntil([&] { return heard("close"); })) << "a stopped load answers close";
    EXPECT_FALSE(heard("complete"));
}

// Without a URI and a stream a promise opens nothing and names no file.
TEST_F(InputMediaStreamTest, APromiseOfNothingOpensNothing) {
    const Atom promise = newPromise(nullptr);
    EXPECT_EQ(call(promise, "open"), kNullObjectAtom);
    EXPECT_EQ(get(promise, "file"), kNullObjectAtom);
    EXPECT_EQ(get(promise, "isAsync"), kTrueAtom);
    call(promise, "close");
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace Quenvar
