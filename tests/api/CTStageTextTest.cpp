// The iOS platform object of a StageText over a player's core and stage: every property
// set and read back, and what reaches the native field (mapped values, fonts resolved at
// the screen and stage scale, colours, restrict maps); view ports placed through the stage
// matrix; and the field's events carried into the player and on to the callback.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/display/StageObject.h"
#include "base/geom/MATRIX.h"
#include "display/list/DisplayList.h"
#include "host/quartzcore/CALayer.h"
#include "host/uikit/UIFont.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/views/CTStageText.h"
#include "tests/api/StageViewWorld.h"
#include "vm/core/String.h"

namespace Quenvar {
namespace {

using ios::CTStageText;

// A callback that records what the platform sends it, as text.
class RecordingCallback final : public coreplayer::StageTextCallback {
public:
    void onFocusChange(bool gained) override { log.push_back(gained ? "focus in" : "focus out"); }
    void onTextChange() override { log.push_back("change"); }
    // A true answer means the keyboard is to be kept down; the request is logged whichever way the
    // test has set the flag.
    bool onSoftKeyboardActivating() override {
        log.push_back("activating");
        return preventKeyboard;
    }
    void onSoftKeyboardActivate(const Zunder::SRECT&) override { log.push_back("activate"); }
    // A null or zero-length trigger logs plain "deactivate"; otherwise one space and the trigger's
    // characters follow, as in "deactivate userTriggered".
    void onSoftKeyboardDeactivate(String* trigger) override {
        std::string text = "deactivate";
        for (int32_t i = 0; trigger && i < trigger->length(); ++i) {
            if (i == 0) text += ' ';
            text += char(trigger->charAt(i));
        }
        log.push_back(text);
    }
    StageTextImplObject* displayObject() override { return nullptr; }
    // Both directions are logged as "key down <charCode> <keyCode>" or "key up ...", but a true
    // answer is possible only for the down, so a prevented key can come from the down alone.
    bool onKeyEvent(const coreplayer::StageTextKey& key, bool down) override {
        log.push_back(std::string(down ? "key down " : "key up ") + std::to_string(key.charCode) + " " +
                      std::to_string(key.keyCode));
        return down && preventKeyDown;
    }
    void onComplete() override { log.push_back("complete"); }

    std::vector<std::string> log;
    bool preventKeyboard = false;
    bool preventKeyDown = false;
};

// Holds one field, created over the world's player core and toplevel with the recording callback
// attached and no init options. Tests drive the field's setters or its notify methods and then
// look at the native control or at the callback's log.
class StageTextPlatform : public StageViewWorld {
protected:
    // The base world comes first because the field is created from its player core and toplevel.
    void SetUp() override {
        StageViewWorld::SetUp();
        field.reset(CTStageText::create(&callback, playerCore(),
                                        static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr));
    }
    // The order runs backwards from SetUp: whichever control still has the focus gives it up while
    // the field and its callback exist, then the field goes, and the player it was made over goes
    // last. Listed font families are shared by the process, so they are reset here to keep one
    // test's faces out of the next.
    void TearDown() override {
        if (host::UITextControl* first = host::UITextControl::currentFirstResponder())
            first->resignFirstResponder();
        field.reset();
        host::UIFont::resetListedFamilies();
        StageViewWorld::TearDown();
    }
    host::UITextControl& native() { return field->controller().textView(); }
    String* string(const char* value) { return core->internStringLatin1(value); }
    // Each character is narrowed to one char, so the result is exact for ASCII only, which is what
    // these tests use. Null gives an empty string, so a test that must tell null apart checks the
    // pointer itself.
    static std::string utf8(String* value) {
        std::string out;
        for (int32_t i = 0; value && i < value->length(); ++i) out += char(value->charAt(i));
        return out;
    }
    StageObject* stageObject() { return static_cast<StageObject*>(atomObject(stage)); }
    // The expected size is cut to whole points first and only then scaled and rounded. At a screen
    // scale of 2, 25 pixels are 12.5 points, cut to 12; a stage scale of 2.0 then gives 24, where
    // scaling before the cut would give 25.
    double pointSize(int32_t pixels, double stageScale = 1.0) {
        return std::trunc(std::trunc(pixels / ios::CTUtilities::scale()) * stageScale + 0.5);
    }

    // The field is handed this object's address, so the callback is declared before the field and
    // outlives it.
    RecordingCallback callback;
    std::unique_ptr<CTStageText> field;
};

TEST_F(StageTextPlatform, EnumeratedValuesAreStoredAndReachTheFieldMapped) {
    struct Case {
        int32_t stored;
        int64_t keyboard, returnKey, alignment, capitalization;
    };
    // Each row sends one stored value through four setters and lists the native value of each.
    // Stored 2, for example, reads back as 2 while the control gets keyboard 3, return key 1,
    // alignment 1 and capitalization 2. The rows for 6 and -1 expect native 0 throughout, yet the
    // stored value must still read back unchanged.
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {1, 2, 9, 2, 1}, {2, 3, 1, 1, 2}, {3, 4, 4, 0, 3},
        {4, 6, 6, 0, 0}, {5, 7, 0, 2, 0}, {6, 0, 0, 0, 0}, {-1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        field->setSoftKeyboardType(c.stored);
        field->setReturnKeyLabel(c.stored);
        // The alignment is a byte, so -1 goes in as 255; the read-back below uses the same cast to
        // compare like with like.
        field->setTextAlign(uint8_t(c.stored));
        field->setAutoCapitalize(c.stored);
        EXPECT_EQ(field->getSoftKeyboardType(), c.stored);
        EXPECT_EQ(field->getReturnKeyLabel(), c.stored);
        EXPECT_EQ(field->getTextAlign(), uint8_t(c.stored));
        EXPECT_EQ(field->getAutoCapitalize(), c.stored);
        EXPECT_EQ(native().keyboardType(), c.keyboard) << c.stored;
        EXPECT_EQ(native().returnKeyType(), c.returnKey) << c.stored;
        EXPECT_EQ(native().textAlignment(), c.alignment) << c.stored;
        EXPECT_EQ(native().autocapitalizationType(), c.capitalization) << c.stored;
    }
}

TEST_F(StageTextPlatform, FlagsColoursAndTextAreReadBackFromWhereTheyAreKept) {
    // These are the values of a fresh field and must be checked before the first setter runs.
    EXPECT_EQ(field->getFontSize(), 0);
    EXPECT_EQ(field->getBackgroundColor(), 0xFFFFFFFFu);
    EXPECT_EQ(field->getBorderColor(), 0xFF000000u);
    EXPECT_EQ(field->getColor(), 0xFF000000u);
    EXPECT_EQ(field->getTextAlign(), 4);
    EXPECT_EQ(field->getFontFamily(), nullptr);
    // The starting visibility depends on a compatibility switch, so it is compared with the switch
    // instead of a fixed value.
    EXPECT_EQ(field->isVisible(), field->hasCompatibilitySwitch(CTStageText::kStartsVisible));

    field->setAutoCorrect(true);
    field->setBold(true);
    field->setItalic(true);
    field->setMaxChars(7);
    field->setMouseFocusChangePrevented(true);
    field->setVisible(false);
    field->setDisplayAsPassword(true);
    field->setLocale(string("fr"));
    field->setText(string("hello"));
    EXPECT_TRUE(field->getAutoCorrect());
    EXPECT_EQ(native().autocorrectionType(), host::UITextAutocorrectionTypeYes);
    EXPECT_TRUE(field->isBold());
    EXPECT_TRUE(field->isItalic());
    EXPECT_EQ(field->getMaxChars(), 7u);
    EXPECT_TRUE(field->isMouseFocusChangePrevented());
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(native().isHidden());
    EXPECT_TRUE(field->getDisplayAsPassword());
    EXPECT_TRUE(native().isSecureTextEntry());
    EXPECT_EQ(utf8(field->getLocale()), "fr");
    EXPECT_EQ(utf8(field->getText()), "hello");

    // The background colour shows only while the background is on.
    field->setBackgroundColor(0x80FF0000);
    EXPECT_EQ(native().backgroundColor(), host::UIColor::clearColor());
    field->setBackground(true);
    // The colour is packed as alpha, red, green, blue: 0x80FF0000 has alpha 0x80, which is 128 of
    // 255, and full red.
    EXPECT_EQ(native().backgroundColor(), (host::UIColor{1, 0, 0, 128 / 255.0}));
    field->setBackground(false);
    EXPECT_EQ(native().backgroundColor(), host::UIColor::clearColor());
    // Turning the background off clears only what the native control shows; the stored colour
    // survives for the next time it is turned on.
    EXPECT_EQ(field->getBackgroundColor(), 0x80FF0000u);
    field->setBorder(true);
    field->setBorderColor(0xFF00FF00);
    EXPECT_TRUE(field->hasBorder());
    EXPECT_EQ(native().layer()->borderWidth(), 1.0);
}

TEST_F(StageTextPlatform, TheTextColourKeepsItsAlphaAndTheFontFollowsTheScreenScale) {
    // An alpha of 0 has to arrive as 0, leaving the text fully transparent, and must not be raised
    // to opaque.
    field->setColor(0x00FF0000);
    EXPECT_EQ(native().textColor(), (host::UIColor{1, 0, 0, 0}));
    field->setFontSize(12);
    EXPECT_EQ(native().font()->pointSize(), pointSize(12));
    // An odd size shows the cut to whole points: at a screen scale of 2, 12 divides evenly but 25
    // does not.
    field->setFontSize(25);
    EXPECT_EQ(native().font()->pointSize(), pointSize(25));
}

TEST_F(StageTextPlatform, FontNamesResolveThroughGenericNamesDeviceFacesAndListedFaces) {
    host::UIFont::setFontNamesForFamilyName("F", {"F-Regular", "F-Bold", "F-Italic", "F-BoldOblique"});
    struct Case {
        const char* family;
        bool bold, italic;
        const char* face;
    };
    // Style picks the face: bold and italic together find "F-BoldOblique", so an oblique face
    // serves as italic. With neither style the family name "F" comes back as it is, and
    // "F-Regular" is not chosen.
    const Case cases[] = {
        {"_serif", true, false, "TimesNewRomanPS-BoldMT"},
        {"_sans", false, false, "Helvetica"},
        {"_typewriter", false, true, "CourierNewPS-ItalicMT"},
        {"F", true, false, "F-Bold"},
        {"F", false, true, "F-Italic"},
        {"F", true, true, "F-BoldOblique"},
        {"F", false, false, "F"},
        {"G", true, false, "G"},                  // no listed face: the family itself
        {"", false, false, ".SFUIText-Regular"},  // the device table's face of "SFUIText"
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTStageText::resolveFontName(c.family, c.bold, c.italic), c.face) << c.family;
    // With this system font name the resolved name loses the leading dot and everything from
    // "Interface" on.
    host::UIFont::setSystemFontName(".HelveticaNeueInterface-Regular");
    EXPECT_EQ(CTStageText::resolveFontName("", false, false), "HelveticaNeue");

    field->setFontFamily(string("F"));
    field->setBold(true);
    field->setFontSize(40);
    EXPECT_EQ(native().font()->fontName(), "F-Bold");
    // An unknown family falls back to the system font. Only the names are compared, so the size of
    // 1 asked for there does not matter.
    field->setFontFamily(string("NoSuchFamily"));
    EXPECT_EQ(native().font()->fontName(), host::UIFont::systemFontOfSize(1)->fontName());
}

TEST_F(StageTextPlatform, RestrictReadsBackAsSetAndFiltersTheFieldsEdits) {
    EXPECT_EQ(field->getRestrict(), nullptr);
    field->setRestrict(string(""));
    ASSERT_NE(field->getRestrict(), nullptr);
    EXPECT_EQ(field->getRestrict()->length(), 0);
    EXPECT_FALSE(native().typeText(u"a"));
    field->setRestrict(string("0-9"));
    EXPECT_EQ(utf8(field->getRestrict()), "0-9");
    // One refused character refuses the whole edit: the digits typed along with the letter do not
    // get in either, which the final text "12a" confirms.
    EXPECT_FALSE(native().typeText(u"12a"));
    EXPECT_TRUE(native().typeText(u"12"));
    // Null lifts the filter, so the letter refused above is now accepted.
    field->setRestrict(nullptr);
    EXPECT_EQ(field->getRestrict(), nullptr);
    EXPECT_TRUE(native().typeText(u"a"));
    EXPECT_EQ(utf8(field->getText()), "12a");
}

TEST_F(StageTextPlatform, AViewPortWithoutAStageIsOnlyStoredAndOnAStageIsPlacedThroughTheStageMatrix) {
    // The members run xmin, xmax, ymin, ymax, so this port is 100 wide and 50 high.
    const Zunder::SRECT port{10, 110, 10, 60};
    field->updateViewPort(nullptr, &port);
    EXPECT_EQ(field->viewPort().xmin, 10);
    EXPECT_EQ(field->viewPort().ymax, 60);
    EXPECT_TRUE(callback.log.empty());

    ASSERT_NE(stageObject()->displayList(), nullptr);
    coreplayer::DisplayList& list = *stageObject()->displayList();
    list.stageMatrix.setFloatIdentity();
    // The stage matrix is kept in antialiasing units over twips: the stage scaled by 2.
    const float aa = float(list.getAntialiasScale());
    list.stageMatrix.setFloatScale(2.0f * aa / 20, 2.0f * aa / 20);
    // Doubled by the stage matrix, the port's corner 10, 10 becomes 20, 20 and its 100 by 50
    // becomes 200 by 100; dividing by the screen scale gives the frame in points.
    field->updateViewPort(stageObject(), &port);
    const double scale = ios::CTUtilities::scale();
    const host::CGRect frame = native().frame();
    EXPECT_DOUBLE_EQ(frame.origin.x, 20 / scale);
    EXPECT_DOUBLE_EQ(frame.origin.y, 20 / scale);
    EXPECT_DOUBLE_EQ(frame.size.width, 200 / scale);
    EXPECT_DOUBLE_EQ(frame.size.height, 100 / scale);
    EXPECT_NEAR(field->fontScale(), 2.0, 1e-6);
    EXPECT_EQ(callback.log, std::vector<std::string>{"complete"});
    field->setFontSize(12);
    // Once placed, the field multiplies its font size by the scale it took from the stage matrix.
    EXPECT_EQ(native().font()->pointSize(), pointSize(12, field->fontScale()));
    // A null port sends no second "complete".
    field->updateViewPort(stageObject(), nullptr);
    EXPECT_EQ(callback.log.size(), 1u);
}

TEST_F(StageTextPlatform, ReturnIsAKeyDownAndAKeyUpOfTheEnterKeyEitherMayPrevent) {
    // The log is the same in both passes: the key up follows even when the key down was prevented.
    // The return value must therefore remember the answer to the down, since the callback answers
    // false to the up.
    for (bool prevent : {false, true}) {
        callback.log.clear();
        callback.preventKeyDown = prevent;
        EXPECT_EQ(field->notifyReturnKey(), prevent);
        const std::vector<std::string> expected{"key down 13 13", "key up 13 13"};
        EXPECT_EQ(callback.log, expected);
    }
}

TEST_F(StageTextPlatform, FieldEventsReachTheCallbackAndTheKeyboardHideNamesItsTrigger) {
    field->notifyEditingBegan();
    field->notifyTextChanged();
    field->notifyEditingEnded();
    callback.preventKeyboard = true;
    // The callback's answer is passed on as it is, so true here reports that the keyboard was
    // prevented.
    EXPECT_TRUE(field->shouldActivateSoftKeyboard());
    field->notifySoftKeyboardShown({0, 10, 0, 10});
    // The argument selects the trigger's name: 1 gives "userTriggered" and 0 gives
    // "contentTriggered".
    field->notifySoftKeyboardHidden(1);
    field->notifySoftKeyboardHidden(0);
    const std::vector<std::string> expected{"focus in",
                                            "change",
                                            "focus out",
                                            "activating",
                                            "activate",
                                            "deactivate userTriggered",
                                            "deactivate contentTriggered"};
    EXPECT_EQ(callback.log, expected);
}

TEST_F(StageTextPlatform, WithoutACallbackNothingIsSentAndNothingIsPrevented) {
    std::unique_ptr<CTStageText> silent(CTStageText::create(
        nullptr, playerCore(), static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr));
    EXPECT_FALSE(silent->notifyReturnKey());
    EXPECT_FALSE(silent->shouldActivateSoftKeyboard());
    silent->notifyEditingBegan();
    // The fixture's callback belongs to another field and must not hear of the silent one's
    // events.
    EXPECT_TRUE(callback.log.empty());
}

TEST_F(StageTextPlatform, AMultiLineFieldAnswersItsSelection) {
    const ios::StageTextInitOptions options{true};
    std::unique_ptr<CTStageText> multi(CTStageText::create(
        &callback, playerCore(), static_cast<coreplayer::PlayerToplevel*>(toplevel), &options));
    multi->setText(string("abcdef"));
    // The ends are given in reverse and come back ordered: the anchor is the lower, 1, and the
    // active end the higher, 4.
    multi->setSelection(4, 1);
    EXPECT_EQ(multi->getSelectionAnchor(), 1);
    EXPECT_EQ(multi->getSelectionActive(), 4);
    // The fixture's field was made without options and answers -1 instead of a position.
    EXPECT_EQ(field->getSelectionAnchor(), -1);
}

}  // namespace
}  // namespace Quenvar
