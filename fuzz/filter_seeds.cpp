// Writes the seed inputs of fuzz_filters into the given folder: the filter lists of place
// records the movie writer makes (every record kind it writes, a list of several and one
// with a record of an unknown id), each behind the target's switch byte.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "display/swf/SParser.h"
#include "tools/swf/MovieWriter.h"

namespace sw = swfwriter;

namespace {

// The filter list of the movie's one PlaceObject3, which names nothing but a depth.
std::vector<uint8_t> filterListOf(const std::vector<sw::Filter>& filters) {
    // Rather than encode filters itself, this wraps them in a one-frame movie, has the movie
    // writer serialise it, and cuts the list back out of the file.
    sw::PlaceObject place;
    place.version = 3;
    place.move = true;
    place.filters = filters;
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 200, 0, 200};
    movie.frames.push_back(sw::Frame{std::nullopt, {place}});
    std::vector<uint8_t> file = sw::writeMovie(movie);
    // The signature starts with F only when the movie is uncompressed; otherwise the tags could
    // not be walked in place.
    if (file.size() < 8 || file[0] != 'F') return {};
    coreplayer::SParser parser;
    parser.attach(file.data(), 8, int32_t(file.size()));
    Zunder::SRECT frame;
    // The frame rectangle has a variable bit length, so it must be parsed, and the frame rate and
    // frame count words read after it, to reach the first tag.
    parser.getRect(frame);
    parser.getWord();
    parser.getWord();
    while (!parser.overrun && parser.pos < int32_t(file.size())) {
        // The low six bits are the length and the rest the tag code; 0x3F announces a 32-bit
        // length instead. For example, 0x11BF is code 70 with a long length.
        const uint16_t header = parser.getWord();
        int32_t length = header & 0x3F;
        if (length == 0x3F) length = int32_t(parser.getDWord());
        const int32_t body = parser.pos;
        // Two flag bytes and a two-byte depth come before the list, so a 30-byte body yields its
        // last 26 bytes.
        if (header >> 6 == 70 && length > 4)
            return std::vector<uint8_t>(file.begin() + body + 4, file.begin() + body + length);
        parser.pos = body + length;
    }
    return {};
}

void writeFilterSeed(const std::string& folder, const std::string& name, uint8_t switches,
                     const std::vector<sw::Filter>& filters) {
    const std::vector<uint8_t> list = filterListOf(filters);
    // An empty list means no filter record was found, and returning before the stream opens leaves
    // no file behind.
    if (list.empty()) return;
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(char(switches));
    out.write(reinterpret_cast<const char*>(list.data()), std::streamsize(list.size()));
}

// Fills in the parameters of all the kinds used below, so that callers need choose only the kind.
sw::Filter filterSeedOf(sw::Filter::Kind kind) {
    sw::Filter filter;
    filter.kind = kind;
    filter.color = sw::Rgba{30, 90, 220, 200};
    filter.shadowColor = sw::Rgba{0, 0, 0, 255};
    filter.angle = 0xC90F;
    filter.distance = 0x40000;
    filter.passes = 2;
    // In a 4 by 5 matrix stored by rows, steps of 6 hit entries 0, 6, 12 and 18, the diagonal that
    // keeps each channel.
    for (size_t i = 0; i < filter.colorMatrix.size(); i += 6) filter.colorMatrix[i] = 1.0f;
    // Colours and ratios pair up by index, so both lists need the same length.
    filter.gradientColors = {sw::Rgba{255, 255, 255, 0}, sw::Rgba{200, 40, 90, 255}};
    filter.gradientRatios = {0, 255};
    filter.matrixX = filter.matrixY = 3;
    // The kernel's nine entries match the 3 by 3 size and add up to 5, so this divisor preserves
    // overall brightness.
    filter.divisor = 5.0f;
    filter.kernel = {0, 1, 0, 1, 1, 1, 0, 1, 0};
    return filter;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    using Kind = sw::Filter::Kind;
    writeFilterSeed(folder, "drop-shadow", 0x1A, {filterSeedOf(Kind::DropShadow)});
    writeFilterSeed(folder, "blur", 0x12, {filterSeedOf(Kind::Blur)});
    sw::Filter innerGlow = filterSeedOf(Kind::Glow);
    innerGlow.inner = true;
    innerGlow.knockout = true;
    writeFilterSeed(folder, "inner-glow", 0x5B, {innerGlow});
    writeFilterSeed(folder, "bevel", 0x9A, {filterSeedOf(Kind::Bevel)});
    writeFilterSeed(folder, "colour-matrix", 0x09, {filterSeedOf(Kind::ColorMatrix)});
    writeFilterSeed(folder, "gradient-glow", 0x1B, {filterSeedOf(Kind::GradientGlow)});
    writeFilterSeed(folder, "gradient-bevel", 0x9B, {filterSeedOf(Kind::GradientBevel)});
    writeFilterSeed(folder, "convolution", 0x0C, {filterSeedOf(Kind::Convolution)});
    sw::Filter unknown;
    unknown.kind = Kind::Raw;
    // The format's own filter ids run from 0 to 7, so 9 matches none.
    unknown.rawId = 9;
    // The unknown record stands second, with known ones on both sides of it.
    writeFilterSeed(
        folder, "chain", 0x24,
        {filterSeedOf(Kind::Glow), unknown, filterSeedOf(Kind::Blur), filterSeedOf(Kind::ColorMatrix)});
    return 0;
}
