#pragma once
// The data messages an MP4 or F4V file's structure stands for, as an FLV file would
// carry them in its script tags: "onMetaData" before the first sample, "onXMPData" for
// the XMP packet, "onTextData" for each timed-text sample and "onImageData" for each
// image. Each body is AMF0: the name, then one ECMA array of properties. A body for a
// script-VM stream starts with the AMF3 data message's 0 byte and carries images as
// AMF3 byte arrays.
//
// A timed-text sample comes from the file: every field of its modifier boxes is read
// only when all of its bytes lie inside the sample, and a sample that lies about a box
// builds nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/stream/container/Mp4Parser.h"

namespace coreplayer {

class Mp4MetaDataBuilder {
public:
    using Body = std::vector<uint8_t>;

    Mp4MetaDataBuilder(const Mp4Parser& parser, bool useAmf3) : m_parser(parser), m_useAmf3(useAmf3) {}

    Body buildOnMetaData() const;
    Body buildOnXmpData(const std::string& xmpText) const;
    // Nothing for a track the parser does not have, or a malformed sample.
    std::optional<Body> buildOnTextData(uint32_t track, const uint8_t* sample, size_t sampleLength) const;
    std::optional<Body> buildOnImageData(uint32_t track, const uint8_t* sample, size_t sampleLength) const;

private:
    const Mp4Parser& m_parser;
    bool m_useAmf3;
};

}  // namespace coreplayer
