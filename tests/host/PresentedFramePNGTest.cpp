/*
 * Writes frames as PNG files, reads one back through libpng to compare its pixels, and expects a
 * runtime_error when writing is impossible.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "host/eagl/PresentedFramePNG.h"

using namespace host;

namespace {

// The process id in the folder name keeps test processes running at the same time from deleting
// each other's files.
std::filesystem::path scratchFile(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / ("host_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

}  // namespace

TEST(PresentedFramePNG, AWrittenFrameReadsBackEqual) {
    PresentedFrame frame{3, 2, {}};
    // The 24 bytes run from 0 to 253 in steps of 11 without wrapping, so all differ and a swapped
    // channel, pixel or row would show.
    for (uint8_t value = 0; value < 3 * 2 * 4; ++value) frame.rgba.push_back(uint8_t(value * 11));
    auto path = scratchFile("frame.png");
    writePresentedFramePNG(frame, path.string());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    // Must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGBA;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(pixels, frame.rgba);
    std::filesystem::remove_all(path.parent_path());
}

TEST(PresentedFramePNG, AFileThatCannotBeWrittenThrows) {
    PresentedFrame frame{1, 1, {1, 2, 3, 4}};
    EXPECT_THROW(writePresentedFramePNG(frame, "/nonexistent-folder/frame.png"), std::runtime_error);
    // Here the path is writable, so the error has to come from the frame having no pixels.
    PresentedFrame empty;
    EXPECT_THROW(writePresentedFramePNG(empty, scratchFile("empty.png").string()), std::runtime_error);
    std::filesystem::remove_all(scratchFile("empty.png").parent_path());
}
