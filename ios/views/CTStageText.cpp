/*
 * Drives a native text field on behalf of a script text object. Setters store the script's value
 * in `m_cache` and hand the controller a platform value derived from it; font properties all meet
 * in `applyFont`, which also depends on the stage's vertical scale kept by `updateViewPort`. In
 * the other direction, the controller's notices reach the client through `enterClient`, inside an
 * entry into the player. The controller exists from the constructor to the destructor, so the
 * setters use it untested.
 */
#include "ios/views/CTStageText.h"

#include <cmath>
#include <map>
#include <mutex>

#include "api/display/StageObject.h"
#include "base/geom/MATRIX.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "display/list/DisplayList.h"
#include "host/foundation/NSBundle.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/BitmapDataSnapshot.h"
#include "player/core/PlayerEntry.h"
#include "player/input/VantorKey.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCompatibilityFlags.h"
#include "player/script/PlayerToplevel.h"
#include "text/layout/CTTextDevice.h"
#include "text/layout/DeviceFonts.h"
#include "vm/core/ScriptStringConversions.h"
#include "vm/core/String.h"

namespace ios {

namespace {

// A null string gives empty text, so a caller that must tell null from empty, as `setRestrict`
// does, has to test the pointer itself.
std::u16string unitsOf(Quenvar::String* text) {
    std::u16string units;
    if (!text) return units;
    units.reserve(size_t(text->length()));
    for (int32_t i = 0; i < text->length(); ++i) units.push_back(text->charAt(i));
    return units;
}

// The converted buffer belongs to this function: it is copied and then freed. A null result
// becomes an empty string.
std::string utf8Of(Quenvar::String* text) {
    char* bytes = Quenvar::copyStringUtf8(text);
    std::string copy(bytes ? bytes : "");
    Zunder::systemFree(bytes);
    return copy;
}

// The top byte is alpha: 0x80FF0000 gives red 1.0 at alpha 128/255, about 0.5, and a value whose
// top byte is 0 is fully transparent.
host::UIColor colorOf(uint32_t argb) {
    return host::UIColor::colorWithRed_green_blue_alpha(((argb >> 16) & 0xFF) / 255.0,
                                                        ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                                                        ((argb >> 24) & 0xFF) / 255.0);
}

// Each "UIAppFonts" entry keyed by its file's base name, with the file name's part
// before the first dot as the value; entries without a dot are skipped.
std::map<std::string, std::string> readAppFontTable() {
    std::map<std::string, std::string> table;
    std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    const host::PropertyListValue* fonts =
        bundle ? bundle->objectForInfoDictionaryKey("UIAppFonts") : nullptr;
    const host::PropertyListArray* entries = fonts ? fonts->array() : nullptr;
    if (!entries) return table;
    for (const host::PropertyListValue& entry : *entries) {
        const std::string* file = entry.string();
        if (!file) continue;
        const size_t dot = file->find('.');
        if (dot == std::string::npos || dot == 0) continue;
        // Only the part before the first dot counts: "Face.Bold.ttf" is entered as "Face". Key and
        // value are equal, so a repeated name changes nothing.
        table.emplace(file->substr(0, dot), file->substr(0, dot));
    }
    return table;
}

}  // namespace

// The script's index picks the platform value from the table: 4 gives 6. An index outside 0 to 5
// gives 0.
int64_t CTStageText::keyboardTypeOf(int32_t softKeyboardType) {
    static constexpr int64_t kTypes[] = {0, 2, 3, 4, 6, 7};
    return softKeyboardType >= 0 && softKeyboardType < 6 ? kTypes[softKeyboardType] : 0;
}

// Works like `keyboardTypeOf` with five entries: 1 gives 9, while -1 or 5 gives 0.
int64_t CTStageText::returnKeyTypeOf(int32_t returnKeyLabel) {
    static constexpr int64_t kTypes[] = {0, 9, 1, 4, 6};
    return returnKeyLabel >= 0 && returnKeyLabel < 5 ? kTypes[returnKeyLabel] : 0;
}

// The platform numbers differ from the script's: 1 and 5 both become 2, 2 becomes 1, and other
// values fall back to 0.
int64_t CTStageText::textAlignmentOf(uint8_t textAlign) {
    if (textAlign == 1 || textAlign == 5) return 2;
    if (textAlign == 2) return 1;
    return 0;
}

int64_t CTStageText::autocapitalizationTypeOf(int32_t autoCapitalize) {
    return autoCapitalize >= 0 && autoCapitalize <= 3 ? autoCapitalize : 0;
}

// The table is read from the bundle once, at the first call, and kept for the life of the process.
// The lookup is case-sensitive, and an empty result means the application has no such font.
std::string CTStageText::appFontNamed(const std::string& family) {
    static const std::map<std::string, std::string> table = readAppFontTable();
    auto found = table.find(family);
    return found == table.end() ? std::string() : found->second;
}

// The application's fonts first, then the system font's name for an empty family; the
// generic names and the device faces of the style next; last, for a style the device
// table has no face for, the first listed face of the family whose name says the style.
std::string CTStageText::resolveFontName(const std::string& requested, bool bold, bool italic) {
    std::string name = requested;
    if (!name.empty()) {
        const std::string app = appFontNamed(name);
        if (!app.empty()) name = app;
    }
    if (name.empty()) {
        // The size is arbitrary, as only the name is used. The four system names listed below are
        // swapped for plain ones; another name is kept as reported.
        name = host::UIFont::systemFontOfSize(12)->fontName();
        if (Zunder::equalsNoCase(name.c_str(), ".HelveticaNeueUI") ||
            Zunder::equalsNoCase(name.c_str(), ".HelveticaNeueInterface-Regular"))
            name = "Helvetica Neue";
        if (Zunder::equalsNoCase(name.c_str(), ".SFUIText") ||
            Zunder::equalsNoCase(name.c_str(), ".SFUIText-Regular"))
            name = "SFUIText";
    }
    const std::string family = textclassic::mapGenericFontName(name);
    const std::string face = coreplayer::mapDeviceFontName(family.c_str(), bold, italic);
    std::string fontName = face;
    const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    // Getting the family name back means the device table had no styled face. Bold counts 1 and
    // italic 2, and the sums must be equal: a bold request (1) passes over "X-BoldItalic" (3) and
    // takes "X-Medium" (1). Without a match the family name itself is returned.
    if (style != 0 && Zunder::equalsNoCase(face.c_str(), family.c_str())) {
        for (const std::string& candidate : host::UIFont::fontNamesForFamilyName(fontName)) {
            const int candidateStyle =
                (containsAnyStringInArray(candidate, {"Bold", "Wide", "Medium", "Black"}) ? 1 : 0) +
                (containsAnyStringInArray(candidate, {"Italic", "Oblique"}) ? 2 : 0);
            if (candidateStyle == style) {
                fontName = candidate;
                break;
            }
        }
    }
    return fontName;
}

CTStageText* CTStageText::create(coreplayer::StageTextCallback* client, coreplayer::PlayerAvmCore* core,
                                 coreplayer::PlayerToplevel* toplevel, const StageTextInitOptions* options) {
    return new CTStageText(client, core, toplevel, options);
}

// The cache is registered as a garbage collection root, which keeps the font family string in it
// alive between calls to `applyFont`.
CTStageText::CTStageText(coreplayer::StageTextCallback* client, coreplayer::PlayerAvmCore* core,
                         coreplayer::PlayerToplevel* toplevel, const StageTextInitOptions* options)
    : Zunder::GCRoot(core->player()->heap(), &m_cache, sizeof(m_cache)),
      m_core(core),
      m_client(client),
      m_toplevel(toplevel) {
    // Set before the controller is made, because the controller is given `this`.
    if (hasCompatibilitySwitch(kStartsVisible)) m_cache.flags = StageTextCache::kVisible;
    m_controller = std::make_unique<CTStageTextCntlr>(this, options ? *options : StageTextInitOptions{});
}

CTStageText::~CTStageText() {
    // Destroys the controller while the cache and the other members still exist, whatever order
    // they are declared in.
    m_controller.reset();
}

bool CTStageText::hasCompatibilitySwitch(int number) {
    return coreplayer::PlayerCompatibilityFlags::hasSwitch(m_core->currentCompatibilityFlags(), number);
}

void CTStageText::setText(Quenvar::String* text) {
    m_controller->setText(unitsOf(text));
}

Quenvar::String* CTStageText::getText() {
    const std::u16string text = m_controller->text();
    return m_core->newStringUTF16(text.data(), int32_t(text.size()));
}

void CTStageText::setClearButtonMode(Quenvar::String* mode) {
    m_controller->setClearButton(utf8Of(mode));
}

void CTStageText::setFontFamily(Quenvar::String* family) {
    m_cache.fontFamily = family;
    applyFont();
}

void CTStageText::setFontSize(int32_t size) {
    m_cache.fontSize = size;
    applyFont();
}

// The colour takes the font's path because `applyFont` sets the text colour together with the
// font.
void CTStageText::setColor(uint32_t argb) {
    m_cache.color = argb;
    applyFont();
}

void CTStageText::setBold(bool bold) {
    m_cache.set(StageTextCache::kBold, bold);
    applyFont();
}

void CTStageText::setItalic(bool italic) {
    m_cache.set(StageTextCache::kItalic, italic);
    applyFont();
}

void CTStageText::setBackground(bool background) {
    m_cache.set(StageTextCache::kBackground, background);
    // Turning the background off paints it clear but keeps the cached colour, so turning it on
    // again restores that colour. The flag has to be stored first, since `setBackgroundColor`
    // passes a colour on only while the background is on.
    if (!background)
        m_controller->setBackgroundColor(host::UIColor::clearColor());
    else
        setBackgroundColor(m_cache.backgroundColor);
}

void CTStageText::setBackgroundColor(uint32_t argb) {
    m_cache.backgroundColor = argb;
    if (hasBackground()) m_controller->setBackgroundColor(colorOf(argb));
}

void CTStageText::setBorder(bool border) {
    m_cache.set(StageTextCache::kBorder, border);
    m_controller->setBorder(border);
}

void CTStageText::setBorderColor(uint32_t argb) {
    m_cache.borderColor = argb;
    // Unlike the background colour, this is passed on even while the border is off.
    m_controller->setBorderColor(colorOf(argb));
}

void CTStageText::setRestrict(Quenvar::String* pattern) {
    // A null pattern and an empty one both give empty text, so the flag keeps them apart for the
    // map and for `getRestrict`, which answers null only for the first.
    m_hasRestrict = pattern != nullptr;
    m_restrictText = unitsOf(pattern);
    m_controller->setRestrictMap(std::make_shared<RestrictMap>(m_restrictText, m_hasRestrict));
}

Quenvar::String* CTStageText::getRestrict() {
    if (!m_hasRestrict) return nullptr;
    return m_core->newStringUTF16(m_restrictText.data(), int32_t(m_restrictText.size()));
}

void CTStageText::setReturnKeyLabel(int32_t label) {
    // The cache keeps the script's own number, even one the table does not know: label 9 is stored
    // as 9 while the controller gets 0. The alignment, keyboard and capitalization setters do the
    // same.
    m_cache.returnKeyLabel = label;
    m_controller->setReturnKeyType(returnKeyTypeOf(label));
}

void CTStageText::setTextAlign(uint8_t align) {
    m_cache.textAlign = align;
    m_controller->setTextAlignment(textAlignmentOf(align));
}

void CTStageText::setSoftKeyboardType(int32_t type) {
    m_cache.softKeyboardType = type;
    m_controller->setKeyboardType(keyboardTypeOf(type));
}

void CTStageText::setAutoCapitalize(int32_t kind) {
    m_cache.autoCapitalize = kind;
    m_controller->setAutocapitalizationType(autocapitalizationTypeOf(kind));
}

void CTStageText::setAutoCorrect(bool autoCorrect) {
    m_cache.set(StageTextCache::kAutoCorrect, autoCorrect);
    m_controller->setAutoCorrect(autoCorrect);
}

void CTStageText::setVisible(bool visible) {
    m_cache.set(StageTextCache::kVisible, visible);
    m_controller->setVisible(visible);
}

void CTStageText::applyFont() {
    const std::string fontName = resolveFontName(utf8Of(m_cache.fontFamily.get()), isBold(), isItalic());
    const double screenScale = CTUtilities::scale();
    // Script size becomes whole points first, then is scaled and rounded. With size 31, screen
    // scale 2 and font scale 1.5: 15.5 is cut to 15, times 1.5 is 22.5, plus 0.5 is 23.
    const double size = std::trunc(std::trunc(m_cache.fontSize / screenScale) * m_fontScale + 0.5);
    std::shared_ptr<host::UIFont> font = host::UIFont::fontWithName_size(fontName, size);
    // A name the platform does not know gives no font; the system font of the same size stands in.
    if (!font) font = host::UIFont::systemFontOfSize(size);
    m_controller->setFont(std::move(font));
    m_controller->setTextColor(colorOf(m_cache.color));
}

// The stage matrix maps twips; its linear part times 20 maps stage pixels to view pixels,
// which the screen scale turns into points.
void CTStageText::updateViewPort(Quenvar::StageObject* stage, const Zunder::SRECT* rect) {
    if (!rect) return;
    // Stored before the stage is looked at, so a rectangle set while off the stage is still there
    // for `addToStage` to apply.
    m_viewPort = *rect;
    coreplayer::DisplayList* list = stage ? stage->displayList() : nullptr;
    if (!list) return;
    Zunder::MATRIX matrix;
    list->getStageMatrix(matrix);
    // Only the linear part is multiplied; the translation is already in view pixels. With a = 0.1
    // and no translation or skew, x = 10 becomes 10 * 0.1 * 20 = 20 view pixels, or 10 points at
    // screen scale 2.
    matrix.setA(matrix.getA() * 20);
    matrix.setB(matrix.getB() * 20);
    matrix.setC(matrix.getC() * 20);
    matrix.setD(matrix.getD() * 20);
    Zunder::SRECT placed = m_viewPort;
    // An empty rectangle is passed on untransformed.
    if (!m_viewPort.isEmpty()) matrix.transformRect(m_viewPort, placed);
    const double scale = CTUtilities::scale();
    m_controller->updateViewPort(
        {{placed.xmin / scale, placed.ymin / scale},
         {(placed.xmax - placed.xmin) / scale, (placed.ymax - placed.ymin) / scale}});
    double xScale = 1, yScale = 1;
    list->getStageScale(xScale, yScale);
    // Text follows the vertical scale alone. The new scale must be stored before `applyFont`,
    // which reads it, and the test spares a font lookup on each move that leaves the scale as it
    // was.
    if (yScale != m_fontScale) {
        m_fontScale = yScale;
        applyFont();
    }
    // Called directly, not through `enterClient`, and reached only when there was a display list
    // to place the field on.
    if (m_client) m_client->onComplete();
}

void CTStageText::addToStage(Quenvar::StageObject* stage) {
    coreplayer::DisplayList* list = stage ? stage->displayList() : nullptr;
    auto* player = list ? dynamic_cast<CTPlayer*>(list->player) : nullptr;
    auto* view = player ? dynamic_cast<CTStageView*>(player->getStageView()) : nullptr;
    // A break at one of the casts above gives a null view, which the controller receives just as
    // it does on removal. The view is set first, then the remembered rectangle is placed with the
    // new stage's matrix and scale.
    m_controller->setStage(view);
    updateViewPort(stage, &m_viewPort);
}

void CTStageText::removeFromStage(Quenvar::StageObject* stage) {
    // The controller is asked about the pending keyboard event before it loses its stage below.
    // When it will send one and the compatibility switch is on, the stage's keyboard rectangle is
    // reset to zeros first.
    if (stage && hasCompatibilitySwitch(kClearsKeyboardRectOnRemoval) &&
        m_controller->willDispatchSoftKeyboardDeactivateEvent())
        stage->setSoftKeyboardRect(Quenvar::atomObject(m_toplevel->createRectangle(0, 0, 0, 0)));
    m_controller->setStage(nullptr);
}

void CTStageText::clipToRect(const Zunder::SRECT* rect) {
    if (!rect) return;
    // Only the screen scale is applied, not the stage matrix, so the rectangle has to be in view
    // pixels: 20 to 220 at scale 2 becomes x = 10 with width 100.
    const double scale = CTUtilities::scale();
    m_controller->clipToRect({{rect->xmin / scale, rect->ymin / scale},
                              {(rect->xmax - rect->xmin) / scale, (rect->ymax - rect->ymin) / scale}});
}

// The field's points land on the bitmap's pixels at the screen's scale, undone by the
// stage's font scale the field's font was set with.
bool CTStageText::drawViewPortToBitmapData(Quenvar::BitmapDataObject* bitmap) {
    const double screen = CTUtilities::scale();
    // Brings the field back to stage pixels. At stage scale 4 and screen scale 2, a field 100
    // stage pixels wide is 400 view pixels or 200 points; k = 2 / 4 = 0.5 makes that 100 bitmap
    // pixels. A zero font scale would divide by zero, so the screen scale is used alone.
    const double k = m_fontScale == 0 ? screen : screen / m_fontScale;
    return drawIntoBitmapData(bitmap, k, k,
                              [this](host::CGContextRef context) { m_controller->renderInContext(context); });
}

// Runs `work` on the client inside an entry into the player and returns its answer. Without a
// client, or when the entry is refused and `work` does not run, the answer is false. Notices that
// have no answer return false just to fit this shape.
template <class Work>
bool CTStageText::enterClient(Work&& work) {
    if (!m_client) return false;
    coreplayer::CorePlayer* player = m_core->player();
    bool answer = false;
    coreplayer::enterPlayer(*player, [&] { answer = work(*m_client); });
    return answer;
}

void CTStageText::notifyEditingBegan() {
    enterClient([](coreplayer::StageTextCallback& client) {
        client.onFocusChange(true);
        return false;
    });
}

void CTStageText::notifyEditingEnded() {
    enterClient([](coreplayer::StageTextCallback& client) {
        client.onFocusChange(false);
        return false;
    });
}

void CTStageText::notifyTextChanged() {
    enterClient([](coreplayer::StageTextCallback& client) {
        client.onTextChange();
        return false;
    });
}

bool CTStageText::shouldActivateSoftKeyboard() {
    // With no client, or with the entry refused, the answer is false, the same as a client that
    // says no.
    return enterClient(
        [](coreplayer::StageTextCallback& client) { return client.onSoftKeyboardActivating(); });
}

void CTStageText::notifySoftKeyboardShown(const Zunder::SRECT& rect) {
    enterClient([&rect](coreplayer::StageTextCallback& client) {
        client.onSoftKeyboardActivate(rect);
        return false;
    });
}

void CTStageText::notifySoftKeyboardHidden(int32_t kind) {
    enterClient([this, kind](coreplayer::StageTextCallback& client) {
        // The string is made inside the entry, so a refused entry creates nothing in the VM. Kind
        // 1 is the user's doing; every other value is reported as "contentTriggered".
        client.onSoftKeyboardDeactivate(
            m_core->internStringLatin1(kind == 1 ? "userTriggered" : "contentTriggered"));
        return false;
    });
}

// The Return key as the player's key record has it: special, no modifiers, location 0.
bool CTStageText::notifyReturnKey() {
    return enterClient([](coreplayer::StageTextCallback& client) {
        coreplayer::VantorKey record(coreplayer::VantorKey::kEnter, true, false, false, false, false, false,
                                     false, true, 0);
        const int32_t keyCode = record.getKeyCode();
        coreplayer::StageTextKey key;
        // A special key carries no character, except Enter, which keeps its code as the character.
        key.charCode =
            record.isSpecial && record.code != coreplayer::VantorKey::kEnter ? 0 : uint32_t(record.code);
        // A negative key code becomes 0, as the cast to unsigned would turn it into a huge number.
        key.keyCode = keyCode < 0 ? 0 : uint32_t(keyCode);
        key.keyLocation = uint32_t(record.location);
        // Both calls are made before their answers are combined; joined in one `||` expression, a
        // prevented key down would skip the key up. Preventing either one is enough for a true
        // result.
        const bool downPrevented = client.onKeyEvent(key, true);
        const bool upPrevented = client.onKeyEvent(key, false);
        return downPrevented || upPrevented;
    });
}

}  // namespace ios
