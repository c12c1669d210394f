/*
 * Value semantics for the formats that text cells refer to: copying, comparing, resetting and
 * editing a font name, a character format and a paragraph format. Both format classes own heap
 * data, so their copies are deep and their assignments guard against self-assignment. The setters
 * for font name, link and target go through invalidate, which drops measurements taken for the old
 * values. Tab stops and line insets are arrays with a separate count, and the methods here replace
 * array and count together.
 */
#include "text/classic/TextFormats.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace textclassic {

// Both names are cleared first, so a font never keeps an outdated name from the other encoding.
// The limit counts bytes, not characters.
void EFont::setName(std::string_view name, int32_t version) {
    codePageName_.clear();
    utf8Name_.clear();
    (version >= 6 ? utf8Name_ : codePageName_) = name.substr(0, kMaxNameLength);
}

void EFont::assign(const EFont& other) {
    codePageName_ = other.codePageName_;
    utf8Name_ = other.utf8Name_;
}

// A font object is made right away, because copying, comparing and renaming use the pointer
// without a test.
ECharFormat::ECharFormat() : font(std::make_unique<EFont>()) {}

// The font is cloned so that renaming it in one copy leaves the other alone. A new field has to be
// added here and in the assignment operator, and, if it matters for equality, in sameLook or
// equals.
ECharFormat::ECharFormat(const ECharFormat& other)
    : font(other.font->clone()),
      url(other.url),
      extra(other.extra),
      flags(other.flags),
      color(other.color),
      size(other.size),
      letterSpacing(other.letterSpacing),
      ascent(other.ascent),
      descent(other.descent),
      fontLeading(other.fontLeading) {
    std::memcpy(target, other.target, sizeof target);
}

ECharFormat& ECharFormat::operator=(const ECharFormat& other) {
    if (this == &other) return *this;
    font->assign(*other.font);
    std::memcpy(target, other.target, sizeof target);
    url = other.url;
    extra = other.extra;
    flags = other.flags;
    color = other.color;
    size = other.size;
    letterSpacing = other.letterSpacing;
    ascent = other.ascent;
    descent = other.descent;
    fontLeading = other.fontLeading;
    return *this;
}

ECharFormat::~ECharFormat() = default;

// Needed after a change that can alter the font's measurements. The flag and the three values go
// together, so neither can be taken for current without the other.
void ECharFormat::invalidate() {
    flags &= ~uint32_t(kMetricsCached);
    ascent = descent = fontLeading = kMetricUnknown;
}

void ECharFormat::setFontName(std::string_view name, int32_t version) {
    font->setName(name, version);
    invalidate();
}

void ECharFormat::setUrl(std::u16string_view link, bool keepLong) {
    url = keepLong ? link : link.substr(0, kShortUrlLength);
    invalidate();
}

void ECharFormat::setTarget(std::string_view name) {
    // The old bytes are wiped first, since the copy brings no terminator: "_top" written over
    // "_blank" would otherwise read "_topnk". Names longer than the kept length are cut.
    std::memset(target, 0, sizeof target);
    std::memcpy(target, name.data(), std::min(name.size(), kTargetKept));
    invalidate();
}

void ECharFormat::set(std::string_view fontName, int32_t twips, uint32_t styleFlags, uint32_t rgb,
                      int32_t version) {
    setFontName(fontName, version);
    size = twips;
    // The cached mark is stripped from the caller's flags, because the metrics were just reset by
    // setFontName.
    flags = styleFlags & ~uint32_t(kMetricsCached);
    color = rgb;
    std::memset(target, 0, sizeof target);
    url.clear();
    extra.clear();
}

// Leaves out the cached mark and the measured values, so a format that has been measured still
// matches an equal one that has not.
bool ECharFormat::sameLook(const ECharFormat& other) const {
    return font->sameNames(*other.font) && size == other.size &&
           (flags & ~uint32_t(kMetricsCached)) == (other.flags & ~uint32_t(kMetricsCached)) &&
           color == other.color && letterSpacing == other.letterSpacing;
}

// Adds what does not show in the glyphs, so two runs that look alike but lead to different links
// stay distinct.
bool ECharFormat::equals(const ECharFormat& other) const {
    return sameLook(other) && std::strcmp(target, other.target) == 0 && url == other.url &&
           extra == other.extra;
}

EParaFormat::EParaFormat() {
    resizeInsets(1);
}

EParaFormat::EParaFormat(const EParaFormat& other) : EParaFormat() {
    *this = other;
}

EParaFormat& EParaFormat::operator=(const EParaFormat& other) {
    // Without this test a self-assignment would free the tab stops and zero the insets before
    // copying from them.
    if (this == &other) return *this;
    setTabStops(other.tabStops.get(), other.tabCount);
    align = other.align;
    // Sets insetSlots as well, which the two copies below use as their length.
    resizeInsets(other.insetSlots);
    std::copy_n(other.leftInsets.get(), insetSlots, leftInsets.get());
    std::copy_n(other.rightInsets.get(), insetSlots, rightInsets.get());
    leftMargin = other.leftMargin;
    rightMargin = other.rightMargin;
    indent = other.indent;
    leading = other.leading;
    blockIndent = other.blockIndent;
    bullet = other.bullet;
    return *this;
}

// Every comma starts a new entry, and units other than digits are ignored: "10,,30x" gives the
// three stops 10, 0 and 30. A minus sign is dropped as well.
void EParaFormat::parseTabStops(std::u16string_view list) {
    clearTabStops();
    if (list.empty()) return;
    const int32_t count = int32_t(std::count(list.begin(), list.end(), u',')) + 1;
    // The array starts out zeroed, which the digit sums and the empty entries depend on.
    tabStops = std::make_unique<int32_t[]>(size_t(count));
    tabCount = count;
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
    int32_t entry = 0;
    for (char16_t unit : list) {
        if (unit == u',') {
            ++entry;
        } else if (unit >= u'0' && unit <= u'9') {
            int32_t& stop = tabStops[size_t(entry)];
            const int32_t digit = unit - u'0';
            // Tests before multiplying, so the product cannot overflow. 214748364 followed by 7
            // still fits exactly; followed by 8 it becomes the largest value, and further digits
            // leave it there.
            stop = stop > (kLargest - digit) / 10 ? kLargest : stop * 10 + digit;
        }
    }
}

// Appends to `out` without clearing it; no stops add nothing.
void EParaFormat::formatTabStops(std::u16string& out) const {
    for (int32_t i = 0; i < tabCount; ++i) {
        if (i) out += u',';
        for (char digit : std::to_string(tabStops[size_t(i)])) out += char16_t(digit);
    }
}

// `stops` must not point into this format's own array, which is released before the copy. A null
// pointer or a count below 1 leaves no stops.
void EParaFormat::setTabStops(const int32_t* stops, int32_t count) {
    clearTabStops();
    if (!stops || count < 1) return;
    tabStops = std::make_unique<int32_t[]>(size_t(count));
    std::copy_n(stops, count, tabStops.get());
    tabCount = count;
}

void EParaFormat::clearTabStops() {
    tabStops.reset();
    tabCount = 0;
}

bool EParaFormat::tabStopsEqual(const EParaFormat& other) const {
    return tabCount == other.tabCount &&
           std::equal(tabStops.get(), tabStops.get() + tabCount, other.tabStops.get());
}

// The number of inset slots counts too, so a grown format differs from an ungrown one even if the
// added slots are zero.
bool EParaFormat::equals(const EParaFormat& other) const {
    return insetSlots == other.insetSlots &&
           std::equal(leftInsets.get(), leftInsets.get() + insetSlots, other.leftInsets.get()) &&
           std::equal(rightInsets.get(), rightInsets.get() + insetSlots, other.rightInsets.get()) &&
           leftMargin == other.leftMargin && rightMargin == other.rightMargin && align == other.align &&
           indent == other.indent && blockIndent == other.blockIndent && bullet == other.bullet &&
           tabStopsEqual(other) && leading == other.leading;
}

// Alignment, bullet and line insets are not looked at.
bool EParaFormat::isPlain() const {
    return tabCount == 0 && leftMargin == 0 && rightMargin == 0 && indent == 0 && leading == 0 &&
           blockIndent == 0;
}

void EParaFormat::reset() {
    clearTabStops();
    align = storage::TextAlign::Left;
    resizeInsets(1);
    leftMargin = rightMargin = indent = leading = blockIndent = 0;
    bullet = 0;
}

// Discards the old insets and starts with zeros; at least one slot always exists. Use growInsets
// to keep the contents.
void EParaFormat::resizeInsets(uint32_t slots) {
    insetSlots = std::max<uint32_t>(slots, 1);
    leftInsets = std::make_unique<uint16_t[]>(insetSlots);
    rightInsets = std::make_unique<uint16_t[]>(insetSlots);
}

void EParaFormat::growInsets(uint32_t index) {
    if (index < insetSlots) return;
    // Growing by a minimum step saves a reallocation for each new line when indices rise one by
    // one.
    const uint32_t slots = std::max(index + 1, insetSlots + kInsetGrowth);
    auto left = std::make_unique<uint16_t[]>(slots);
    auto right = std::make_unique<uint16_t[]>(slots);
    std::copy_n(leftInsets.get(), insetSlots, left.get());
    std::copy_n(rightInsets.get(), insetSlots, right.get());
    leftInsets = std::move(left);
    rightInsets = std::move(right);
    // Updated last, because the copies above need the old count.
    insetSlots = slots;
}

}  // namespace textclassic
