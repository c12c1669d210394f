#pragma once
// A classic text field: its text as lines of cells, its interned formats, its settings
// from the DefineEditText record, and the replacement of its selection by new text
// through the input filters.
//
// Invariants:
// - `hasAtLeastOneLine`: the line array is never empty (an empty field has one empty line).
// - `textLengthIsSumOfLines`: `textLength` equals the sum of the lines' lengths; every line
//   operation adjusts it.
// - `formatIndicesStable`: the format tables only grow while the field holds text; an
//   index handed out by interning names the same format for as long as cells may hold
//   it, and every cell's indices are inside the tables. Setting the whole text anew
//   (`setText`) drops every character format but the first once the old cells are gone.
// A line ends with a break cell (CR or LF, on the line it ends) or where wrapping cut it.
//
// Behaviour follows the content version of the movie that owns the field
// (`contentVersion`), kNoMovieVersion for a field without one.
//
// The field owns its text device (`EDevice.h`), which measures with the fonts of the
// field's movie; the movie outlives the field, whose owner keeps it. Layout, selection
// display and script events belong to other parts of the text system and reach the field
// through `RichEditHooks`; without hooks the field stores text and formats only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "render/soft/raster/REdge.h"
#include "text/classic/ELine.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/ImageTag.h"
#include "text/classic/TextFormats.h"

namespace coreplayer {
class CorePlayer;
struct SCharacter;
struct SObject;
class ScriptPlayer;
struct VantorKey;
}  // namespace coreplayer

namespace render {
class RColor;
struct REdge;
}  // namespace render

namespace Quenvar {
class AvmCore;
class String;
}  // namespace Quenvar

namespace textclassic {

class EDevice;
class RichEdit;
class StyleSheetImpl;
struct LineLayoutInfo;

// What the field asks of the text system around it. The defaults do what a field with
// no layout, no device and no script owner needs: nothing.
class RichEditHooks {
public:
    static constexpr uint16_t kMissingGlyph = 0xFFFF;

    virtual ~RichEditHooks() = default;
    // Rewraps lines `first`..`last` (to the end when `last` is -1) after their text changed.
    // Without a layout each paragraph is one line.
    virtual void rewrap(RichEdit& field, int32_t first, int32_t last);
    // The older single-line rewrap of content below version 7.
    virtual void rewrapLineLegacy(RichEdit& field, int32_t line);
    // Selects `format` on the device; it may fill the format's metrics.
    virtual void selectFont(RichEdit& /*field*/, ECharFormat& /*format*/) {}
    // The embedded-font glyph of a code unit, or kMissingGlyph.
    virtual uint16_t glyphFor(RichEdit& /*field*/, const ECharFormat& /*format*/, char16_t code) {
        return code;
    }
    // The glyphs of `count` code units into `glyphs`, each as glyphFor gives it.
    virtual void glyphsFor(RichEdit& field, const ECharFormat& format, const char16_t* codes, size_t count,
                           uint16_t* glyphs) {
        for (size_t i = 0; i < count; ++i) glyphs[i] = glyphFor(field, format, codes[i]);
    }
    // Typed text overwrites when the player's insert mode is off.
    virtual bool insertModeOn() const { return true; }
    // Whether a byte of the system code page leads a two-byte character.
    virtual bool isLeadByte(uint8_t /*byte*/) const { return false; }
    // Dispatches the "textInput" event of a typed character; true when it was prevented.
    virtual bool textInputPrevented(RichEdit& /*field*/, char16_t /*code*/) { return false; }
    // The selection moved (`quietCaret`: without announcing the caret); the caret's format
    // may be taken as the format in use.
    virtual void selectionMoved(RichEdit& /*field*/, bool /*quietCaret*/) {}
    virtual void showCaret(RichEdit& /*field*/) {}
    // A position of a field without embedded fonts, in stage twips, moved into the
    // coordinates of the display object showing the field.
    virtual void stageToOwner(RichEdit& /*field*/, Zunder::SPOINT& /*point*/) {}
    // The font character bound to the script class `name` of the field's movie; null when
    // there is none, the lookup raised a script error or no script runs the movie.
    virtual const coreplayer::SCharacter* fontForClass(RichEdit& /*field*/, const std::string& /*name*/) {
        return nullptr;
    }
    // Whether HTML font sizes may pass 127 points: the running code's compatibility
    // record says so; without a script core, content from version 12 does.
    virtual bool fontSizeCapLifted(const RichEdit& field) const;
    // Makes the display object of an image from the symbol its `src` names. Only an
    // exported shape or sprite of the field's own movie (`RichEdit::imageSymbol`) or a
    // display-object class of that movie's own domain may be made; false for anything
    // else, and when making it failed.
    virtual bool createSymbolImage(RichEdit& /*field*/, ImageTag& /*image*/) { return false; }
    // Loads `src` of an image as a file into a child of the field's owner.
    virtual void loadImageUrl(RichEdit& /*field*/, ImageTag& /*image*/) {}
    // Moves the display object of an image to its `x` and `y` (pixels of the owner).
    virtual void placeImage(RichEdit& /*field*/, ImageTag& /*image*/) {}
    // Removes the display object of an image that leaves the field.
    virtual void removeImage(RichEdit& /*field*/, ImageTag& /*image*/) {}
    // Makes `box` (twips of the owner) the mask of the image's display object, in place of
    // any mask it had, so that the image draws only inside the field.
    virtual void maskImage(RichEdit& /*field*/, ImageTag& /*image*/, const Zunder::SRECT& /*box*/) {}
    // Removes the mask of an image that leaves the field.
    virtual void removeImageMask(RichEdit& /*field*/, ImageTag& /*image*/) {}
    // Editing by pointer and keys: the player's time in milliseconds, the field's text
    // changed by the user, its scroll position moved, and a link to follow.
    virtual int64_t playerTimeMs(const RichEdit& /*field*/) const { return 0; }
    virtual void userEdited(RichEdit& /*field*/) {}
    virtual void scrolled(RichEdit& /*field*/) {}
    // Whether the field's owner has a script object, and the news for it that the touch
    // selection mode changed.
    virtual bool hasScriptOwner(const RichEdit& /*field*/) const { return false; }
    virtual void interactionModeChanged(RichEdit& /*field*/) {}
    virtual void followLink(RichEdit& /*field*/, const std::u16string& /*url*/,
                            const std::string& /*target*/) {}
    // The system clipboard. This system keeps nothing on it and reports no text.
    virtual void setClipboardText(const std::string& /*utf8*/) {}
    virtual std::optional<std::string> clipboardText() const { return std::nullopt; }
    // Dispatches the cancelable "textInput" event of pasted or committed text; true when it
    // was prevented.
    virtual bool pasteInputPrevented(RichEdit& /*field*/, const std::string& /*utf8*/) { return false; }
};

// Hooks whose font selection and glyph lookup go to the field's text device.
class TextDeviceHooks : public RichEditHooks {
public:
    void selectFont(RichEdit& field, ECharFormat& format) override;
    uint16_t glyphFor(RichEdit& field, const ECharFormat& format, char16_t code) override;
    // The font is looked up once for all the code units.
    void glyphsFor(RichEdit& field, const ECharFormat& format, const char16_t* codes, size_t count,
                   uint16_t* glyphs) override;
};

// The code units a restrict string allows. An empty string allows nothing; without a
// restrict string set there is no filter.
class RestrictFilter {
public:
    RestrictFilter(std::u16string_view restrict, bool active);
    bool active() const { return active_; }
    bool hasBitmap() const { return bits_ != nullptr; }
    bool allows(char16_t code) const { return bits_ && (bits_[code >> 6] >> (code & 63) & 1) != 0; }

private:
    void set(char16_t code, bool allowed);
    void setRange(char16_t first, char16_t last, bool allowed);

    bool active_;
    std::unique_ptr<uint64_t[]> bits_;
};

class RichEdit {
public:
    static constexpr int32_t kNoMovieVersion = 39;
    // A cell holds 16-bit format indices: a table never holds more entries, and interning
    // a new format into a full table answers kNoFormat, which stops an insertion.
    static constexpr size_t kMaxFormats = 0x10000;
    static constexpr uint32_t kNoFormat = UINT32_MAX;

    // A field shown for an edit-text character of `movie` (null: a field without movie).
    RichEdit(const coreplayer::ScriptPlayer* movie, const EditTextRecord& record,
             RichEditHooks* hooks = nullptr);
    // A detached field measuring text in `format`.
    RichEdit(const coreplayer::ScriptPlayer* movie, const ECharFormat& format,
             RichEditHooks* hooks = nullptr);
    RichEdit(const RichEdit&) = delete;
    RichEdit& operator=(const RichEdit&) = delete;
    ~RichEdit();

    int32_t contentVersion() const { return swfVersion; }
    const coreplayer::ScriptPlayer* movie() const { return movie_; }
    // A field shown for an edit-text character has the character's record as its owner's.
    bool hasOwner() const { return ownerRecord.has_value(); }
    EDevice& device() { return *device_; }
    bool hasAtLeastOneLine() const { return !lines.empty(); }
    bool textLengthIsSumOfLines() const;
    bool formatIndicesStable() const;
    // A field with a style sheet takes no typing.
    bool isReadOnly() const { return (editFlags & kReadOnly) != 0 || styleSheet != nullptr; }
    bool isSelectable() const { return (editFlags & kNotSelectable) == 0; }
    bool has(EditFlag flag) const { return (editFlags & flag) != 0; }

    // Storage.
    int32_t lineCount() const { return int32_t(lines.size()); }
    ELine& line(int32_t index) { return *lines[size_t(index)]; }
    const ELine& line(int32_t index) const { return *lines[size_t(index)]; }
    std::optional<EChar> getCharAt(int64_t index) const;
    struct LineColumn {
        int32_t line = 0;
        int32_t column = 0;
    };
    LineColumn findLineOfIndex(int64_t index) const;
    int64_t indexOfLineColumn(int32_t line, int32_t column) const;
    int32_t getLineLength(int32_t line) const;
    uint32_t internCharFormat(const ECharFormat& format);
    uint32_t internParaFormat(const EParaFormat& format);
    const ECharFormat* charFormatAt(uint32_t index) const;
    const EParaFormat* paraFormatAt(uint32_t index) const;
    size_t charFormatCount() const { return charFormats.size(); }
    size_t paraFormatCount() const { return paraFormats.size(); }
    void insertLine(int32_t index);
    void removeLines(int32_t first, int32_t last);
    void invalidateMetrics();
    // Joins every line from `first` on that does not end with a break to the next one.
    void joinParagraphs(int32_t first);
    // The text as UTF-16 units, for tests and the text getters.
    std::u16string text() const;

    // The font, size, colour and (with `paraFormat`) paragraph layout of the owner's record.
    // A record without a font gives the default face at 12 points; a font the movie does not
    // define as a second- or third-form font leaves the name and style as they were.
    void applyRecordFormats(ECharFormat& format, EParaFormat* paraFormat);
    static constexpr const char* kDefaultFontName = "Times New Roman";
    // The language of the font the owner's record names (by id, or by class in a movie of
    // the current script generation): 2 Japanese, 3 Korean, 4 simplified and 5 traditional
    // Chinese, 1 for Latin text and whenever no font is found. Below version 6 a font
    // marked Shift-JIS gives 2 and any other 1.
    int32_t getFontLanguageCode();
    static constexpr int32_t kDefaultFontSize = -240;

    // Replacement and input filters.
    void replaceSelection(std::u16string_view text, bool asUserInput, bool quietCaret);
    // UTF-8 from version 6, the system code page below.
    void insertBytes(const char* bytes, int32_t length, bool asUserInput);
    bool insertChar(char16_t code);
    void deleteRange(int64_t from, int64_t to);
    void deleteSelection();
    // CR cells are left out, LF cells become `separator` ("\r" when null).
    std::string getTextRange(int64_t from, int64_t to, const char* separator = nullptr) const;
    void setRestrict(const std::u16string* restrictText);
    bool passesRestrict(std::u16string_view text, bool asUserInput) const;
    void setTextColor(uint32_t argb);
    void replaceAllText(std::string_view bytes);
    void setSelection(int64_t start, int64_t end, bool quietCaret);

    // Selection, caret, pointer editing and scrolling (`FieldEditing.cpp`). The full
    // selection setter: `recordAlways` remembers a 0..0 selection too, `takeFormat` makes
    // the format at the caret the format in use, `force` acts on an unchanged selection.
    void setSelection(int64_t start, int64_t end, bool quiet, bool recordAlways, bool takeFormat, bool force);
    void scrollCaretIntoView();
    void setScrollV(int32_t line);
    // Returns the new scroll limit.
    int32_t scrollByLines(int32_t delta);
    void setScrollH(int32_t offset);
    bool isBreakOpportunity(int64_t index) const;
    bool isWordBoundary(int64_t index) const;
    int64_t wordStart(int64_t index) const;
    int64_t wordEnd(int64_t index) const;
    // The same with the boundary cells before (after) the index stepped over first.
    int64_t wordStartBefore(int64_t index) const;
    int64_t wordEndAfter(int64_t index) const;
    // Selects a..b widened to characters (0), words (1) or paragraphs (2).
    void extendSelection(int32_t mode, int64_t a, int64_t b);
    // A pointer event in field units, with the position the player reported.
    enum PointerKind : int32_t { kPress = 0, kMove = 1, kRelease = 2, kCancel = 3 };
    struct PointerEvent {
        int32_t x = 0;
        int32_t y = 0;
        int32_t rawX = 0;
        int32_t rawY = 0;
        int32_t kind = kPress;
        int32_t clickCount = 1;
    };
    // True when the field used the event.
    bool handlePointer(const PointerEvent& event);
    // A pointer position of the player's view (pixels) in field units: with embedded
    // fonts scaled to raster units and taken back through `textMatrix`, which holds the
    // node's own, its ancestors' and the stage's matrices; device text is laid out in
    // view pixels and takes the position as it is. A matrix that cannot be inverted
    // keeps the raster position.
    Zunder::SPOINT pointerToField(Zunder::SPOINT viewPixel) const;
    // A point of the stage's raster (AA units) in the field's coordinates, as the
    // pointer's points are placed.
    Zunder::SPOINT rasterToField(Zunder::SPOINT raster) const;
    // Whether a character of a shown line lies under a point of the field's coordinates
    // (those of `bounds`), or of the stage's raster.
    bool characterAtPoint(int32_t x, int32_t y);
    bool characterAtRasterPoint(Zunder::SPOINT raster);
    // The player's pointer at a view position. True when the field used it.
    bool trackPointer(Zunder::SPOINT viewPixel, PointerKind kind, int32_t clickCount);
    // The URL of the linked text under a point of an HTML field (its target in `target`).
    std::optional<std::u16string> linkAtPoint(int32_t x, int32_t y, std::string& target);
    // The touch selection mode (1) or normal interaction (0), for a field with a script
    // owner: a drag selects exactly in the selection mode.
    void setInteractionMode(int32_t mode);
    // Scrolls one step while a drag selection holds the pointer outside the field; run
    // each frame while the field is pressed.
    void autoScrollDrag();
    // The column of a line nearest to `x`.
    int32_t columnAtX(int32_t line, int32_t x);

    // Edit commands (`EditCommands.cpp`). Key codes of the editing keys.
    enum EditKey : int32_t {
        kKeyLeft = 1,
        kKeyRight = 2,
        kKeyHome = 3,
        kKeyEnd = 4,
        kKeyInsert = 5,
        kKeyForwardDelete = 6,
        kKeyClear = 7,
        kKeyBackspace = 8,
        kKeyCut = 9,
        kKeyCopy = 10,
        kKeyPaste = 11,
        kKeySelectAll = 12,
        kKeyReturn = 13,
        kKeyUp = 14,
        kKeyDown = 15,
        kKeyPageUp = 16,
        kKeyPageDown = 17,
        kKeySpace = 32,
    };
    struct KeyRecord {
        int32_t code = 0;
        uint8_t nonCharacter = 0;
        uint8_t shift = 0;
        uint8_t control = 0;
        uint8_t option = 0;
        uint8_t command = 0;
    };
    bool handleKey(const KeyRecord& key);
    // A key of the player's key press: special keys as their editing codes, the others
    // as the character they type. True when the field handled it.
    bool processKey(const coreplayer::VantorKey& key);
    // Runs a named edit command; false for an unknown name, one that cannot be done now,
    // or one that was not handled.
    bool runCommand(std::string_view name);
    bool isEditable() const { return !isReadOnly(); }
    bool canCopy() const { return !has(kPassword) && selectionStart != selectionEnd; }
    bool canCut() const { return canCopy() && isEditable(); }
    bool canClear() const { return selectionStart != selectionEnd && isEditable(); }
    bool canPaste() const { return isEditable() && hooks->clipboardText().has_value(); }

    // HTML text and style sheets (HtmlImport.cpp, HtmlExport.cpp, StyleSheet.h). The text
    // is 8-bit: UTF-8 from version 6, the system code page below. `setText` replaces the
    // whole text, read as HTML when the field is an HTML field or has a style sheet, and
    // answers false when nothing was done.
    bool setText(std::string_view text, bool isHtml);
    // The source held while a style sheet is attached (nothing when none is held); else
    // the export of an HTML field; else the text with line ends written as CR.
    std::optional<std::string> getHtmlText() const;
    // HTML of the cells from `from` up to, not including, `to`.
    std::string exportHtml(int64_t from, int64_t to) const;
    void setStyleSheet(StyleSheetImpl* sheet);
    StyleSheetImpl* getStyleSheet() const { return styleSheet; }
    bool hasStyleSheet() const { return styleSheet != nullptr; }
    // The fields alive in this process that hold a style sheet; while there are none, no
    // link anywhere has a hover style to show.
    static uint32_t fieldsWithStyleSheet() { return styledFieldCount.load(std::memory_order_relaxed); }
    void reapplyStyleSheet();
    // The link under the pointer, shown in the sheet's "a:hover" style (state 1) or, with
    // the button down, its "a:active" style (state 2); none is state 0 over -1..-1. The
    // link's own cells are kept while it is styled and written back when it loses the
    // pointer, before another link takes it.
    struct AnchorStyle {
        int32_t state = 0;
        int64_t start = -1;
        int64_t end = -1;
        std::vector<EChar> savedCells;
    };
    // The link styles for a point in the field's coordinates; true when the state or the
    // link under the point changed (the field's owner is then to be redrawn).
    bool updateLinkHover(Zunder::SPOINT point, bool buttonDown);
    const AnchorStyle& anchorStyle() const { return anchorStyle_; }
    // The images in insertion order.
    const std::vector<std::unique_ptr<ImageTag>>& imageTags() const { return images; }
    // Makes or loads the display object of an image: a symbol when the hooks made one;
    // else, in script content, the load of `src` as a file. Legacy content loads only a
    // `src` with a file suffix and gives up on a name its library does not export.
    ImageSource loadImage(ImageTag& image);
    // The exported shape or sprite of the field's own movie named `src`, or null.
    const coreplayer::SCharacter* imageSymbol(std::string_view src) const;
    // File images of legacy content (`ImageLoading.cpp`). The empty clip that holds them:
    // the movie's character 0xFFFA, made as an empty sprite when missing; null when the
    // field has no movie or the id names another kind of character.
    coreplayer::SCharacter* getImageHolderCharacter();
    // The load of a file image ended with content of `width` x `height` pixels shown by
    // `object`, the image's child (a legacy load's movie took the holder's place and
    // name, `api/text/LegacyImageLoad.h`; a script load's Loader stays). An image with a
    // size scales the child to it; one without takes the content's, and the text is laid
    // out again around it. The image, or null when no file image has that child.
    ImageTag* onImageLoaded(coreplayer::SObject& object, int32_t width, int32_t height);
    // Drops the images whose placeholder lies in from..to - 1 and moves later ones back.
    void removeImagesInRange(int64_t from, int64_t to);
    // Image flow (`ImageFlow.cpp`). Images float beside the text: while an image flows,
    // the lines beside it get an inset on its side. A relayout rebuilds the flow of every
    // image from line 0.
    void primeImageFlow(int32_t firstLine);
    // Line `lineIndex` was completed (`cellIndex` cells), or, with `first`, line 0 starts.
    void flowImagesAfterLine(int32_t cellIndex, int32_t lineIndex, bool first);
    void placeTrailingImages();
    void resetImageInsets();
    // After a relayout: places the trailing images and moves every image to its place.
    void finishImageFlow();
    // Computes the image's place in the owner (pixels) and moves its display object;
    // its mask follows the field's box.
    void positionImage(ImageTag& image);
    // Moves every image to its place (after the box or the scroll position changed).
    void repositionImages();
    // Moves the images with their lines when the vertical scroll offset changed since
    // they were placed; nothing for a field without images.
    void followScrollWithImages();
    // The rectangle (twips of the owner) that clips the field's images: the field's box
    // less 60 twips at the bottom.
    Zunder::SRECT imageMaskBox() const;
    // The effective margins of a line, twips: an image inset when it is wider than the
    // paragraph's margin.
    int32_t effectiveLeftMargin(int32_t line, const EParaFormat& p) const {
        if (images.empty() || size_t(line) >= lineInsets.size()) return p.leftMargin;
        const int32_t inset = lineInsets[size_t(line)].left;
        return inset != 0 && inset > p.leftMargin ? inset : p.leftMargin;
    }
    int32_t effectiveRightMargin(int32_t line, const EParaFormat& p) const {
        if (images.empty() || size_t(line) >= lineInsets.size()) return p.rightMargin;
        const int32_t inset = lineInsets[size_t(line)].right;
        return inset != 0 && inset > p.rightMargin ? inset : p.rightMargin;
    }
    // The image whose display object sits at `depth` among the owner's children, or null.
    ImageTag* imageAtDepth(int32_t depth);
    // Line layout (`LineLayout.cpp`), in device units: twips for a field with embedded
    // fonts, pixels through `textMatrix` otherwise. Lays out lines from `firstLine` on,
    // leaving the last `unchangedTail` lines as they are.
    void relayoutFrom(int32_t firstLine, int32_t unchangedTail);
    // The x after the cells from..to-1 of a line (relative to its start when `relative`);
    // unless `measureOnly`, with the offset of the paragraph's alignment.
    double measureLine(int32_t line, int32_t from, int32_t to, int32_t* outX, bool relative, bool measureOnly,
                       double penOffset);
    // Lays out `line` to the end of its paragraph; the index of the last line handled.
    int32_t wrapParagraph(int32_t line, int32_t charWidth);
    void wrapLineBeforeSwf8(int32_t line, int32_t charWidth);
    int32_t toDeviceUnits(int32_t value, bool vertical) const;
    // Brings `textMatrix` and `bounds` up to the transform of the display node showing the
    // field (`TextMatrix.cpp`); true when they changed. A field without an owner node
    // keeps both.
    bool updateTextMatrix();
    // Takes a new text area; relayouts when its size or the word wrap changed (a move
    // alone relayouts content below version 8). True when it relayouted.
    bool setBounds(const Zunder::SRECT& area);
    // Fits `recordBounds` to the text of an autosizing field and returns it.
    Zunder::SRECT autoSize();
    // The runs and framing offsets of a line (`LineRuns.cpp`); the runs are built once and
    // kept in the line.
    bool layoutLineRuns(int32_t line, LineLayoutInfo& info);

    // Positions and metrics (`CharacterPositions.cpp`), device units.
    struct LineMetrics {
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t leading = 0;
        int32_t height = 0;
    };
    LineMetrics lineMetrics(int32_t line);
    // The x of a column of a line (aligned unless `unaligned`); `lineEnd` gets the x of the
    // line's end.
    double columnX(int32_t line, int32_t column, int32_t* lineEnd = nullptr, bool unaligned = false);
    // The column whose x is `x`, else where `x` would be inserted.
    int32_t findBreakColumn(int32_t line, int32_t x, bool unaligned = false);
    // The older rewrap of one line after an edit in content of version 6 and below.
    void rewrapLineLegacy(int32_t line);
    // Line 0's height when the field holds one character and one paragraph format, else 0.
    int32_t uniformLineHeight();
    // The line and column under a point of the text area.
    LineColumn locatePoint(int32_t x, int32_t y, bool nearest, bool exact);
    int64_t indexAtPoint(int32_t x, int32_t y);
    int32_t getMaxScrollV();
    int32_t getVisibleLineCount();
    int32_t heightAboveScrollV();
    int32_t getTextHeight();
    int32_t getTextWidth();
    int32_t getMaxScrollH();
    // A length in device units as pixels of the stage; never negative.
    double toPixels(double length) const;
    struct ScriptLineMetrics {
        double x = 0;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        double height = 0;
        double leading = 0;
    };
    std::optional<ScriptLineMetrics> getLineMetrics(int32_t line);
    // The rectangle of a character (xmin, xmax, ymin, ymax); with `allowEnd` the empty one
    // at an index just after a line's last character. False for a character that is not
    // shown or takes no room.
    bool getCharBoundaries(int64_t index, Zunder::SRECT& rect, bool allowEnd);
    // The caret's rectangle when it stands at `index`, in the field's coordinates (those
    // of `bounds`): empty-width, at the character's left edge, as tall as its line. False
    // where the caret would not show.
    bool getCaretRect(int64_t index, Zunder::SRECT* rect);
    // Point queries in pixels of the field; -1 where they find nothing.
    int32_t getCharIndexAtPoint(double x, double y);
    int32_t getCharIndexNearestPoint(double x, double y);
    int32_t getLineIndexAtPoint(double x, double y);
    int32_t getLineIndexOfChar(int64_t index) const;
    int64_t getLineOffset(int32_t line) const;
    int64_t getFirstCharInParagraph(int64_t index) const;
    int64_t paragraphEnd(int64_t index) const;
    int64_t getParagraphLength(int64_t index) const;
    // A line's codes, its final breaks written as one CR.
    std::optional<std::u16string> getLineText(int32_t line) const;

    // Drawing (`RichEditDraw.cpp`), on the software path into the owner's render cache:
    // the box, then the visible lines' glyphs, underlines and bullets. `drawContext` is the
    // rasterizer of the owner's target; `clipRect` (device text only) and `boxRect` (a
    // device-space box instead of the mapped record bounds) may be null.
    void draw(void* drawContext, const uint8_t* renderFlags, const Zunder::SRECT* clipRect,
              const Zunder::SRECT* boxRect);
    // The visible lines from `scrollV` down, within the text area.
    void drawLines();
    // Frees what draws built beside the owner's render cache.
    void freeDrawCaches();
    bool hasDrawCaches() const { return !decorations.empty() || !clipShapes.empty(); }

    // Services around the field (`FieldServices.cpp`).
    bool isPlainEntry() const { return !has(kPassword); }
    // The display list gave the field the text focus or took it away: losing it blurs the
    // selection; either way the field leaves the touch selection mode.
    void setFocus(bool on);
    // Sends "scroll" when the scroll positions or their limits differ from those last
    // sent (content from version 6); `outChanged` is set then.
    void notifyScroll(bool* outChanged);
    // A field whose owner has a script object remembers its selection; unless it always
    // shows it, the selection then collapses to 0..0 without announcing the caret.
    void blurSelection();
    void saveSelection();
    // The remembered selection, or the whole text when neither end was remembered.
    void restoreSelection();
    // The cells from..to-1 (codes and both format indices) and a zero cell after them;
    // empty for an empty range.
    std::vector<EChar> copyCells(int64_t from, int64_t to) const;
    // Overwrites the cells from `at` on with `cells` up to their zero cell, across lines.
    void restoreCells(int64_t at, const EChar* cells);
    // The next bounds query sizes the field in the new mode.
    void setAutoSize(int32_t mode);
    // Legacy script variables (`FieldServices.cpp`). Binds the field to the variable its
    // `variableName` names from the timeline it lives on: the resolved path goes to
    // `boundVariable` and the field joins the player's table of bound fields under it.
    // No player, owner or name, or a root movie of the current script generation, leave
    // `boundVariable` empty. A binding that replaces an earlier one waits for the
    // variable's value again and takes it at once.
    void bindVariable();
    void setVariableName(std::string_view name);
    // Brings the text up to date with the bound variable while the field waits for its
    // first value; a variable without a value takes the initial text instead.
    void applyInitialText();
    // The variable takes the field's text (its HTML for an HTML field).
    void writeBoundVariable();
    // The field takes its bound variable's value as its text, after a script wrote it.
    void takeBoundVariable();

    // The marked text of the platform's text input: the range `compositionStart` up to
    // `compositionEnd`, replaced while it is composed and committed as typing.
    void selectComposition();
    void getComposition(int64_t& outStart, int64_t& outEnd) const {
        outStart = compositionStart;
        outEnd = compositionEnd;
    }
    // Editable fields only: the marked text becomes `text`, and the selection lies at
    // `selStart`..`selEnd` inside it.
    void setComposition(std::u16string_view text, int64_t selStart, int64_t selEnd);
    // The marked text is replaced by `text` as typing and the composition ends.
    void commitComposition(std::u16string_view text);
    // Editable fields with marked text: the commit is first offered as a cancelable
    // "textInput"; committed, the field announces the change; cancelled, the marked text
    // is removed.
    void commitCompositionWithEvent(std::u16string_view text);

    // Text and format runs of a range (`TextExtraction.cpp`). CR cells are left out; an LF
    // cell is written as `lineFeed` when given, else as LF.
    std::u16string getTextUtf16(int64_t from, int64_t to, const char16_t* lineFeed) const;
    Quenvar::String* getTextString(Quenvar::AvmCore& core, int64_t from, int64_t to) const;
    // The ranges [start, end) of the cells sharing one character and one paragraph format.
    struct FormatRun {
        int64_t start = 0;
        int64_t end = 0;
        bool operator==(const FormatRun&) const = default;
    };
    std::vector<FormatRun> getFormatRuns(int64_t from, int64_t to) const;

    uint32_t editFlags = 0;
    Zunder::SRECT bounds;
    Zunder::SRECT recordBounds{};
    int32_t scrollV = 0;
    int32_t scrollH = 0;
    uint8_t autoSizeValid = 0;
    uint8_t autoSizePending = 0;
    int32_t textWidthCache = -1;
    int32_t glyphSizeCache = -1;
    EParaFormat paraFormat;
    EParaFormat savedParaFormat;
    std::u16string restrict;
    uint8_t restrictSet = 0;
    int64_t textLength = 0;
    int32_t autoSizeMode = 0;
    int64_t selectionStart = 0;
    int64_t selectionEnd = 0;
    int64_t lastSelectionStart = 0;
    int64_t lastSelectionEnd = 0;
    // The selection shows while the field does not have the focus.
    uint8_t alwaysShowSelection = 0;
    int32_t maxChars = 0;
    // The soft keyboard the field asks for, by the script names' code (0 "default").
    uint32_t softKeyboardType = 0;
    std::optional<std::string> initialText;
    ECharFormat charFormat;
    ECharFormat savedCharFormat;
    std::string variableName;
    // The resolved path of the bound variable, empty when unbound; the player whose table
    // holds the field under it.
    std::string boundVariable;
    coreplayer::CorePlayer* boundPlayer = nullptr;
    // The handle on a legacy script's style sheet, made for the field on first use and
    // kept with it; `setStyleSheet` attaches it.
    std::unique_ptr<StyleSheetImpl> styleSheetHolder;
    // The field waits for the first value of its bound variable.
    uint8_t bindPending = 1;
    uint8_t applyingInitialText = 0;
    uint32_t borderColor = 0xFF000000;
    uint32_t backgroundColor = 0xFFFFFFFF;
    uint8_t importing = 0;
    uint8_t settingText = 0;
    // HTML text and style sheets.
    uint8_t textSetPending = 1;
    uint8_t formatFromText = 0;
    uint8_t condenseWhite = 0;
    int64_t compositionStart = 0;
    int64_t compositionEnd = 0;
    // Set while the field itself changes the composition.
    uint8_t composing = 0;
    std::optional<std::string> htmlSource;
    // Field twips to device pixels (the identity until the field is shown).
    Zunder::MATRIX textMatrix;
    // The display node showing the field (not owned; it owns the field), null for a
    // detached field.
    coreplayer::SObject* owner = nullptr;
    uint8_t laidOutWordWrap = 0;
    // Drawing: the colour transform every drawn colour goes through, the box and filled
    // rectangles of an embedded-font field, and the clip of its text area.
    Zunder::ColorTransform colorTransform;
    // Each is built by a draw and owned by the field until its draw caches are freed:
    // edges from the player's edge allocator, colours linked through `nextInShape`.
    render::EEdgeList decorations;
    render::EEdgeList clipShapes;
    // The box of the owner's render cache, grown as glyphs are placed in it so that the
    // text-area clip need not walk their edges; forgotten whenever the cache is freed.
    render::REdgeChainBox cacheBox;
    // Caret, drag selection and pointer state.
    int32_t caretX = 0;
    uint8_t keepCaretX = 0;
    int32_t selectMode = 0;
    uint8_t dragSelecting = 0;
    int64_t dragAnchor = 0;
    int64_t dragEnd = 0;
    int32_t downX = 0;
    int32_t downY = 0;
    int32_t downGlobalX = 0;
    int32_t downGlobalY = 0;
    int64_t downTime = 0;
    uint8_t clickPending = 0;
    int32_t lastDragX = 0;
    int32_t lastDragY = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int64_t lastAutoScrollTime = 0;
    int32_t interactionMode = 0;
    uint8_t pressedInSelection = 0;
    uint8_t pressStarted = 0;
    uint8_t pointerDown = 0;
    uint8_t pointerActive = 0;
    // The player's overwrite mode as the insert key toggles it.
    uint8_t overwriteMode = 0;
    // The scroll state the last "scroll" announced.
    int32_t lastScrollV = 0;
    int32_t lastMaxScrollV = 0;
    int32_t lastScrollH = 0;
    int32_t lastMaxScrollH = 0;

private:
    friend struct ELine;
    friend class HtmlImporter;
    friend class HtmlExporter;
    void initialise(const EditTextRecord* record);
    // Leaves the player's table of bound fields.
    void unbindVariable();
    void markLayoutStale();
    // The invariants above; the walks over every cell only with ZUNDER_ASSERT_HEAVY.
    void checkStorage() const;
    void rewrapAfterEdit(int32_t firstLine, int32_t lastLine);
    // Line layout helpers (`LineLayout.cpp`).
    enum class LineEnd { ParagraphEnded, SplitAtBreak, Refilled };
    LineEnd finishLine(int32_t line);
    // The lines that count for the scroll limit and the text height.
    int32_t countedLines() const;
    struct PointHit {
        int32_t line = 0;
        int64_t base = 0;  // the index of the line's first cell
        int32_t bottom = 0;
        int32_t x = 0;
        int32_t convertedY = 0;
        int32_t y = 0;
    };
    PointHit findLineAtPoint(double x, double y);
    // The line and column exactly under a point of the field's coordinates inside the
    // bounds, when that is one of the lines; the column may lie past the line's end.
    std::optional<LineColumn> cellUnderPoint(int32_t x, int32_t y);
    // False when the new line could not be made; the line is then left whole.
    bool moveCellsToNewLine(int32_t line, int32_t firstMoved);
    int32_t breakLanguage();
    std::vector<EChar> filterInput(std::u16string_view text, bool asUserInput, uint32_t& charIndex,
                                   uint32_t& paraIndex);

    const coreplayer::ScriptPlayer* movie_;
    int32_t swfVersion;
    RichEditHooks* hooks;
    std::optional<EditTextRecord> ownerRecord;
    std::unique_ptr<EDevice> device_;
    std::vector<std::unique_ptr<ELine>> lines;
    std::vector<ECharFormat> charFormats;
    std::vector<EParaFormat> paraFormats;
    std::vector<std::unique_ptr<ImageTag>> images;
    // Image flow of one relayout: the cells and the height (device units) of the lines
    // above the line being laid out.
    int32_t imageFlowChars = 0;
    int32_t imageFlowY = 0;
    // Set while a relayout flows the images; edits of old content that rewrap single
    // lines do not move them.
    uint8_t imageFlowActive = 0;
    // The image insets of each line, twips (0: none).
    struct LineInsets {
        uint16_t left = 0;
        uint16_t right = 0;
    };
    std::vector<LineInsets> lineInsets;
    // The scroll offset (device units above `scrollV`) the images were last placed for.
    int32_t imageScrollOffset = 0;
    StyleSheetImpl* styleSheet = nullptr;
    // Counts the fields whose styleSheet is set: setStyleSheet and the destructor keep it.
    inline static std::atomic<uint32_t> styledFieldCount{0};
    AnchorStyle anchorStyle_;
};

}  // namespace textclassic
