#pragma once
// The cells and formats of a classic text field.
//
// A field's text is stored as cells (`EChar`): one UTF-16 code unit with the indices of
// its character and paragraph formats in the field's two format tables. A supplementary
// character takes two cells, high surrogate first. The tables intern their formats: an
// index, once handed out, names the same format for the life of the field, so equal
// formats share one entry and a cell never outlives its format.
//
// Sizes and margins are in twips. A character format keeps its size negated (12 points
// is -240) and -1 until set; its cached metrics are valid only while `kMetricsCached` is
// set, and every setter clears it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/sharedobject/TextFormatRecord.h"

namespace textclassic {

struct EChar {
    uint16_t code = 0;
    uint16_t charFormat = 0;
    uint16_t paraFormat = 0;
};
static_assert(sizeof(EChar) == 6, "a text cell is three 16-bit fields");

constexpr bool isHighSurrogate(uint16_t code) {
    return (code & 0xFC00) == 0xD800;
}
constexpr bool isLowSurrogate(uint16_t code) {
    return (code & 0xFC00) == 0xDC00;
}
constexpr bool isLineBreak(uint16_t code) {
    return code == 13 || code == 10;
}

// A font face handle: the face name in the system code page (content below version 6)
// or in UTF-8 (from version 6); only the form the version selects is kept. The platform
// font factory makes the handles a device can select; this base is the name alone.
class EFont {
public:
    static constexpr size_t kMaxNameLength = 127;

    virtual ~EFont() = default;
    virtual std::unique_ptr<EFont> clone() const { return std::make_unique<EFont>(*this); }
    virtual void setName(std::string_view name, int32_t version);
    virtual void assign(const EFont& other);

    const std::string& codePageName() const { return codePageName_; }
    const std::string& utf8Name() const { return utf8Name_; }
    bool sameNames(const EFont& other) const {
        return codePageName_ == other.codePageName_ && utf8Name_ == other.utf8Name_;
    }

private:
    std::string codePageName_;
    std::string utf8Name_;
};

enum CharFormatFlag : uint32_t {
    kBold = 0x0001,
    kItalic = 0x0002,
    kUnderline = 0x0008,
    kDoubleByteFont = 0x0040,
    kKerning = 0x0100,
    kMetricsCached = 0x4000,
};

struct ECharFormat {
    static constexpr size_t kTargetBytes = 33;
    static constexpr size_t kTargetKept = 31;
    static constexpr size_t kShortUrlLength = 128;
    static constexpr int32_t kSizeUnset = -1;
    static constexpr int32_t kMetricUnknown = -1;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000;

    ECharFormat();
    ECharFormat(const ECharFormat& other);
    ECharFormat& operator=(const ECharFormat& other);
    ~ECharFormat();

    void setFontName(std::string_view name, int32_t version);
    // Cut to kShortUrlLength units unless `keepLong`.
    void setUrl(std::u16string_view link, bool keepLong);
    void setTarget(std::string_view name);
    // Also empties target, URL and extra.
    void set(std::string_view fontName, int32_t twips, uint32_t styleFlags, uint32_t rgb, int32_t version);
    void invalidate();
    bool metricsCached() const { return (flags & kMetricsCached) != 0; }
    bool equals(const ECharFormat& other) const;
    bool sameLook(const ECharFormat& other) const;

    std::unique_ptr<EFont> font;
    char target[kTargetBytes] = {};
    std::u16string url;
    std::u16string extra;
    uint32_t flags = 0;
    uint32_t color = kOpaqueBlack;
    int32_t size = kSizeUnset;
    int32_t letterSpacing = 0;
    int32_t ascent = kMetricUnknown;
    int32_t descent = kMetricUnknown;
    int32_t fontLeading = kMetricUnknown;
};

struct EParaFormat {
    static constexpr uint32_t kInsetGrowth = 10;

    EParaFormat();
    EParaFormat(const EParaFormat& other);
    // Copies every field but `name`.
    EParaFormat& operator=(const EParaFormat& other);

    // Comma-separated decimal stops; other characters are ignored and a stop that passes
    // the 32-bit range stays at its largest value.
    void parseTabStops(std::u16string_view list);
    void formatTabStops(std::u16string& out) const;
    void setTabStops(const int32_t* stops, int32_t count);
    void clearTabStops();
    bool tabStopsEqual(const EParaFormat& other) const;
    bool equals(const EParaFormat& other) const;
    // Alignment and bullet are not looked at.
    bool isPlain() const;
    void reset();
    void resizeInsets(uint32_t slots);
    // Enlarges the inset arrays so that `index` fits, keeping old values.
    void growInsets(uint32_t index);

    std::unique_ptr<int32_t[]> tabStops;
    int32_t tabCount = 0;
    storage::TextAlign align = storage::TextAlign::Left;
    uint32_t insetSlots = 1;
    std::unique_ptr<uint16_t[]> leftInsets;
    std::unique_ptr<uint16_t[]> rightInsets;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;
    int32_t blockIndent = 0;
    uint8_t bullet = 0;
    std::u16string name;
};

}  // namespace textclassic
