// A file stream in its data-only state: its source hands on data messages alone, each
// delivered to script as it comes; the first media message brings the end marker, which
// tells script the play completed and ends the state.

#include <algorithm>

#include "tests/stream/FileStreamFixture.h"

using namespace filestreamfixtures;

namespace {

// Three data messages, then pictures from 1000 ms.
Bytes dataThenPictures() {
    Bytes file = flvHeader(1);
    append(file, flvTag(18, 0, dataBody("onMetaData", {{"title", "data first"}})));
    append(file, flvTag(18, 100, dataBody("onTextData", {{"text", "one"}})));
    append(file, flvTag(18, 200, dataBody("onTextData", {{"text", "two"}})));
    for (uint32_t t = 1000; t <= 1400; t += 40)
        append(file, flvTag(9, t, {uint8_t((t == 1000 ? 1 : 2) << 4 | 2), 0, 0, 0, uint8_t(t)}));
    return file;
}

TEST_F(FileStreamTest, TheDataOnlyStateDeliversItsDataAndEndsAtTheFirstPicture) {
    writeFile("data.flv", dataThenPictures());
    fileCore();
    play("data.flv");
    core->setDataOnly(true);
    ASSERT_TRUE(framesUntil([&] { return !core->dataOnly(); }));
    EXPECT_EQ(dataNames(), (std::vector<std::string>{"onMetaData", "onTextData", "onTextData"}));
    ASSERT_EQ(host.completions.size(), 1u) << "the end marker tells script the play completed";
    EXPECT_EQ(core->buffer().count(StreamQueue::kData), 0u);
    // The marker came once: later frames deliver nothing more of the state.
    for (int i = 0; i < 20; ++i) frame(5);
    EXPECT_EQ(host.completions.size(), 1u);
    core->close();
}

// The end marker is stamped 0 and is due whatever the data clock says; an ordinary
// message behind the clock waits.
TEST_F(FileStreamTest, TheDataOnlyEndMarkerIsDueWhateverTheClock) {
    fileCore();
    core->setBufferTime(100);
    core->setDataOnly(true);
    core->setStreamTime(5.0);
    core->setPaused(true);  // the data clock stands at the stream time
    ASSERT_EQ(core->dataClockMs(), 5000u);
    core->buffer().push(connection->message(18, 4000, {2, 0, 1, 'x'}), true);
    EXPECT_FALSE(core->deliverDataOnlyMessage()) << "behind the clock";
    core->buffer().releaseAll();
    core->buffer().push(connection->message(18, 0, {}), true);
    EXPECT_TRUE(core->deliverDataOnlyMessage());
    EXPECT_FALSE(core->dataOnly());
    EXPECT_EQ(host.completions.size(), 1u);
    core->close();
}

}  // namespace
