// The native views demo run as a user runs it, headless: its movie opens a StageText and
// a StageWebView, and the scripted session on them (a load, focus and typing, a tap into
// the page, a link followed and one that fails) gives the movie exactly these events,
// in order; the page's snapshot, written as a PNG, is the web view's test pattern over
// the whole stage.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/webkit/WKWebView.h"
#include "tests/ios/launch/MainCommandProcess.h"

namespace ios {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(NativeViewsRun, TheSessionsEventsReachTheMovieAndThePagesSnapshotIsWritten) {
    const fs::path folder = fs::path(NATIVE_VIEWS_RUNS_DIR) / "session";
    testing::MainCommandProcess run(folder, {"--every", "1000", "--out", (folder / "out").string()}, nullptr,
                                    NATIVE_VIEWS_PATH);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.waitUpTo(600), 0) << run.output() << run.errors();
    EXPECT_NE(run.output().find("Wrote the page's snapshot to " + (folder / "out" / "snapshot.png").string()),
              std::string::npos)
        << run.output();

    // The field hears the keyboard go twice: from its own controller, and from the
    // classic editor's keyboard tracking, which reports every hide to the stage's focus
    // (the field's stage object) under the newest behaviour switches its bundle gets.
    const std::vector<std::string> expected = {
        "opened a StageText and a StageWebView",
        "session: the page loads",
        "webView locationChange http://example.test/",
        "webView complete http://example.test/",
        "snapshot 2060c0",
        "session: the field takes the focus",
        "stageText focusIn hello",
        "stageText softKeyboardActivate hello",
        "session: \" world\" is typed",
        "stageText change hello world",
        "session: the field gives the focus up",
        "stageText softKeyboardDeactivate hello world",
        "stageText softKeyboardDeactivate hello world",
        "session: a tap into the page",
        "webView focusIn http://example.test/",
        "session: a link is followed",
        "webView locationChanging http://example.test/",
        "webView locationChange http://example.test/next",
        "webView complete http://example.test/next",
        "snapshot 2060c0",
        "session: a link fails",
        "webView locationChanging http://example.test/next",
        "webView error http://example.test/next",
    };
    EXPECT_EQ(linesOf(folder / "out" / "trace.txt"), expected);

    cairo_surface_t* snapshot =
        cairo_image_surface_create_from_png((folder / "out" / "snapshot.png").c_str());
    ASSERT_EQ(cairo_surface_status(snapshot), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(snapshot), 512);
    ASSERT_EQ(cairo_image_surface_get_height(snapshot), 384);
    const uint8_t* pixels = cairo_image_surface_get_data(snapshot);
    const int stride = cairo_image_surface_get_stride(snapshot);
    const auto rgb = [&](int x, int y) {
        uint32_t word;
        std::memcpy(&word, pixels + y * stride + x * 4, 4);
        return word & 0xFFFFFF;
    };
    const uint32_t a = host::WKWebView::kPatternColourA & 0xFFFFFF,
                   b = host::WKWebView::kPatternColourB & 0xFFFFFF;
    // Columns 8 pixels wide, from the top left to the bottom right, where the turning
    // square lies under the snapshot.
    struct Point {
        int x, y;
        uint32_t colour;
    };
    for (const Point& p : {Point{0, 0, a},
                           {7, 383, a},
                           {8, 0, b},
                           {15, 200, b},
                           {16, 100, a},
                           {268, 40, b},
                           {496, 368, a},
                           {503, 383, a},
                           {511, 383, b}})
        EXPECT_EQ(rgb(p.x, p.y), p.colour) << p.x << ", " << p.y;
    cairo_surface_destroy(snapshot);
}

}  // namespace
}  // namespace ios
