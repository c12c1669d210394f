/*
 * Runs a file stream from its play command to the picture shown and the data delivered, with the
 * pieces around the core replaced by recorders. Helpers build an FLV clip in memory, writeFile
 * puts it in a temporary folder, and the host turns the played name into a path there. The core
 * opens its decoder through the environment's callback, which keeps a pointer to it for the test.
 * Nothing advances by itself: frame runs one decode step and one controller step, then moves the
 * clock. Tests call fileCore before play, and read the results from the host, the viewer and the
 * decoder.
 */
#pragma once
// A stream on a connection without a server, on virtual time: a recording decoder that
// gives each picture once the clock reaches it, a host that maps names to files of the
// test's folder or to downloads and records data messages and seek points, and a
// hand-built FLV clip.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "media/stream/FileStreamController.h"
#include "media/stream/container/StreamDataMessage.h"
#include "tests/player/ContainerWriters.h"
#include "tests/player/RecordingMediaDecoder.h"
#include "tests/stream/StreamFixture.h"

namespace filestreamfixtures {

using namespace coreplayer;
using containerfixtures::append;
using containerfixtures::Bytes;
using containerfixtures::flvHeader;
using containerfixtures::flvTag;

// A decoder that gives each picture once the clock reaches it (at once when forced).
class DueDecoder : public RecordingMediaDecoder {
public:
    bool submit(MediaMarker* marker) override {
        // Markers of other kinds go straight to the base class and never yield a picture. The lock
        // ends with this block, so the base class is called without it.
        if (marker->kind() == MediaMarker::kVideoData) {
            std::lock_guard guard(m_lock);
            m_due.push_back(marker->timestamp());
            submittedVideo.push_back(marker->timestamp());
        }
        return RecordingMediaDecoder::submit(marker);
    }
    bool getFrame(uint32_t playbackMs, DecodedFrame& frame, bool force) override {
        std::lock_guard guard(m_lock);
        // Pictures leave in the order they were submitted, one a call. With 40 and 80 waiting, a
        // call at 60 gives 40 and the next call at 60 gives nothing; a forced call at 60 would
        // give 80. Force does not help when the queue is empty.
        if (m_due.empty() || (!force && m_due.front() > playbackMs)) return false;
        frame.timestamp = m_due.front();
        // No pixels exist: the decoder's own address serves as a non-null surface, and the size is
        // fixed whatever the clip holds.
        frame.platformSurface = this;
        frame.width = 16;
        frame.height = 9;
        m_due.pop_front();
        return true;
    }
    void seek(uint32_t milliseconds) override {
        {
            std::lock_guard guard(m_lock);
            // Pictures not yet given are dropped, but the history stays and gets a mark, so a test
            // can tell what was submitted before the seek from what came after it.
            m_due.clear();
            submittedVideo.push_back(kSeekMark);
        }
        RecordingMediaDecoder::seek(milliseconds);
    }
    void drain() override {
        RecordingMediaDecoder::drain();
        // Video is reported drained within the call itself, even while pictures still wait in the
        // queue; those can still be fetched with getFrame.
        if (openedWith.listener) openedWith.listener->drained(DecoderListener::kVideoKind);
    }
    // Returns a copy taken under the lock, so the caller can compare it while the decoder goes on
    // taking markers.
    std::vector<uint32_t> videoTimes() {
        std::lock_guard guard(m_lock);
        return submittedVideo;
    }
    static constexpr uint32_t kSeekMark = 0xFFFFFFFF;

private:
    std::mutex m_lock;
    std::deque<uint32_t> m_due;
    std::vector<uint32_t> submittedVideo;
};

// An AMF0 string: type marker 2, a two-byte length, then the text. The length field limits the
// text to 65535 bytes.
inline Bytes amfString(const std::string& text) {
    Bytes out = {2};
    containerfixtures::putBE(out, text.size(), 2);
    containerfixtures::appendText(out, text);
    return out;
}

// A data message: the handler name, then an object of text members.
inline Bytes dataBody(const std::string& handler, std::vector<std::pair<std::string, std::string>> members) {
    Bytes out = amfString(handler);
    // Marker 3 opens an AMF0 object. Member names carry a length but no type marker, unlike their
    // values: title = "clip" becomes 0, 5, "title", 2, 0, 4, "clip". An empty name followed by 9
    // closes the object.
    out.push_back(3);
    for (const auto& [name, value] : members) {
        containerfixtures::putBE(out, name.size(), 2);
        containerfixtures::appendText(out, name);
        append(out, amfString(value));
    }
    append(out, {0, 0, 9});
    return out;
}

// Sorenson video at 25 pictures a second from 0 to `last` ms, a key picture every 200
// ms; "onMetaData" first, a cue point at 500 ms and (unless left out) the play's
// completion with the last picture.
inline Bytes clipFile(uint32_t last = 960, bool withPlayStatus = true) {
    Bytes file = flvHeader(1);
    append(file, flvTag(18, 0, dataBody("onMetaData", {{"title", "clip"}})));
    for (uint32_t t = 0; t <= last; t += 40) {
        // The type goes in the upper four bits and the codec, 2, in the lower: 0x12 at 0, 200 and
        // 400, 0x22 at 40 or 240. The last payload byte is the time modulo 256, so 960 is stored
        // as 192.
        const uint8_t frameType = t % 200 == 0 ? 1 : 2;
        append(file, flvTag(9, t, {uint8_t(frameType << 4 | 2), 0, 0, 0, uint8_t(t)}));
        // Written after the picture at 480 and before the one at 520, which keeps the tags in time
        // order. A clip whose `last` is below 480 has no cue point.
        if (t == 480) append(file, flvTag(18, 500, dataBody("onCuePoint", {{"name", "middle"}})));
    }
    if (withPlayStatus)
        append(file, flvTag(18, last, dataBody("onPlayStatus", {{"code", "NetStream.Play.Complete"}})));
    return file;
}

// The 25 times that clipFile writes with its default length; a change to its interval or default
// end has to be made here too.
inline std::vector<uint32_t> allPictures() {
    std::vector<uint32_t> times;
    for (uint32_t t = 0; t <= 960; t += 40) times.push_back(t);
    return times;
}

// Names starting "http:" are downloads; anything else is a file in the test's folder.
class TestFileHost : public FileStreamHost {
public:
    std::string resolveUrl(const std::string& name) override { return name; }
    bool allowUrl(const std::string& url) override { return url.find("forbidden") == std::string::npos; }
    // An empty path is the answer for a download, which has no local file.
    std::string localPath(const std::string& url) override {
        return url.rfind("http:", 0) == 0 ? std::string() : folder + "/" + url;
    }
    // The request is recorded and nothing is fetched.
    void requestDownload(const std::string& url, bool start) override {
        downloads.push_back(url + (start ? "" : " (no start)"));
    }
    // Stores the stream time and last shown picture at the moment of delivery, so tests can check
    // when data came as well as its order. A message without a readable handler name is listed as
    // "?".
    void deliverData(const net::RtmpMessage& message) override {
        const auto body = StreamDataMessage::bodyOf(message);
        const auto name = body ? StreamDataMessage::handlerName(*body) : std::nullopt;
        data.push_back(
            {name.value_or("?"), stream ? stream->streamTimeMs() : 0, viewer ? viewer->last() : 0xFFFFFFFF});
    }
    struct Delivered {
        std::string name;
        uint32_t streamTime;
        uint32_t lastPicture;
    };
    void seekPoint(double seconds, uint64_t position) override { seekPoints.push_back({seconds, position}); }
    // Names listed here map to their replacement, as the player maps application URLs.
    std::optional<std::string> mapMediaUrl(const std::string& url) override {
        const auto found = mapped.find(url);
        return found == mapped.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void cancelDownloads() override {
        ++cancels;
        policyChecks.clear();
    }
    // With `holdPolicyChecks`, a policy check waits in `policyChecks` until the test
    // answers it; cancelled downloads drop their checks.
    void afterPolicyCheck(const std::string& url, std::function<void()> then) override {
        if (!holdPolicyChecks) {
            then();
            return;
        }
        policyChecks.push_back({url, std::move(then)});
    }
    struct PolicyCheck {
        std::string url;
        std::function<void()> then;
    };
    void answerPolicyChecks() {
        // The list is moved out first, because an answer may ask for another check or cancel the
        // downloads, and either changes policyChecks. Checks added meanwhile wait for the next
        // call.
        std::vector<PolicyCheck> answered = std::move(policyChecks);
        policyChecks.clear();
        for (PolicyCheck& check : answered) check.then();
    }
    bool holdPolicyChecks = false;
    std::vector<PolicyCheck> policyChecks;
    SecurityContext* mediaContext(const std::string& url) override {
        mediaContextsAsked.push_back(url);
        return context;
    }
    void playComplete() override {
        completions.push_back(
            {"completion", stream ? stream->streamTimeMs() : 0, viewer ? viewer->last() : 0xFFFFFFFF});
        // Runs after the completion is recorded, so the callback already finds it in the list.
        if (onComplete) onComplete();
    }
    void nativeMetaData(double duration, int32_t width, int32_t height) override {
        char text[64];
        // A duration of 1.5 with a 16 by 9 picture is recorded as "1.5 16x9".
        std::snprintf(text, sizeof text, "%g %dx%d", duration, width, height);
        nativeMetaDataTold.push_back(text);
    }
    std::function<void()> onComplete;
    std::vector<std::string> nativeMetaDataTold;
    std::map<std::string, std::string> mapped;
    int cancels = 0;
    std::vector<std::string> mediaContextsAsked;
    SecurityContext* context = nullptr;
    std::vector<Delivered> completions;
    std::vector<std::pair<double, uint64_t>> seekPoints;
    std::string folder;
    std::vector<std::string> downloads;
    std::vector<Delivered> data;
    // Borrowed pointers: fileCore sets the stream and SetUp the viewer. Until then, deliveries are
    // recorded with time 0 and picture 0xFFFFFFFF.
    NetStreamCore* stream = nullptr;
    RecordingViewer* viewer = nullptr;
};

// Joins the host, viewer and decoder to one core, and gives tests the commands and frame loop to
// drive it.
class FileStreamTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        // Takes the place of the base fixture's connection, so it has to come after the base SetUp
        // and before a core is made.
        connection = std::make_unique<TestStreamConnection>("");
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/file-stream-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        host.folder = pattern;
        host.viewer = &viewer;
    }
    void TearDown() override {
        StreamFixture::TearDown();
        std::system(("rm -rf '" + host.folder + "'").c_str());
    }
    void writeFile(const std::string& name, const Bytes& bytes) {
        std::ofstream out(host.folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    NetStreamCore& fileCore(int32_t swfVersion = 17) {
        StreamEnvironment environment;
        environment.swfVersion = swfVersion;
        environment.openDecoder = [this](const MediaConfig& config, MediaFormat& format) -> MediaDecoder* {
            // The fixture never deletes the decoder. The member is null until the core opens one,
            // and then points at the latest opened.
            decoder = new DueDecoder();
            decoder->open(config, format);
            return decoder;
        };
        auto& stream = makeCore(std::move(environment));
        stream.setFileStreamHost(&host);
        stream.attachVideo(&viewer, &viewer.source, false);
        host.stream = &stream;
        return stream;
    }
    static StreamCall command(const std::string& name, std::vector<CommandValue> arguments = {}) {
        // The name sits between two nulls, so the first argument is at index 3.
        StreamCall call = {CommandValue::null(), CommandValue::of(name), CommandValue::null()};
        for (auto& argument : arguments) call.push_back(std::move(argument));
        return call;
    }
    void play(const std::string& name) { core->call(command("play", {CommandValue::of(name)})); }
    // One player frame: the decode step and the file's frame work.
    void frame(uint32_t ms) {
        core->decodeStep();
        // A stream that has not played a file may have no controller yet.
        if (core->fileController()) core->fileController()->frameStep();
        advanceMs(ms);
        // The stream's clock is virtual; this short real pause lets other threads run between
        // frames.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    template <class Done>
    bool framesUntil(Done done, uint32_t ms = 5) {
        // The limit is 20 seconds of real time, so a stalled stream fails the test instead of
        // hanging it. The condition is tested before each frame: if it already holds, no frame
        // runs. At 5 ms a frame, 960 ms of clip takes about 192 frames.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            frame(ms);
        }
        return true;
    }
    bool hasStatus(const std::vector<std::string>& statuses, const std::string& code) {
        return std::find(statuses.begin(), statuses.end(), code) != statuses.end();
    }
    // Plays until "NetStream.Play.Stop" and the completion's delivery.
    std::vector<std::string> playToTheEnd() {
        std::vector<std::string> statuses;
        const bool ended = framesUntil([&] {
            // Statuses are gathered over all the frames, since the stop and the completion data
            // may arrive in different ones. host.data is not cleared here, so entries from an
            // earlier play still count.
            for (auto& status : script.take()) statuses.push_back(status);
            return hasStatus(statuses, "NetStream.Play.Stop") && !host.data.empty() &&
                   host.data.back().name == "onPlayStatus";
        });
        EXPECT_TRUE(ended) << "shown up to " << viewer.last();
        return statuses;
    }
    std::vector<std::string> dataNames() {
        std::vector<std::string> names;
        for (const auto& delivered : host.data) names.push_back(delivered.name);
        return names;
    }

    TestFileHost host;
    RecordingViewer viewer;
    DueDecoder* decoder = nullptr;
};

}  // namespace filestreamfixtures
