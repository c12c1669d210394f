#pragma once

// Writes a movie file from its description: the 8-byte file header, the frame
// header (size, rate, frame count) and the tag stream, stored as it is (FWS),
// through zlib (CWS) or through a raw LZMA1 stream behind its compressed
// length and five property bytes (ZWS). The file length in the header is
// always the length of the uncompressed file.
//
// A fault breaks one rule of the format and leaves the rest of the file sound,
// so a reader's test sees exactly the fault it asks for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/swf/MovieDescription.h"

namespace swfwriter {

enum class Fault {
    CutTag,               // the file ends halfway through the body of its last tag
    LengthWithBit31,      // the first tag has a long header whose length has bit 31 set
    TagCode100,           // a tag of code 100 before the first ShowFrame
    TagCode254,           // a tag of code 254 before the first ShowFrame
    LowerCaseSignature,   // "fws", "cws" or "zws"
    FileLengthUnder8,     // the header's file length is 7
    TrailingBytes,        // four bytes follow the end of the file
    OversizedFileLength,  // the header's file length is 1024 more than the file holds
    BadStyleIndex,        // the first style selection of the first shape is one past its array
    CutButtonRecord,      // the first button's tag ends inside its first record, after the depth
    CutMorphRecord,       // the first morph shape's tag ends halfway through its end edges
};

std::string_view faultName(Fault fault);
std::optional<Fault> faultNamed(std::string_view name);
const std::vector<Fault>& everyFault();

struct WriteOptions {
    std::vector<Fault> faults;
    bool has(Fault fault) const;
};

std::vector<uint8_t> writeMovie(const MovieDescription& movie, const WriteOptions& options = {});

// Splits a file into chunks of the given sizes, in order; what is left after
// them is one last chunk. A size of 0 repeats the size before it to the end.
std::vector<std::vector<uint8_t>> cutIntoChunks(const std::vector<uint8_t>& file,
                                                const std::vector<size_t>& sizes);

// Tag codes the writer uses or knows.
namespace TagCode {
constexpr uint16_t End = 0, ShowFrame = 1, DefineShape = 2, PlaceObject = 4, RemoveObject = 5, DefineBits = 6,
                   DefineButton = 7, JpegTables = 8, DefineButtonSound = 17, DefineButtonCxform = 23,
                   DefineButton2 = 34, SetBackgroundColor = 9, DefineBitsLossless = 20, DefineBitsJpeg2 = 21,
                   DefineShape2 = 22, PlaceObject2 = 26, RemoveObject2 = 28, DefineShape3 = 32,
                   DefineBitsJpeg3 = 35, DefineBitsLossless2 = 36, DefineSprite = 39, FrameLabel = 43,
                   DefineMorphShape = 46, DefineFont2 = 48, FileAttributes = 69, PlaceObject3 = 70,
                   DoAbcWithoutFlags = 72, DefineFontAlignZones = 73, DefineFont3 = 75, SymbolClass = 76,
                   DefineScalingGrid = 78, DoAbc = 82, DefineShape4 = 83, DefineMorphShape2 = 84,
                   DefineSceneAndFrameLabelData = 86, DefineBitsJpeg4 = 90, PlaceObject4 = 94;
constexpr uint16_t DefineFont = 10, DefineText = 11, DefineFontInfo = 13, DefineText2 = 33,
                   DefineEditText = 37, DefineFontInfo2 = 62, CSMTextSettings = 74, DefineFont4 = 91;
constexpr uint16_t DefineSound = 14, StartSound = 15, SoundStreamHead = 18, SoundStreamBlock = 19,
                   SoundStreamHead2 = 45;
}  // namespace TagCode

}  // namespace swfwriter
