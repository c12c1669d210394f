#include "tools/swf/MovieWriter.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tools/swf/ShapeWriter.h"

namespace swfwriter {
namespace {

constexpr size_t kShortLengthLimit = 0x3F;
constexpr uint32_t kKeyPressEvent = 0x20000;

struct FaultEntry {
    Fault fault;
    std::string_view name;
};

constexpr FaultEntry kFaults[] = {
    {Fault::CutTag, "cut-tag"},
    {Fault::LengthWithBit31, "length-with-bit-31"},
    {Fault::TagCode100, "tag-code-100"},
    {Fault::TagCode254, "tag-code-254"},
    {Fault::LowerCaseSignature, "lower-case-signature"},
    {Fault::FileLengthUnder8, "file-length-under-8"},
    {Fault::TrailingBytes, "trailing-bytes"},
    {Fault::OversizedFileLength, "oversized-file-length"},
    {Fault::BadStyleIndex, "bad-style-index"},
    {Fault::CutButtonRecord, "cut-button-record"},
    {Fault::CutMorphRecord, "cut-morph-record"},
};

// The bitmap definitions are read again from their headers, which they always
// carry in the long form.
bool alwaysTakesLongHeader(uint16_t code) {
    for (uint16_t bitmapCode :
         {TagCode::DefineBits, TagCode::DefineBitsLossless, TagCode::DefineBitsJpeg2,
          TagCode::DefineBitsJpeg3, TagCode::DefineBitsLossless2, TagCode::DefineBitsJpeg4})
        if (code == bitmapCode) return true;
    return false;
}

void writeTagHeader(ByteWriter& out, uint16_t code, uint32_t length, bool longForm) {
    if (code > 1023) throw std::invalid_argument("a tag code is at most 1023");
    if (!longForm && !alwaysTakesLongHeader(code) && length < kShortLengthLimit) {
        out.u16(uint16_t(code << 6 | length));
        return;
    }
    out.u16(uint16_t(code << 6 | kShortLengthLimit));
    out.u32(length);
}

std::vector<uint8_t> zlibCompressed(const std::vector<uint8_t>& data) {
    uLongf length = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress the movie");
    out.resize(length);
    return out;
}

void writeFilter(ByteWriter& out, const Filter& filter) {
    auto shadowBits = [&] {
        out.bit(filter.inner);
        out.bit(filter.knockout);
        out.bit(filter.compositeSource);
        out.unsignedBits(filter.passes, 5);
        out.alignToByte();
    };
    switch (filter.kind) {
        case Filter::Kind::DropShadow:
            out.u8(0);
            writeRgba(out, filter.color);
            for (int32_t fixed : {filter.blurX, filter.blurY, filter.angle, filter.distance})
                out.u32(uint32_t(fixed));
            out.u16(filter.strength);
            shadowBits();
            break;
        case Filter::Kind::Blur:
            out.u8(1);
            out.u32(uint32_t(filter.blurX));
            out.u32(uint32_t(filter.blurY));
            out.unsignedBits(filter.passes, 5);
            out.unsignedBits(0, 3);
            break;
        case Filter::Kind::Glow:
            out.u8(2);
            writeRgba(out, filter.color);
            out.u32(uint32_t(filter.blurX));
            out.u32(uint32_t(filter.blurY));
            out.u16(filter.strength);
            shadowBits();
            break;
        case Filter::Kind::Bevel:
            out.u8(3);
            writeRgba(out, filter.color);
            writeRgba(out, filter.shadowColor);
            for (int32_t fixed : {filter.blurX, filter.blurY, filter.angle, filter.distance})
                out.u32(uint32_t(fixed));
            out.u16(filter.strength);
            out.bit(filter.inner);
            out.bit(filter.knockout);
            out.bit(filter.compositeSource);
            out.bit(filter.onTop);
            out.unsignedBits(filter.passes, 4);
            out.alignToByte();
            break;
        case Filter::Kind::GradientGlow:
        case Filter::Kind::GradientBevel:
            out.u8(filter.kind == Filter::Kind::GradientGlow ? 4 : 7);
            out.u8(uint8_t(filter.gradientColors.size()));
            for (const Rgba& stop : filter.gradientColors) writeRgba(out, stop);
            for (size_t i = 0; i < filter.gradientColors.size(); ++i)
                out.u8(i < filter.gradientRatios.size() ? filter.gradientRatios[i] : 0);
            for (int32_t fixed : {filter.blurX, filter.blurY, filter.angle, filter.distance})
                out.u32(uint32_t(fixed));
            out.u16(filter.strength);
            out.bit(filter.inner);
            out.bit(filter.knockout);
            out.bit(filter.compositeSource);
            out.bit(filter.onTop);
            out.unsignedBits(filter.passes, 4);
            out.alignToByte();
            break;
        case Filter::Kind::Convolution:
            out.u8(5);
            out.u8(filter.matrixX);
            out.u8(filter.matrixY);
            out.f32(filter.divisor);
            out.f32(filter.bias);
            for (size_t i = 0; i < size_t(filter.matrixX) * filter.matrixY; ++i)
                out.f32(i < filter.kernel.size() ? filter.kernel[i] : 0.0f);
            writeRgba(out, filter.color);
            out.u8(uint8_t((filter.clamp ? 2 : 0) | (filter.preserveAlpha ? 1 : 0)));
            break;
        case Filter::Kind::ColorMatrix:
            out.u8(6);
            for (float entry : filter.colorMatrix) out.f32(entry);
            break;
        case Filter::Kind::Raw:
            out.u8(filter.rawId);
            out.bytes(filter.rawRecord);
            break;
    }
}

// Writes one timeline's tags. The positions of the main timeline's tags are
// kept so a fault can cut the last of them.
class TagStreamWriter {
public:
    TagStreamWriter(const MovieDescription& movie, const WriteOptions& options)
        : m_movie(movie), m_options(options) {}

    std::vector<uint8_t> mainTimeline() {
        ByteWriter out;
        if (m_movie.fileAttributes) {
            ByteWriter body;
            body.u32(*m_movie.fileAttributes);
            tag(out, TagCode::FileAttributes, body.data());
        }
        if (!m_movie.scenes.empty()) tag(out, TagCode::DefineSceneAndFrameLabelData, sceneData());
        frames(out, m_movie.frames);
        tag(out, TagCode::End, {});
        return out.data();
    }

    // Where the body of the last main-timeline tag with a body starts, and its length.
    std::pair<size_t, size_t> lastTagBody() const {
        for (auto it = m_bodies.rbegin(); it != m_bodies.rend(); ++it)
            if (it->second > 0) return *it;
        throw std::invalid_argument("no tag with a body to cut");
    }

private:
    void tag(ByteWriter& out, uint16_t code, const std::vector<uint8_t>& body) {
        bool bit31 = m_mainTimeline && m_options.has(Fault::LengthWithBit31) && !m_bit31Written;
        writeTagHeader(out, code, uint32_t(body.size()) | (bit31 ? 0x80000000u : 0), bit31);
        m_bit31Written |= bit31;
        if (m_mainTimeline) m_bodies.emplace_back(out.size(), body.size());
        out.bytes(body);
    }

    std::vector<uint8_t> sceneData() const {
        ByteWriter body;
        body.encodedU32(uint32_t(m_movie.scenes.size()));
        for (const SceneEntry& scene : m_movie.scenes) {
            body.encodedU32(scene.frameOffset);
            body.string(scene.name);
        }
        uint32_t labels = 0;
        for (const Frame& frame : m_movie.frames) labels += frame.label ? 1 : 0;
        body.encodedU32(labels);
        for (size_t number = 0; number < m_movie.frames.size(); ++number) {
            if (!m_movie.frames[number].label) continue;
            body.encodedU32(uint32_t(number));
            body.string(*m_movie.frames[number].label);
        }
        return body.data();
    }

    static bool isDefinition(const Tag& item) {
        return std::holds_alternative<Shape>(item) || std::holds_alternative<MorphShape>(item) ||
               std::holds_alternative<Bitmap>(item) || std::holds_alternative<Sprite>(item) ||
               std::holds_alternative<Font>(item) || std::holds_alternative<FontInfo>(item) ||
               std::holds_alternative<Text>(item) || std::holds_alternative<EditText>(item) ||
               std::holds_alternative<FontAlignZones>(item) || std::holds_alternative<Button>(item) ||
               std::holds_alternative<ButtonCxform>(item) || std::holds_alternative<ButtonSound>(item) ||
               std::holds_alternative<ImageTag>(item) || std::holds_alternative<JpegTables>(item) ||
               std::holds_alternative<DefineSound>(item) || std::holds_alternative<ScalingGrid>(item) ||
               std::holds_alternative<Font4>(item) || std::holds_alternative<CsmTextSettings>(item);
    }

    void frames(ByteWriter& out, const std::vector<Frame>& timeline) {
        for (const Frame& frame : timeline) {
            if (frame.label) {
                ByteWriter body;
                body.string(*frame.label);
                tag(out, TagCode::FrameLabel, body.data());
            }
            for (const Tag& item : frame.tags) {
                if (!m_mainTimeline && isDefinition(item))
                    throw std::invalid_argument("a sprite's timeline holds no definitions");
                std::visit([&](const auto& value) { write(out, value); }, item);
            }
            if (m_mainTimeline && !m_unknownTagsWritten) {
                if (m_options.has(Fault::TagCode100)) tag(out, 100, {1, 2, 3, 4});
                if (m_options.has(Fault::TagCode254)) tag(out, 254, {1, 2, 3, 4});
                m_unknownTagsWritten = true;
            }
            tag(out, TagCode::ShowFrame, {});
        }
    }

    ShapeFaults takeShapeFaults() {
        ShapeFaults faults{m_options.has(Fault::BadStyleIndex) && !m_shapeFaultWritten};
        m_shapeFaultWritten |= faults.badStyleIndex;
        return faults;
    }

    void write(ByteWriter& out, const Shape& shape) {
        static constexpr uint16_t codes[] = {TagCode::DefineShape, TagCode::DefineShape2,
                                             TagCode::DefineShape3, TagCode::DefineShape4};
        std::vector<uint8_t> body = defineShapeBody(shape, takeShapeFaults());
        tag(out, codes[shape.version - 1], body);
    }

    void write(ByteWriter& out, const MorphShape& morph) {
        ShapeFaults faults = takeShapeFaults();
        faults.cutEndEdges = m_options.has(Fault::CutMorphRecord) && !m_morphFaultWritten;
        m_morphFaultWritten |= faults.cutEndEdges;
        std::vector<uint8_t> body = defineMorphShapeBody(morph, faults);
        tag(out, morph.version == 2 ? TagCode::DefineMorphShape2 : TagCode::DefineMorphShape, body);
    }

    void write(ByteWriter& out, const Bitmap& bitmap) {
        const size_t count = size_t(bitmap.width) * bitmap.height;
        const bool indexed = bitmap.format == 3;
        if (bitmap.format < 3 || bitmap.format > 5)
            throw std::invalid_argument("a bitmap has format 3, 4 or 5");
        if ((indexed ? bitmap.indices.size() : bitmap.pixels.size()) != count)
            throw std::invalid_argument("a bitmap has width times height pixels");
        if (indexed && (bitmap.palette.empty() || bitmap.palette.size() > 256))
            throw std::invalid_argument("an indexed bitmap has 1 to 256 colours");
        ByteWriter pixels;
        for (const Rgba& colour : bitmap.palette) {
            if (!indexed) break;
            writeRgb(pixels, colour);
            if (bitmap.version == 2) pixels.u8(colour.alpha);
        }
        const size_t rowBytes = bitmap.format == 3   ? (bitmap.width + 3u) / 4 * 4
                                : bitmap.format == 4 ? (2u * bitmap.width + 3) / 4 * 4
                                                     : 4u * bitmap.width;
        for (size_t y = 0; y < bitmap.height; ++y) {
            const size_t rowStart = pixels.data().size();
            for (size_t x = 0; x < bitmap.width; ++x) {
                const size_t at = y * bitmap.width + x;
                if (indexed) {
                    pixels.u8(bitmap.indices[at]);
                    continue;
                }
                const Rgba& pixel = bitmap.pixels[at];
                if (bitmap.format == 4) {
                    const uint16_t word =
                        uint16_t((pixel.red >> 3) << 10 | (pixel.green >> 3) << 5 | (pixel.blue >> 3));
                    pixels.u8(uint8_t(word >> 8));
                    pixels.u8(uint8_t(word));
                    continue;
                }
                if (bitmap.version == 1) {
                    pixels.u8(0);  // reserved
                    writeRgb(pixels, pixel);
                    continue;
                }
                auto premultiplied = [&](uint8_t channel) {
                    return uint8_t((channel * pixel.alpha + 127) / 255);
                };
                pixels.u8(pixel.alpha);
                pixels.u8(premultiplied(pixel.red));
                pixels.u8(premultiplied(pixel.green));
                pixels.u8(premultiplied(pixel.blue));
            }
            while (pixels.data().size() - rowStart < rowBytes) pixels.u8(0);
        }
        ByteWriter body;
        body.u16(bitmap.id);
        body.u8(bitmap.format);
        body.u16(bitmap.width);
        body.u16(bitmap.height);
        if (indexed) body.u8(uint8_t(bitmap.palette.size() - 1));
        body.bytes(zlibCompressed(pixels.data()));
        tag(out, bitmap.version == 1 ? TagCode::DefineBitsLossless : TagCode::DefineBitsLossless2,
            body.data());
    }

    void write(ByteWriter& out, const ImageTag& image) {
        const bool withAlpha =
            image.code == TagCode::DefineBitsJpeg3 || image.code == TagCode::DefineBitsJpeg4;
        if (!withAlpha && image.code != TagCode::DefineBits && image.code != TagCode::DefineBitsJpeg2)
            throw std::invalid_argument("an image tag is DefineBits or DefineBitsJPEG2, 3 or 4");
        ByteWriter body;
        body.u16(image.id);
        if (withAlpha) body.u32(uint32_t(image.image.size()));
        if (image.code == TagCode::DefineBitsJpeg4) body.u16(image.deblocking);
        body.bytes(image.image);
        if (image.alphaStream) {
            body.bytes(*image.alphaStream);
        } else if (withAlpha && !image.alpha.empty()) {
            body.bytes(zlibCompressed(image.alpha));
        }
        tag(out, image.code, body.data());
    }

    void write(ByteWriter& out, const JpegTables& tables) { tag(out, TagCode::JpegTables, tables.tables); }

    // A glyph without records is the empty shape: one fill bit, no line bits, the end record.
    void write(ByteWriter& out, const Font& font) {
        const size_t count = font.glyphs.size();
        bool wideCodes = font.wideCodes;
        for (const Font::Glyph& glyph : font.glyphs) wideCodes = wideCodes || glyph.code > 0xFF;
        std::vector<std::vector<uint8_t>> outlines;
        size_t outlineBytes = 0;
        for (const Font::Glyph& glyph : font.glyphs) {
            outlines.push_back(glyph.outline.records.empty() ? std::vector<uint8_t>{0x10, 0x00}
                                                             : glyphShapeBody(glyph.outline));
            outlineBytes += outlines.back().size();
        }
        if (font.version == 1) {
            ByteWriter body;
            body.u16(font.id);
            size_t at = count * 2;
            for (size_t i = 0; i < count; ++i) {
                body.u16(uint16_t(at));
                at += outlines[i].size();
            }
            for (const std::vector<uint8_t>& outline : outlines) body.bytes(outline);
            tag(out, TagCode::DefineFont, body.data());
            return;
        }
        const size_t entrySize = font.wideOffsets ? 4 : 2;
        if (!font.wideOffsets && (count + 1) * entrySize + outlineBytes > 0xFFFF)
            throw std::invalid_argument("a font's outlines need wide offsets");
        ByteWriter body;
        body.u16(font.id);
        body.u8(uint8_t((font.layout ? 0x80 : 0) | (font.wideOffsets ? 0x08 : 0) | (wideCodes ? 0x04 : 0) |
                        (font.italic ? 0x02 : 0) | (font.bold ? 0x01 : 0)));
        body.u8(1);  // language
        body.u8(uint8_t(font.name.size()));
        body.bytes(reinterpret_cast<const uint8_t*>(font.name.data()), font.name.size());
        body.u16(uint16_t(count));
        auto offset = [&](size_t value) {
            font.wideOffsets ? body.u32(uint32_t(value)) : body.u16(uint16_t(value));
        };
        size_t at = (count + 1) * entrySize;
        for (size_t i = 0; i < count; ++i) {
            offset(at);
            at += outlines[i].size();
        }
        offset(at);
        for (const std::vector<uint8_t>& outline : outlines) body.bytes(outline);
        auto code = [&](uint16_t value) { wideCodes ? body.u16(value) : body.u8(uint8_t(value)); };
        for (const Font::Glyph& glyph : font.glyphs) code(glyph.code);
        if (font.layout) {
            body.u16(uint16_t(font.layout->ascent));
            body.u16(uint16_t(font.layout->descent));
            body.u16(uint16_t(font.layout->leading));
            for (const Font::Glyph& glyph : font.glyphs) body.u16(uint16_t(glyph.advance));
            for (const Font::Glyph& glyph : font.glyphs) writeRect(body, glyph.bounds);
            body.u16(uint16_t(font.layout->kerning.size()));
            for (const auto& [first, second, adjustment] : font.layout->kerning) {
                code(first);
                code(second);
                body.u16(uint16_t(adjustment));
            }
        }
        tag(out, font.version == 2 ? TagCode::DefineFont2 : TagCode::DefineFont3, body.data());
    }

    void write(ByteWriter& out, const FontInfo& info) {
        bool wideCodes = info.wideCodes;
        for (uint16_t code : info.codes) wideCodes = wideCodes || code > 0xFF;
        ByteWriter body;
        body.u16(info.fontId);
        body.u8(uint8_t(info.name.size()));
        body.bytes(reinterpret_cast<const uint8_t*>(info.name.data()), info.name.size());
        body.u8(uint8_t(info.moreFlags | (info.italic ? 0x04 : 0) | (info.bold ? 0x02 : 0) |
                        (wideCodes ? 0x01 : 0)));
        if (info.second) body.u8(info.language);
        for (uint16_t code : info.codes) wideCodes ? body.u16(code) : body.u8(uint8_t(code));
        tag(out, info.second ? TagCode::DefineFontInfo2 : TagCode::DefineFontInfo, body.data());
    }

    void write(ByteWriter& out, const Text& text) {
        const bool withAlpha = text.version == 2;
        uint32_t widestIndex = 0;
        std::vector<int32_t> advances;
        for (const TextRecord& record : text.records)
            for (const auto& [index, advance] : record.glyphs) {
                widestIndex = std::max(widestIndex, index);
                advances.push_back(advance);
            }
        int advanceBits = 0;
        for (int32_t advance : advances) advanceBits = std::max(advanceBits, signedBitsFor(advance));
        const int glyphBits = unsignedBitsFor(widestIndex);
        ByteWriter body;
        body.u16(text.id);
        writeRect(body, text.bounds);
        writeMatrix(body, text.matrix);
        body.u8(uint8_t(glyphBits));
        body.u8(uint8_t(advanceBits));
        for (const TextRecord& record : text.records) {
            if (record.glyphs.size() > 0xFF)
                throw std::invalid_argument("a text record holds 255 glyphs at most");
            body.u8(uint8_t(0x80 | (record.fontId ? 0x08 : 0) | (record.color ? 0x04 : 0) |
                            (record.y ? 0x02 : 0) | (record.x ? 0x01 : 0)));
            if (record.fontId) body.u16(*record.fontId);
            if (record.color) withAlpha ? writeRgba(body, *record.color) : writeRgb(body, *record.color);
            if (record.x) body.u16(uint16_t(*record.x));
            if (record.y) body.u16(uint16_t(*record.y));
            if (record.fontId) body.u16(record.height);
            body.u8(uint8_t(record.glyphs.size()));
            for (const auto& [index, advance] : record.glyphs) {
                body.unsignedBits(index, glyphBits);
                body.signedBits(advance, advanceBits);
            }
            body.alignToByte();
        }
        body.u8(0);
        tag(out, withAlpha ? TagCode::DefineText2 : TagCode::DefineText, body.data());
    }

    // Flags: bit 2 the font has data, bit 1 italic, bit 0 bold; the name ends with a 0.
    void write(ByteWriter& out, const Font4& font) {
        ByteWriter body;
        body.u16(font.id);
        body.u8(uint8_t((font.data.empty() ? 0 : 4) | (font.italic ? 2 : 0) | (font.bold ? 1 : 0)));
        body.string(font.name);
        body.bytes(font.data);
        tag(out, TagCode::DefineFont4, body.data());
    }

    // The renderer in bits 6-7 and the grid fit in bits 3-5, then the two floats and a
    // reserved byte.
    void write(ByteWriter& out, const CsmTextSettings& settings) {
        ByteWriter body;
        body.u16(settings.textId);
        body.u8(uint8_t((settings.renderer & 3) << 6 | (settings.gridFit & 7) << 3));
        body.f32(settings.thickness);
        body.f32(settings.sharpness);
        body.u8(0);
        tag(out, TagCode::CSMTextSettings, body.data());
    }

    void write(ByteWriter& out, const FontAlignZones& zones) {
        ByteWriter body;
        body.u16(zones.fontId);
        body.u8(uint8_t(zones.csmHint << 6));
        for (const FontAlignZones::Record& record : zones.records) {
            body.u8(uint8_t(record.entries.size()));
            for (uint32_t entry : record.entries) body.u32(entry);
            body.u8(record.mask);
        }
        tag(out, TagCode::DefineFontAlignZones, body.data());
    }

    // The second form's action offset counts from its own field and is 0 without conditions.
    void write(ByteWriter& out, const Button& button) {
        const bool second = button.version == 2;
        ByteWriter records;
        for (const ButtonRecord& record : button.records) {
            records.u8(uint8_t((record.states & 0x0F) | (second && record.blendMode ? 0x20 : 0)));
            records.u16(record.characterId);
            records.u16(record.depth);
            writeMatrix(records, record.matrix);
            if (second) writeColorTransform(records, record.colorTransform, true);
            if (second && record.blendMode) records.u8(*record.blendMode);
        }
        std::vector<uint8_t> recordBytes = records.data();
        const bool cut =
            m_options.has(Fault::CutButtonRecord) && !m_buttonFaultWritten && !recordBytes.empty();
        if (cut) {
            m_buttonFaultWritten = true;
            recordBytes.resize(5);  // flags, character id and depth of the first record
        }
        ByteWriter body;
        body.u16(button.id);
        if (second) {
            body.u8(button.trackAsMenu ? 1 : 0);
            body.u16(uint16_t(button.conditions.empty() || cut ? 0 : 2 + recordBytes.size() + 1));
        }
        body.bytes(recordBytes);
        if (!cut) {
            body.u8(0);
            if (!second) body.bytes(button.actions);
            for (size_t i = 0; second && i < button.conditions.size(); ++i) {
                const ButtonCondition& condition = button.conditions[i];
                const bool last = i + 1 == button.conditions.size();
                body.u16(uint16_t(last ? 0 : 4 + condition.actions.size()));
                body.u16(condition.conditions);
                body.bytes(condition.actions);
            }
        }
        tag(out, second ? TagCode::DefineButton2 : TagCode::DefineButton, body.data());
    }

    void write(ByteWriter& out, const ButtonCxform& cxform) {
        ByteWriter body;
        body.u16(cxform.buttonId);
        for (const ColorTransform& transform : cxform.transforms) writeColorTransform(body, transform, false);
        tag(out, TagCode::DefineButtonCxform, body.data());
    }

    void write(ByteWriter& out, const ButtonSound& sound) {
        ByteWriter body;
        body.u16(sound.buttonId);
        for (uint16_t id : sound.soundIds) {
            body.u16(id);
            if (id) body.u8(0);  // a sound-info record without any of its optional fields
        }
        tag(out, TagCode::DefineButtonSound, body.data());
    }

    void write(ByteWriter& out, const DefineSound& sound) {
        ByteWriter body;
        body.u16(sound.id);
        body.u8(sound.format);
        body.u32(sound.sampleCount);
        body.bytes(sound.data);
        tag(out, TagCode::DefineSound, body.data());
    }

    void write(ByteWriter& out, const EditText& text) {
        ByteWriter body;
        body.u16(text.id);
        writeRect(body, text.bounds);
        const uint16_t flags = uint16_t(text.flags | (text.font ? 0x0001 : 0) | (text.maxChars ? 0x0002 : 0) |
                                        (text.color ? 0x0004 : 0) | (text.initialText ? 0x0080 : 0) |
                                        (text.layout ? 0x2000 : 0) | (text.fontClass ? 0x8000 : 0));
        body.u16(flags);
        if (text.font) {
            body.u16(text.font->first);
            body.u16(text.font->second);
        }
        if (text.fontClass) {
            body.string(text.fontClass->first);
            body.u16(text.fontClass->second);
        }
        if (text.color) writeRgba(body, *text.color);
        if (text.maxChars) body.u16(*text.maxChars);
        if (text.layout) {
            body.u8(text.layout->align);
            body.u16(text.layout->leftMargin);
            body.u16(text.layout->rightMargin);
            body.u16(uint16_t(text.layout->indent));
            body.u16(uint16_t(text.layout->leading));
        }
        body.string(text.variableName);
        if (text.initialText) body.string(*text.initialText);
        tag(out, TagCode::DefineEditText, body.data());
    }

    void write(ByteWriter& out, const StartSound& start) {
        ByteWriter body;
        body.u16(start.id);
        body.u8(uint8_t(start.syncFlags << 4 | (start.inPoint ? 1 : 0) | (start.outPoint ? 2 : 0) |
                        (start.loops ? 4 : 0) | (start.envelope.empty() ? 0 : 8)));
        if (start.inPoint) body.u32(*start.inPoint);
        if (start.outPoint) body.u32(*start.outPoint);
        if (start.loops) body.u16(*start.loops);
        if (!start.envelope.empty()) {
            body.u8(uint8_t(start.envelope.size()));
            for (const StartSound::EnvelopePoint& point : start.envelope) {
                body.u32(point.position);
                body.u16(point.leftLevel);
                body.u16(point.rightLevel);
            }
        }
        tag(out, TagCode::StartSound, body.data());
    }

    void write(ByteWriter& out, const SoundStreamHead& head) {
        ByteWriter body;
        body.u8(head.playbackFormat);
        body.u8(head.streamFormat);
        body.u16(head.samplesPerFrame);
        if ((head.streamFormat >> 4) == 2) body.u16(uint16_t(head.latencySeek));
        tag(out, head.second ? TagCode::SoundStreamHead2 : TagCode::SoundStreamHead, body.data());
    }

    void write(ByteWriter& out, const SoundStreamBlock& block) {
        tag(out, TagCode::SoundStreamBlock, block.data);
    }

    void write(ByteWriter& out, const Sprite& sprite) {
        ByteWriter body;
        body.u16(sprite.id);
        body.u16(uint16_t(sprite.frames.size()));
        bool wasMain = m_mainTimeline;
        m_mainTimeline = false;
        frames(body, sprite.frames);
        tag(body, TagCode::End, {});
        m_mainTimeline = wasMain;
        tag(out, TagCode::DefineSprite, body.data());
    }

    void write(ByteWriter& out, const PlaceObject& place) {
        ByteWriter body;
        if (place.version == 1) {
            if (!place.characterId) throw std::invalid_argument("a PlaceObject names its character");
            body.u16(*place.characterId);
            body.u16(place.depth);
            writeMatrix(body, place.matrix.value_or(Matrix{}));
            if (place.colorTransform) writeColorTransform(body, *place.colorTransform, false);
            tag(out, TagCode::PlaceObject, body.data());
            return;
        }
        if (place.className && place.characterId)
            throw std::invalid_argument("a placement names its character by id or by class, not both");
        uint32_t flags = (place.move ? 0x01 : 0) | (place.characterId ? 0x02 : 0) |
                         (place.matrix ? 0x04 : 0) | (place.colorTransform ? 0x08 : 0) |
                         (place.ratio ? 0x10 : 0) | (place.name ? 0x20 : 0) | (place.clipDepth ? 0x40 : 0) |
                         (place.clipActions ? 0x80 : 0) | (place.filters ? 0x100 : 0) |
                         (place.blendMode ? 0x200 : 0) | (place.cacheAsBitmap ? 0x400 : 0) |
                         (place.className ? 0x800 : 0) | (place.hasImage ? 0x1000 : 0) |
                         (place.visible ? 0x2000 : 0) | (place.opaqueBackground ? 0x4000 : 0);
        if (place.version == 2 && (flags & 0xFF00))
            throw std::invalid_argument("a PlaceObject2 has no fields of the second flags byte");
        body.u8(uint8_t(flags));
        if (place.version >= 3) body.u8(uint8_t(flags >> 8));
        body.u16(place.depth);
        if (place.className) body.string(*place.className);
        if (place.characterId) body.u16(*place.characterId);
        if (place.matrix) writeMatrix(body, *place.matrix);
        if (place.colorTransform) writeColorTransform(body, *place.colorTransform, true);
        if (place.ratio) body.u16(*place.ratio);
        if (place.name) body.string(*place.name);
        if (place.clipDepth) body.u16(*place.clipDepth);
        if (place.filters) {
            body.u8(uint8_t(place.filters->size()));
            for (const Filter& filter : *place.filters) writeFilter(body, filter);
        }
        if (place.blendMode) body.u8(*place.blendMode);
        if (place.cacheAsBitmap) body.u8(*place.cacheAsBitmap);
        if (place.visible) body.u8(*place.visible);
        if (place.opaqueBackground) writeRgba(body, *place.opaqueBackground);
        if (place.clipActions) writeClipActions(body, *place.clipActions);
        if (place.version == 4) body.bytes(place.metadata);
        static constexpr uint16_t codes[] = {TagCode::PlaceObject2, TagCode::PlaceObject3,
                                             TagCode::PlaceObject4};
        tag(out, codes[place.version - 2], body.data());
    }

    // Event flags are 16 bits wide up to version 5, 32 bits after.
    void writeClipActions(ByteWriter& body, const std::vector<ClipActionRecord>& records) {
        bool wide = m_movie.version > 5;
        auto events = [&](uint32_t flags) { wide ? body.u32(flags) : body.u16(uint16_t(flags)); };
        uint32_t all = 0;
        for (const ClipActionRecord& record : records) all |= record.events;
        body.u16(0);
        events(all);
        for (const ClipActionRecord& record : records) {
            events(record.events);
            bool keyed = record.events & kKeyPressEvent;
            body.u32(uint32_t(record.actions.size() + (keyed ? 1 : 0)));
            if (keyed) body.u8(record.keyCode.value_or(0));
            body.bytes(record.actions);
        }
        events(0);
    }

    void write(ByteWriter& out, const RemoveObject& remove) {
        ByteWriter body;
        if (remove.characterId) body.u16(*remove.characterId);
        body.u16(remove.depth);
        tag(out, remove.characterId ? TagCode::RemoveObject : TagCode::RemoveObject2, body.data());
    }

    void write(ByteWriter& out, const BackgroundColor& background) {
        ByteWriter body;
        writeRgb(body, background.color);
        tag(out, TagCode::SetBackgroundColor, body.data());
    }

    void write(ByteWriter& out, const ScalingGrid& scaling) {
        ByteWriter body;
        body.u16(scaling.characterId);
        writeRect(body, scaling.grid);
        tag(out, TagCode::DefineScalingGrid, body.data());
    }

    void write(ByteWriter& out, const DoAbc& block) {
        ByteWriter body;
        if (block.withFlagsAndName) {
            body.u32(block.flags);
            body.string(block.name);
        }
        body.u32(0);
        body.bytes(block.identifier.data(), block.identifier.size());
        tag(out, block.withFlagsAndName ? TagCode::DoAbc : TagCode::DoAbcWithoutFlags, body.data());
    }

    void write(ByteWriter& out, const SymbolClass& symbols) {
        ByteWriter body;
        body.u16(uint16_t(symbols.symbols.size()));
        for (const auto& [id, name] : symbols.symbols) {
            body.u16(id);
            body.string(name);
        }
        tag(out, TagCode::SymbolClass, body.data());
    }

    const MovieDescription& m_movie;
    const WriteOptions& m_options;
    bool m_mainTimeline = true;
    bool m_bit31Written = false, m_unknownTagsWritten = false, m_shapeFaultWritten = false,
         m_buttonFaultWritten = false, m_morphFaultWritten = false;
    std::vector<std::pair<size_t, size_t>>
        m_bodies;  // main-timeline tag bodies: offset in the stream, length
};

// The compressed length, the five property bytes and the raw stream.
std::vector<uint8_t> lzmaCompressed(const std::vector<uint8_t>& data) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("no LZMA preset 6");
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5];
    if (lzma_properties_encode(filters, properties) != LZMA_OK)
        throw std::runtime_error("the LZMA properties could not be encoded");
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) throw std::runtime_error("no raw LZMA1 encoder");
    std::vector<uint8_t> raw(data.size() + data.size() / 2 + 4096);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = raw.data();
    stream.avail_out = raw.size();
    lzma_ret result;
    while ((result = lzma_code(&stream, LZMA_FINISH)) == LZMA_OK) {
        size_t used = raw.size();
        raw.resize(used * 2);
        stream.next_out = raw.data() + used;
        stream.avail_out = raw.size() - used;
    }
    size_t produced = raw.size() - stream.avail_out;
    lzma_end(&stream);
    if (result != LZMA_STREAM_END) throw std::runtime_error("LZMA could not compress the movie");
    raw.resize(produced);
    ByteWriter out;
    out.u32(uint32_t(raw.size()));
    out.bytes(properties, sizeof properties);
    out.bytes(raw);
    return out.data();
}

}  // namespace

std::string_view faultName(Fault fault) {
    for (const FaultEntry& entry : kFaults)
        if (entry.fault == fault) return entry.name;
    return {};
}

std::optional<Fault> faultNamed(std::string_view name) {
    for (const FaultEntry& entry : kFaults)
        if (entry.name == name) return entry.fault;
    return std::nullopt;
}

const std::vector<Fault>& everyFault() {
    static const std::vector<Fault> faults = [] {
        std::vector<Fault> all;
        for (const FaultEntry& entry : kFaults) all.push_back(entry.fault);
        return all;
    }();
    return faults;
}

bool WriteOptions::has(Fault fault) const {
    return std::find(faults.begin(), faults.end(), fault) != faults.end();
}

std::vector<uint8_t> writeMovie(const MovieDescription& movie, const WriteOptions& options) {
    if (movie.version < 1 || movie.version > 255) throw std::invalid_argument("a movie version is 1 to 255");
    if (movie.frames.size() > 0xFFFF) throw std::invalid_argument("a movie holds at most 65535 frames");
    ByteWriter body;
    writeRect(body, movie.frameSize);
    body.u16(movie.frameRate);
    body.u16(uint16_t(movie.frames.size()));
    size_t streamStart = body.size();
    TagStreamWriter stream(movie, options);
    body.bytes(stream.mainTimeline());
    std::vector<uint8_t> uncompressed = body.data();
    if (options.has(Fault::CutTag)) {
        auto [offset, length] = stream.lastTagBody();
        uncompressed.resize(streamStart + offset + length / 2);
    }

    static constexpr const char* signatures[] = {"FWS", "CWS", "ZWS"};
    std::string signature = signatures[int(movie.compression)];
    if (options.has(Fault::LowerCaseSignature))
        for (char& letter : signature) letter = char(std::tolower(letter));
    uint32_t fileLength = uint32_t(8 + uncompressed.size());
    if (options.has(Fault::FileLengthUnder8)) fileLength = 7;
    if (options.has(Fault::OversizedFileLength)) fileLength += 1024;

    ByteWriter file;
    file.bytes(reinterpret_cast<const uint8_t*>(signature.data()), 3);
    file.u8(uint8_t(movie.version));
    file.u32(fileLength);
    switch (movie.compression) {
        case Compression::None:
            file.bytes(uncompressed);
            break;
        case Compression::Zlib:
            file.bytes(zlibCompressed(uncompressed));
            break;
        case Compression::Lzma:
            file.bytes(lzmaCompressed(uncompressed));
            break;
    }
    if (options.has(Fault::TrailingBytes)) file.bytes({0xDE, 0xAD, 0xBE, 0xEF});
    return file.data();
}

std::vector<std::vector<uint8_t>> cutIntoChunks(const std::vector<uint8_t>& file,
                                                const std::vector<size_t>& sizes) {
    if (!sizes.empty() && sizes.front() == 0)
        throw std::invalid_argument("a chunk size of 0 repeats the size before it");
    std::vector<std::vector<uint8_t>> chunks;
    size_t position = 0, repeated = 0;
    for (size_t index = 0; position < file.size(); ++index) {
        size_t length = file.size() - position;
        if (index < sizes.size() && sizes[index] == 0) repeated = sizes[index - 1];
        if (repeated)
            length = repeated;
        else if (index < sizes.size())
            length = sizes[index];
        length = std::min(length, file.size() - position);
        chunks.emplace_back(file.begin() + long(position), file.begin() + long(position + length));
        position += length;
    }
    return chunks;
}

}  // namespace swfwriter
