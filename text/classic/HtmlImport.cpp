// The HTML text of classic text fields read into cells and formats. A stack of open
// tags, each with the formats in force when it opened, drives the field's current
// formats; closing a tag restores them. The stack lives on the heap, so however deep
// the text nests, the import never recurses. Malformed text ends the import where the
// scanner stops and keeps what was read.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/geom/CoordinateUnits.h"
#include "base/text/XMLToken.h"
#include "base/text/XMLTokenizer.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/RunningSecurityContextScope.h"
#include "text/classic/HtmlText.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"

namespace textclassic {

namespace {

// Entries of one replacement byte, the name and a NUL, ended by a zero byte.
constexpr char kHtmlEntities[] = "&amp\0\"quot\0'apos\0<lt\0>gt\0\xA0nbsp\0";

// The display values of a stack entry.
constexpr int32_t kDisplayBlock = 0;
constexpr int32_t kDisplayInline = 1;
constexpr int32_t kDisplayNone = 2;
constexpr int32_t kDisplayNotSet = 3;

// Character sizes are stored as negative twips, so -40 is 40 twips, or 2 points at 20 twips to the
// point. The placeholder therefore takes next to no room in the line.
constexpr int32_t kImagePlaceholderSize = -40;

// The match is case-sensitive and may fall anywhere in the source, so "a.jpg?x=1" matches while
// "a.Jpg" does not.
const char* const kImageFileSuffixes[] = {".jpg", ".JPG", ".swf", ".SWF", ".png", ".PNG", ".gif", ".GIF"};

// Only A to Z change. Bytes above 127 pass through, so UTF-8 sequences stay intact.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// The second argument must already be lower case. A null text compares as false, so the result of
// findAttribute can be passed straight in.
bool equalsNoCase(const char* text, std::string_view lowerName) {
    return text && lowerAscii(text) == lowerName;
}

bool isWhiteByte(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// A signed decimal integer after optional white space; trailing characters are ignored.
// Values past the 32-bit range saturate.
bool parseInteger(const char* text, int32_t& value) {
    // On failure the value is left as it was, and callers rely on that to keep their defaults.
    if (!text) return false;
    while (isWhiteByte(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (*text < '0' || *text > '9') return false;
    int64_t magnitude = 0;
    // Capping at 2147483648 after each digit keeps the 64-bit product from overflowing however
    // many digits follow. That cap is one above INT32_MAX so that -2147483648 can be reached; the
    // clamp below brings a positive 2147483648 back to 2147483647.
    for (; *text >= '0' && *text <= '9'; ++text)
        magnitude = std::min<int64_t>(magnitude * 10 + (*text - '0'), int64_t(INT32_MAX) + 1);
    value = int32_t(std::clamp<int64_t>(negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX));
    return true;
}

// A decimal number of digits with an optional sign and fraction; trailing characters
// are ignored.
bool parseDecimal(const char* text, double& value) {
    if (!text) return false;
    while (isWhiteByte(*text)) ++text;
    const char* start = text;
    if (*text == '+' || *text == '-') ++text;
    const char* digits = text;
    while (*text >= '0' && *text <= '9') ++text;
    // At least one digit is needed on either side of the point: "-.5" and "3." are numbers, "."
    // and "+" are not.
    bool any = text != digits;
    if (*text == '.') {
        const char* fraction = ++text;
        while (*text >= '0' && *text <= '9') ++text;
        any = any || text != fraction;
    }
    if (!any) return false;
    // Only the scanned part is handed to strtod, which would otherwise also accept exponents and
    // hexadecimal: "1e3" gives 1, not 1000.
    value = std::strtod(std::string(start, size_t(text - start)).c_str(), nullptr);
    return true;
}

}  // namespace

struct FormatStackEntry {
    // Empty for the base entry and the entries around a paragraph break.
    std::string tag;
    // Both formats are those from before the tag made its changes, since push runs first and the
    // tag then edits the field's formats.
    ECharFormat charFormat;
    EParaFormat paraFormat;
    int32_t display = kDisplayBlock;
};

// One import of HTML text into a field: the scanner, the stack of open tags and the
// paragraph state. The field's own formats are the formats in force.
class HtmlImporter {
public:
    // The last closed format starts as the field's own, so a paragraph break that comes before any
    // format was recorded still has a valid one to use.
    explicit HtmlImporter(RichEdit& field) : field_(field), lastClosedFormat_(field.charFormat) {}

    void run(std::string_view text);
    bool applyStyle(std::string_view name, bool isTagName);

private:
    int32_t version() const { return field_.swfVersion; }
    bool multiline() const { return field_.has(kMultiline); }
    // Line feeds of br, li and p: always below version 7, from 7 only in multiline fields.
    bool breaksLines() const { return version() < 7 || multiline(); }
    // The stack must not be empty. run pushes the base entry before it reads a token, which makes
    // this hold for the handlers.
    FormatStackEntry& top() { return stack_.back(); }
    // The size test protects the base entry from closing tags. Only the innermost tag can be
    // closed: in "<b><i>x</b>" the "/b" finds "i" on top and is ignored, so both stay open.
    bool topIs(std::string_view tag) const { return stack_.size() > 1 && stack_.back().tag == tag; }

    void push(std::string tag);
    void pop();
    void insertBytes(std::string_view bytes);
    void insertUnit(char);

    void text(const Zunder::XMLToken& token);
    void tag(const Zunder::XMLToken& token);
    void unlistedTag(const std::string& name);
    void paragraphBreak(bool forParagraphTag);
    void paragraph(const Zunder::XMLToken& token);
    void closeParagraph();
    void anchor(const Zunder::XMLToken& token);
    void font(const Zunder::XMLToken& token);
    void listItem(const Zunder::XMLToken& token);
    void closeListItem();
    void textFormat(const Zunder::XMLToken& token);
    void image(const Zunder::XMLToken& token);
    bool imagesAllowed() const;
    std::u16string unitsOf(std::string_view bytes) const;

    RichEdit& field_;
    std::vector<FormatStackEntry> stack_;
    // The character format that the next paragraph break takes on. It is recorded just before
    // font, span and styled tags are closed.
    ECharFormat lastClosedFormat_;
    // True until the first visible text token or image. An image met while it is still true is
    // marked to restart the flow.
    bool noTextYet_ = true;
    // These two flags describe the latest paragraph only. They are not kept on the stack, so
    // nested paragraphs share them.
    bool paragraphOpen_ = false;
    bool paragraphStyled_ = false;
};

// Must be called before a tag changes the field's formats or applies a style: the entry saves what
// pop will restore, and applyStyle writes its display into the top entry.
void HtmlImporter::push(std::string tag) {
    stack_.push_back({std::move(tag), field_.charFormat, field_.paraFormat, kDisplayBlock});
}

void HtmlImporter::pop() {
    if (stack_.empty()) return;
    field_.charFormat = stack_.back().charFormat;
    field_.paraFormat = stack_.back().paraFormat;
    stack_.pop_back();
}

void HtmlImporter::insertBytes(std::string_view bytes) {
    // Text directly under a hidden tag is dropped here, so the handlers can insert without
    // checking the display themselves.
    if (top().display == kDisplayNone) return;
    field_.insertBytes(bytes.data(), int32_t(std::min<size_t>(bytes.size(), INT32_MAX)), false);
}

void HtmlImporter::insertUnit(char unit) {
    insertBytes(std::string_view(&unit, 1));
}

std::u16string HtmlImporter::unitsOf(std::string_view bytes) const {
    std::u16string units;
    // From version 6 the bytes are read as UTF-8. Below that, each byte becomes the unit of the
    // same value, and the cast to unsigned keeps 0xE9 as U+00E9 instead of sign-extending it.
    if (version() >= 6) {
        const int32_t length = int32_t(std::min<size_t>(bytes.size(), INT32_MAX));
        // The first call, without a buffer, only measures; the second fills the string. A negative
        // result is raised to 0, because as a size_t it would ask for an enormous string.
        const int32_t count = Zunder::utf8ToUtf16(bytes.data(), length, nullptr, 0);
        units.resize(size_t(count) + 1);
        units.resize(size_t(std::max(Zunder::utf8ToUtf16(bytes.data(), length, units.data(), count), 0)));
    } else {
        for (char byte : bytes) units += char16_t(uint8_t(byte));
    }
    return units;
}

// Runs the scanner over the text; the base entry stays at the bottom of the stack.
void HtmlImporter::run(std::string_view text) {
    Zunder::XMLTokenizer scanner;
    // The scanner takes a C string, so the text is copied and cut at its first NUL. When there is
    // none, find returns npos and min picks the whole size.
    const std::string copy(text.substr(0, std::min(text.size(), text.find('\0'))));
    scanner.init(copy.c_str(), version(), false, true, version() == 6 || version() == 7);
    scanner.setCondenseWhite(field_.condenseWhite != 0);
    // The base entry has an empty tag and holds the formats the import began with. It must be in
    // place before the loop, since text and tag handlers call top.
    push(std::string());
    Zunder::XMLToken token;
    // Tags still open when the loop ends are not popped, so the field keeps their formats as its
    // current ones.
    while (scanner.nextToken(&token, kHtmlEntities) == Zunder::XMLTokenizer::kToken) {
        if (token.kind == Zunder::XMLToken::kText)
            this->text(token);
        else if (token.kind == Zunder::XMLToken::kTag)
            tag(token);
    }
}

void HtmlImporter::text(const Zunder::XMLToken& token) {
    if (top().display == kDisplayNone) return;
    std::string_view bytes(token.text);
    // Condensing across tokens: white space at the start of this text is dropped when the last
    // line is empty or the last cell is already white. "a <b> b</b>" thus yields one space between
    // the letters.
    if (version() >= 8 && field_.condenseWhite) {
        const ELine& last = field_.line(field_.lineCount() - 1);
        const std::optional<EChar> lastCell = field_.getCharAt(field_.textLength - 1);
        const bool afterWhite = lastCell && (lastCell->code == 9 || lastCell->code == 10 ||
                                             lastCell->code == 13 || lastCell->code == 32);
        if (last.length == 0 || afterWhite)
            while (!bytes.empty() && isWhiteByte(bytes.front())) bytes.remove_prefix(1);
    }
    insertBytes(bytes);
    // Set even when trimming left nothing to insert; text under a hidden tag returned earlier and
    // does not count.
    noTextYet_ = false;
}

void HtmlImporter::tag(const Zunder::XMLToken& token) {
    // Names are compared in lower case, and a closing tag arrives as a name that begins with a
    // slash. Stripping that slash gives the tag that must be on top of the stack.
    const std::string name = lowerAscii(token.text);
    if (name == "p") return paragraph(token);
    if (name == "/p") return closeParagraph();
    if (name == "br") {
        if (breaksLines()) insertUnit('\n');
        return;
    }
    // Unlike br, this break is inserted whatever the version and whether or not the field is
    // multiline.
    if (name == "sbr") return insertUnit('\r');
    if (name == "a") return anchor(token);
    if (name == "font") return font(token);
    if (name == "b" || name == "i" || name == "u") {
        push(name);
        field_.charFormat.flags |= name == "b" ? kBold : name == "i" ? kItalic : kUnderline;
        return;
    }
    if (name == "/b" || name == "/i" || name == "/u" || name == "/a") {
        if (topIs(name.substr(1))) pop();
        return;
    }
    if (name == "/font" || name == "/span") {
        // Recorded before pop, while the closing tag's format is still in force, and also when the
        // tag does not match the top. The next paragraph break then takes the look of the text
        // before it.
        lastClosedFormat_ = field_.charFormat;
        if (topIs(name.substr(1))) pop();
        return;
    }
    if (name == "li") return listItem(token);
    if (name == "/li") return closeListItem();
    if (name == "textformat") return textFormat(token);
    if (name == "/textformat") {
        if (topIs("textformat")) pop();
        return;
    }
    if (name == "tab") return insertUnit('\t');
    if (name == "span") {
        push("span");
        // A span has an effect only through its class. Without one, or without a matching style,
        // it merely opens and closes.
        if (const char* cls = token.findAttribute("class")) applyStyle(cls, false);
        return;
    }
    if (name == "img") return image(token);
    unlistedTag(name);
}

// A tag outside the subset counts only through the style sheet: styled, it acts as a
// paragraph (or, inline, as a span) until its closing tag.
void HtmlImporter::unlistedTag(const std::string& name) {
    if (name.size() > 1 && name.front() == '/') {
        // Unstyled tags are popped as soon as they open, so a match here means that a style was
        // found for the tag.
        if (!topIs(std::string_view(name).substr(1))) return;
        const int32_t display = top().display;
        if (display == kDisplayNotSet) {
        } else if (display == kDisplayInline) {
            lastClosedFormat_ = field_.charFormat;
        } else {
            if (paragraphStyled_) lastClosedFormat_ = field_.charFormat;
            // The break comes before pop because paragraphBreak reads the display of the closing
            // tag from the top entry.
            if (paragraphOpen_) paragraphBreak(false);
            paragraphOpen_ = paragraphStyled_ = false;
        }
        pop();
        return;
    }
    push(name);
    // push has to come first so that the style's display goes to this tag's entry and not to the
    // enclosing one. If there is no style, popping leaves the formats unchanged.
    if (applyStyle(name, true)) {
        paragraphOpen_ = paragraphStyled_ = true;
    } else {
        top().display = kDisplayNotSet;
        pop();
    }
}

void HtmlImporter::paragraphBreak(bool forParagraphTag) {
    // Read before the push below, whose new entry starts as block and would hide a display of
    // none.
    const int32_t display = top().display;
    field_.charFormat = lastClosedFormat_;
    // The entry saves the format just set, so pop restores that one and the break and what follows
    // share it. A caller that then pops its own tag returns to the format from before the tag.
    push(std::string());
    // Only a p tag depends on breaksLines. In a single-line field from version 7, "/p" adds no
    // line feed, while the end of a styled block tag does.
    if (display != kDisplayNone && (!forParagraphTag || breaksLines())) insertUnit('\n');
    pop();
}

void HtmlImporter::paragraph(const Zunder::XMLToken& token) {
    push("p");
    // The body style is a fallback, tried only when the sheet has none for p.
    bool styled = applyStyle("p", true) || applyStyle("body", true);
    // The class is applied after the tag's style and so overrides it. The call stands before the
    // "||" because the other order would skip it whenever the paragraph was already styled.
    if (const char* cls = token.findAttribute("class")) styled = applyStyle(cls, false) || styled;
    if (const char* align = token.findAttribute("align")) {
        const std::string value = lowerAscii(align);
        // An attribute wins over the style, as it is read last. Any unknown value means left.
        field_.paraFormat.align = value == "right"     ? storage::TextAlign::Right
                                  : value == "center"  ? storage::TextAlign::Center
                                  : value == "justify" ? storage::TextAlign::Justify
                                                       : storage::TextAlign::Left;
    }
    paragraphOpen_ = true;
    paragraphStyled_ = styled;
}

void HtmlImporter::closeParagraph() {
    if (paragraphStyled_) lastClosedFormat_ = field_.charFormat;
    // The break is inserted while the paragraph's entry is still open, then the flags are cleared,
    // so a second "/p" in a row adds no further line feed.
    if (paragraphOpen_) paragraphBreak(true);
    paragraphOpen_ = paragraphStyled_ = false;
    if (topIs("p")) pop();
}

void HtmlImporter::anchor(const Zunder::XMLToken& token) {
    push("a");
    applyStyle("a", true);
    // A class takes the place of the link style, even when the sheet does not define that class.
    if (const char* cls = token.findAttribute("class"))
        applyStyle(cls, false);
    else
        applyStyle("A:link", true);
    if (const char* href = token.findAttribute("href"))
        field_.charFormat.setUrl(unitsOf(href), version() >= 8);
    if (const char* target = token.findAttribute("target")) field_.charFormat.setTarget(target);
}

void HtmlImporter::font(const Zunder::XMLToken& token) {
    push("font");
    ECharFormat& format = field_.charFormat;
    if (const char* face = token.findAttribute("face")) format.setFontName(face, version());
    // Only the "#" form is read; a color name leaves the color unchanged. Digits are taken as one
    // number and short forms are not expanded: "#F00" gives 0x000F00. For letters, OR with 0x20
    // makes lower case, so "F" becomes 15.
    if (const char* color = token.findAttribute("color"); color && color[0] == '#') {
        uint32_t rgb = 0;
        int digits = 0;
        for (const char* p = color + 1; std::isxdigit(uint8_t(*p)); ++p, ++digits)
            rgb = rgb << 4 | uint32_t(std::isdigit(uint8_t(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10);
        if (digits > 0) format.color = rgb | ECharFormat::kOpaqueBlack;
    }
    int32_t size = 0;
    if (const char* text = token.findAttribute("size"); parseInteger(text, size)) {
        while (isWhiteByte(*text)) ++text;
        int64_t twips = coreplayer::wholePixelsToTwips(int64_t(size));
        // A signed size is relative to the current one. With a stored size of -240, "+2" gives 40
        // + 240 = 280 twips, stored as -280 if within the limit. The white space was skipped above
        // so that the sign is seen here.
        if (*text == '+' || *text == '-') twips += format.size < 0 ? -int64_t(format.size) : 0;
        format.size = -limitFontTwips(twips, field_.hooks->fontSizeCapLifted(field_));
        format.invalidate();
    }
    if (version() < 8) return;
    double spacing = 0;
    if (parseDecimal(token.findAttribute("letterspacing"), spacing)) {
        format.letterSpacing = roundedTwips(spacing);
        format.invalidate();
    }
    if (const char* kerning = token.findAttribute("kerning")) {
        int32_t value = 0;
        // "true" or a nonzero number turns kerning on and "0" turns it off. A value that is
        // neither leaves the flag alone.
        const bool on = equalsNoCase(kerning, "true") || (parseInteger(kerning, value) && value != 0);
        if (on || parseInteger(kerning, value)) {
            format.flags = on ? format.flags | kKerning : format.flags & ~uint32_t(kKerning);
            format.invalidate();
        }
    }
}

void HtmlImporter::listItem(const Zunder::XMLToken& token) {
    const std::optional<EChar> last = field_.getCharAt(field_.textLength - 1);
    // Starts the item on a new line unless the text already ends in a break. It happens before
    // push, so the line feed keeps the formats of the preceding text.
    if (last && !isLineBreak(last->code) && breaksLines()) insertUnit('\n');
    push("li");
    bool styled = applyStyle("li", true);
    if (const char* cls = token.findAttribute("class")) styled = applyStyle(cls, false) || styled;
    paragraphStyled_ = styled;
    field_.paraFormat.bullet = 1;
}

void HtmlImporter::closeListItem() {
    if (paragraphStyled_) lastClosedFormat_ = field_.charFormat;
    if (topIs("li")) {
        // Inserted before pop, so the line feed still has the item's bullet and formats. The next
        // li finds this break and adds none: "<li>a</li><li>b</li>" gives "a", a break, "b", a
        // break.
        if (breaksLines()) insertUnit('\n');
        pop();
    }
    paragraphStyled_ = false;
}

void HtmlImporter::textFormat(const Zunder::XMLToken& token) {
    push("textformat");
    EParaFormat& format = field_.paraFormat;
    const struct {
        const char* name;
        int32_t EParaFormat::*field;
    } settings[] = {{"leftmargin", &EParaFormat::leftMargin},
                    {"rightmargin", &EParaFormat::rightMargin},
                    {"indent", &EParaFormat::indent},
                    {"blockindent", &EParaFormat::blockIndent},
                    {"leading", &EParaFormat::leading}};
    // An attribute that is absent or not a number leaves the setting at the value inherited from
    // the enclosing tag.
    for (const auto& setting : settings) {
        int32_t pixels = 0;
        if (parseInteger(token.findAttribute(setting.name), pixels))
            format.*setting.field = coreplayer::wholePixelsToTwipsSaturated(pixels);
    }
    if (const char* stops = token.findAttribute("tabstops")) format.parseTabStops(unitsOf(stops));
}

bool HtmlImporter::imagesAllowed() const {
    if (version() < 7) return false;
    const coreplayer::ScriptPlayer* movie = field_.movie();
    // A field without a movie or security context may show images; only the two sandbox types
    // below refuse them.
    if (!movie || !movie->securityContext) return true;
    const int32_t sandbox = movie->securityContext->sandboxType;
    return sandbox != coreplayer::SecurityContext::kRuntime &&
           sandbox != coreplayer::SecurityContext::kApplication;
}

// An img tag becomes an image record and its placeholder: one 2-point space whose format
// carries the tag's descriptor, which the export writes back.
void HtmlImporter::image(const Zunder::XMLToken& token) {
    const char* src = token.findAttribute("src");
    if (!src || !imagesAllowed()) return;
    auto image = std::make_unique<ImageTag>();
    // Taken before the placeholder is inserted, so it is the selection end at which the space is
    // about to go. removeImagesInRange later matches and shifts this index.
    image->charIndex = int32_t(std::min<int64_t>(field_.selectionEnd, INT32_MAX));
    image->src = src;
    image->restartFlow = noTextYet_;
    // A source that looks like a file skips the symbol lookup in loadImage and is loaded by URL at
    // once.
    for (const char* suffix : kImageFileSuffixes)
        if (image->src.find(suffix) != std::string::npos) image->loadAsUrl = 1;

    std::string descriptor = "<IMG SRC=\"" + image->src + "\"";
    const auto describe = [&](const char* name, const std::string& value) {
        descriptor += std::string(" ") + name + "=\"" + value + "\"";
    };
    const auto number = [&](const char* attribute, const char* name, int32_t& value) {
        if (!token.findAttribute(attribute)) return;
        // The result is ignored on purpose of the default: an attribute that is present but not a
        // number is described with the value the record already had.
        parseInteger(token.findAttribute(attribute), value);
        describe(name, std::to_string(value));
    };
    number("width", "WIDTH", image->width);
    number("height", "HEIGHT", image->height);
    if (const char* alt = token.findAttribute("alt")) {
        image->alt = alt;
        describe("ALT", alt);
    }
    if (const char* id = token.findAttribute("id")) {
        image->id = id;
        describe("ID", id);
    }
    if (const char* align = token.findAttribute("align")) {
        // This comparison is case-sensitive, and everything except "right" aligns left.
        image->align = std::strcmp(align, "right") == 0 ? ImageTag::kAlignRight : ImageTag::kAlignLeft;
        describe("ALIGN", image->align == ImageTag::kAlignRight ? "right" : "left");
    }
    number("vspace", "VSPACE", image->vspace);
    number("hspace", "HSPACE", image->hspace);
    if (equalsNoCase(token.findAttribute("checkpolicyfile"), "true")) {
        image->checkPolicyFile = 1;
        describe("CHECKPOLICYFILE", "true");
    }
    descriptor += ">";
    // The link comes from the format in force, so an image inside an anchor takes over its address
    // and target.
    if (!field_.charFormat.url.empty()) image->linkUrl = field_.charFormat.url;
    if (field_.charFormat.target[0]) image->linkTarget = field_.charFormat.target;

    // Saves the surrounding format, so that the descriptor and the tiny size apply to the
    // placeholder alone and are gone after pop.
    push("img");
    field_.charFormat.extra = unitsOf(descriptor);
    field_.charFormat.size = kImagePlaceholderSize;
    field_.charFormat.invalidate();
    if (top().display != kDisplayNone) field_.replaceSelection(u" ", false, true);
    pop();
    // The record is moved into the field last; the pointer is empty afterwards.
    field_.images.push_back(std::move(image));
    noTextYet_ = false;
}

// Applies the style of the attached sheet under the tag or class name to the formats in
// force and takes its display for the open tag.
bool HtmlImporter::applyStyle(std::string_view name, bool isTagName) {
    if (!field_.styleSheet) return false;
    // Class styles are kept under a leading dot, and keys are lower case: class "Big" looks up
    // ".big".
    const std::string key = lowerAscii(isTagName ? std::string(name) : "." + std::string(name));
    const storage::TextFormatRecord* style = field_.styleSheet->getStyle(key);
    if (!style) return false;
    applyStyleToCharFormat(*style, field_.charFormat, version(), field_.hooks->fontSizeCapLifted(field_));
    applyStyleToParaFormat(*style, field_.paraFormat);
    field_.formatFromText = 0;
    // When several styles are applied to one tag, the display of the last one found stays.
    if (!stack_.empty()) top().display = int32_t(style->display);
    return true;
}

bool RichEditHooks::fontSizeCapLifted(const RichEdit& field) const {
    return field.contentVersion() >= 12;
}

std::optional<std::string> RichEdit::getHtmlText() const {
    // With a sheet attached, the text as it was set is returned. It may be absent, which setText
    // treats as changed text.
    if (styleSheet) return htmlSource;
    if (has(kHtml)) return exportHtml(0, textLength);
    return getTextRange(0, textLength);
}

namespace {

bool sameTextWithBreaks(std::string_view a, std::string_view b) {
    // Breaks are compared one for one, so a carriage return equals a line feed, but the pair of
    // both does not equal a single one.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool breakA = a[i] == '\r' || a[i] == '\n';
        const bool breakB = b[i] == '\r' || b[i] == '\n';
        if (breakA != breakB || (!breakA && a[i] != b[i])) return false;
    }
    return true;
}

// Clears a flag of the field when the scope ends, however it ends.
struct FlagScope {
    // Here "flag" is the parameter, a reference to the same object as the member, so the
    // assignment sets the caller's flag. That flag must outlive the scope.
    explicit FlagScope(uint8_t& flag) : flag(flag) { flag = 1; }
    ~FlagScope() { flag = 0; }
    uint8_t& flag;
};

}  // namespace

bool RichEdit::setText(std::string_view text, bool isHtml) {
    bool unchanged = false;
    if (!isHtml) {
        unchanged = selectionStart == 0 && selectionEnd == 0 && textLength == int64_t(text.size()) &&
                    getTextRange(0, textLength, "\r") == text;
    } else {
        // Setting HTML again from within an import is refused, since the running importer still
        // works on this field's text and formats.
        if (has(kHtml) && importing) return false;
        const std::optional<std::string> current = getHtmlText();
        if (current)
            unchanged = !has(kHtml) && !styleSheet ? sameTextWithBreaks(*current, text) : *current == text;
        // The formats saved earlier return only from version 9, when formatFromText is set and no
        // variable is bound. Otherwise just the link is cleared, so that the new text does not
        // inherit it.
        if (swfVersion < 9 || !formatFromText || !variableName.empty()) {
            charFormat.setUrl(u"", false);
        } else {
            charFormat = savedCharFormat;
            paraFormat = savedParaFormat;
            formatFromText = 0;
        }
    }
    // An unchanged text is set again only the first time or when the field's layout
    // space moved.
    if (unchanged && !updateTextMatrix() && !textSetPending) return false;
    textSetPending = 0;
    if (styleSheet) htmlSource = std::string(text);
    if (!unchanged) updateTextMatrix();

    const int64_t keptStart = selectionStart, keptEnd = selectionEnd;
    if (textLength > 0) {
        setSelection(0, textLength, true);
        deleteRange(0, textLength);
        selectionStart = selectionEnd = 0;
    }
    if (charFormats.size() > 1 && textLength == 0) charFormats.resize(1);

    // HTML given to a field that is not an HTML field and has no sheet is inserted literally, tags
    // included. With a sheet, even text passed as plain goes through the importer.
    if ((!isHtml && !styleSheet) || (isHtml && !has(kHtml) && !styleSheet)) {
        FlagScope setting(settingText);
        std::string bytes(text);
        for (char& c : bytes)
            if (c == '\r') c = '\n';
        insertBytes(bytes.data(), int32_t(std::min<size_t>(bytes.size(), INT32_MAX)), false);
    } else {
        FlagScope busy(importing);
        // The import runs as the field's movie: the loads its images start have the
        // movie's rights, whoever set the text.
        std::optional<coreplayer::RunningSecurityContextScope> asMovie;
        // The scope lasts to the end of this branch, so the layout and the image flow below also
        // run under it.
        if (owner && owner->player)
            asMovie.emplace(owner->player, movie_ ? movie_->securityContext : nullptr);
        if (hasOwner()) {
            // These formats must be set before the importer is built, because it copies the
            // character format and its base entry saves both.
            applyRecordFormats(charFormat, &paraFormat);
            if (swfVersion <= 7) paraFormat.align = storage::TextAlign::Left;
        }
        HtmlImporter(*this).run(text);
        // From version 8 the insertions were not laid out one by one: the whole text is,
        // once.
        if (swfVersion >= 8) hooks->rewrap(*this, 0, -1);
        finishImageFlow();
    }

    // The inner max keeps the upper bound at 0 or more; std::clamp is undefined when the upper
    // bound lies below the lower.
    scrollV = std::clamp(scrollV, 0, std::max(getMaxScrollV(), 0));
    scrollH = std::clamp(scrollH, 0, std::max(getMaxScrollH(), 0));
    followScrollWithImages();
    // The old selection is kept as far as the new text reaches: a caret at 10 moves to 4 when only
    // 4 cells remain.
    selectionStart = std::clamp<int64_t>(keptStart, 0, textLength);
    selectionEnd = std::clamp<int64_t>(keptEnd, 0, textLength);
    compositionStart = std::clamp<int64_t>(compositionStart, 0, textLength);
    compositionEnd = std::clamp<int64_t>(compositionEnd, 0, textLength);
    settingText = 0;
    return true;
}

void RichEdit::setStyleSheet(StyleSheetImpl* sheet) {
    // The shared count changes only when a field gains its first sheet or loses its sheet;
    // swapping one for another leaves it alone.
    if (sheet && !styleSheet)
        styledFieldCount.fetch_add(1, std::memory_order_relaxed);
    else if (!sheet && styleSheet)
        styledFieldCount.fetch_sub(1, std::memory_order_relaxed);
    styleSheet = sheet;
    reapplyStyleSheet();
}

void RichEdit::reapplyStyleSheet() {
    if (!styleSheet) return;
    std::string source;
    if (htmlSource) {
        // Moving the source out does two things: setText gets a view of a local string that it
        // cannot overwrite, and getHtmlText has nothing to compare with, so the same text is
        // imported again under the new styles.
        source = std::move(*htmlSource);
        htmlSource.reset();
    } else {
        source = exportHtml(0, textLength);
    }
    setText(source, true);
}

ImageSource RichEdit::loadImage(ImageTag& image) {
    const bool sandboxed =
        movie_ && movie_->securityContext &&
        (movie_->securityContext->sandboxType == coreplayer::SecurityContext::kRuntime ||
         movie_->securityContext->sandboxType == coreplayer::SecurityContext::kApplication);
    image.requested = 1;
    if (!sandboxed && !image.loadAsUrl) {
        if (hooks->createSymbolImage(*this, image)) {
            positionImage(image);
            return ImageSource::Symbol;
        }
        // Legacy content shows only its library's symbols by name.
        if (!hooks->hasScriptOwner(*this) && !(movie_ && movie_->isAS3)) return ImageSource::None;
    }
    // Remembered on the record, so a later call goes straight to the URL without trying the
    // symbols again.
    image.loadAsUrl = 1;
    hooks->loadImageUrl(*this, image);
    return ImageSource::Url;
}

// Only the movie's own export table and the symbols it imported by name count: a
// movie's exports do not reach into the movie that loaded it.
const coreplayer::SCharacter* RichEdit::imageSymbol(std::string_view src) const {
    if (!movie_) return nullptr;
    const std::string name(src);
    const coreplayer::SCharacter* symbol = nullptr;
    if (auto exported = movie_->exportTable.find(name); exported != movie_->exportTable.end())
        symbol = exported->second;
    else if (auto imported = movie_->importedByName.find(name); imported != movie_->importedByName.end())
        symbol = imported->second;
    // An import placeholder stands for the symbol it resolved to, which may still be null; the
    // next line covers that case.
    if (symbol && symbol->type == coreplayer::CharacterType::ImportPlaceholder) symbol = symbol->resolved;
    if (!symbol) return nullptr;
    const bool drawable =
        symbol->type == coreplayer::CharacterType::Shape || symbol->type == coreplayer::CharacterType::Sprite;
    return drawable ? symbol : nullptr;
}

void RichEdit::removeImagesInRange(int64_t from, int64_t to) {
    if (images.empty() || from >= to) return;
    std::erase_if(images, [&](const auto& image) {
        // The range includes its start but not its end.
        if (image->charIndex < from || image->charIndex >= to) return false;
        if (image->hasMask) hooks->removeImageMask(*this, *image);
        if (image->hasChild) hooks->removeImage(*this, *image);
        return true;
    });
    if (images.empty()) resetImageInsets();
    // Images behind the range move up by its length, after the removal has tested the old indexes:
    // with the range 2 to 5, index 7 becomes 4.
    for (auto& image : images)
        if (image->charIndex >= to) image->charIndex -= int32_t(to - from);
}

}  // namespace textclassic
