// JSClipboard and the drag classes over a store that keeps every format: type names
// mapped to formats, read-only wrappers, drag options and drop actions, URI lists and
// the typed data checks.

#include <gtest/gtest.h>

#include "api/system/JSClipboardClass.h"
#include "tests/api/ClipboardWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Runs JSClipboard over an in-memory clipboard and checks what script sees through its wrappers. A
// wrapper is made natively with two flags, writable and for dragging, over a given clipboard or
// one it makes itself. The tests write through the wrapper and read the clipboard underneath, or
// the reverse. A write that the flags forbid is ignored or answered with false, while data of the
// wrong type raises and leaves the clipboard as it was.
class JSClipboardTest : public ClipboardWorld<MemoryClipboardFactory> {
protected:
    Atom jsClipboardClass() { return definition("JSClipboard", "vantor.desktop"); }
    // Goes through the class's native create because construct raises CannotInstantiate for this
    // class. A null clipboard atom is passed on as a null pointer, and the wrapper then supplies a
    // clipboard itself.
    Atom wrapper(bool writable, bool forDragging, Atom clipboard = kNullObjectAtom) {
        auto* type = static_cast<JSClipboardClass*>(atomObject(jsClipboardClass()));
        auto* wrapped = isObjectAtom(clipboard) ? objectOf(clipboard) : nullptr;
        return keep(type->create(writable, forDragging, wrapped, nullptr)->toAtom());
    }
    std::vector<std::string> textsOf(Atom list) {
        std::vector<std::string> texts;
        ScriptObject* array = atomObject(list);
        for (uint32_t i = 0; i < array->getLengthProperty(); ++i)
            texts.push_back(textOf(array->getUintProperty(i)));
        return texts;
    }
    std::vector<std::string> uris(const char* list) {
        return textsOf(call(jsClipboardClass(), "urisFromURIList", {text(list)}));
    }
};

TEST_F(JSClipboardTest, ScriptsCannotMakeOne) {
    const Raised error = raised([&] { construct(jsClipboardClass(), {kTrueAtom, kFalseAtom}); });
    EXPECT_EQ(error.errorId, ErrorId::CannotInstantiate) << error.message;
}

TEST_F(JSClipboardTest, NativeDragOptionsAllowEverythingAndSaySo) {
    const Atom options = construct(definition("NativeDragOptions", "vantor.desktop"));
    EXPECT_EQ(textOf(call(options, "toString")),
              "[NativeDragOptions allowCopy=true,allowMove=true,allowLink=true]");
    set(options, "allowMove", kFalseAtom);
    EXPECT_EQ(textOf(call(options, "toString")),
              "[NativeDragOptions allowCopy=true,allowMove=false,allowLink=true]");
    EXPECT_EQ(textOf(get(definition("NativeDragActions", "vantor.desktop"), "LINK")), "link");
}

TEST_F(JSClipboardTest, EffectAllowedIsTheDragOptionsAsOneName) {
    struct Case {
        const char* set;
        const char* read;
        bool copy, move, link;
    };
    // Names match exactly. "CopyLink" has the wrong case and "copy move" is no known name, so both
    // read back as "all" with the three flags set.
    for (const Case& row : {Case{"copyLink", "copyLink", true, false, true},
                            {"linkMove", "linkMove", false, true, true},
                            {"none", "none", false, false, false},
                            {"CopyLink", "all", true, true, true},
                            {"copy move", "all", true, true, true}}) {
        // A new wrapper for each row starts again at "all", so no row sees the options left by the
        // one before.
        const Atom drag = wrapper(true, true);
        EXPECT_EQ(textOf(get(drag, "effectAllowed")), "all");
        set(drag, "effectAllowed", text(row.set));
        EXPECT_EQ(textOf(get(drag, "effectAllowed")), row.read) << row.set;
        const Atom options = get(drag, "dragOptions");
        EXPECT_EQ(get(options, "allowCopy") == kTrueAtom, row.copy) << row.set;
        EXPECT_EQ(get(options, "allowMove") == kTrueAtom, row.move) << row.set;
        EXPECT_EQ(get(options, "allowLink") == kTrueAtom, row.link) << row.set;
    }
}

TEST_F(JSClipboardTest, OnlyAWritableDragWrapperChangesItsOptionsAndOnlyADragOneItsDropEffect) {
    // Writable but not for dragging: effectAllowed still reads "all" and dropEffect has no value.
    // The two writes below raise nothing and change nothing.
    const Atom plain = wrapper(true, false);
    EXPECT_EQ(textOf(get(plain, "effectAllowed")), "all");
    EXPECT_TRUE(isNullOrUndefinedAtom(get(plain, "dropEffect")));
    set(plain, "effectAllowed", text("copy"));
    set(plain, "dropEffect", text("copy"));
    EXPECT_EQ(textOf(get(plain, "effectAllowed")), "all");
    EXPECT_TRUE(isNullOrUndefinedAtom(get(plain, "dropEffect")));

    // For dragging but read-only: the write of "copy" is ignored.
    const Atom drop = wrapper(false, true);
    set(drop, "effectAllowed", text("copy"));
    EXPECT_EQ(textOf(get(drop, "effectAllowed")), "all");

    const Atom drag = wrapper(true, true);
    EXPECT_EQ(textOf(get(drag, "dropEffect")), "none");
    set(drag, "dropEffect", text("copyMove"));
    // "copyMove" joins two actions and a drop effect is a single one, so the value stays "none";
    // "move" is accepted below.
    EXPECT_EQ(textOf(get(drag, "dropEffect")), "none");
    set(drag, "dropEffect", text("move"));
    EXPECT_EQ(textOf(get(drag, "dropEffect")), "move");
}

TEST_F(JSClipboardTest, TypesNameTheFormatsInTheClipboardsOrder) {
    const Atom clipboard = newClipboard();
    setData(clipboard, text("hesk:text"), text("t"));
    setData(clipboard, text("game.card"), text("c"));
    setData(clipboard, text("hesk:html"), text("<i>h</i>"));
    const Atom transfer = wrapper(true, false, clipboard);
    // Three writes give four names, in the order of writing. "game.card" has no MIME name and is
    // stored here in two formats, a reference and a serialization, so it appears twice, each time
    // with its prefix.
    EXPECT_EQ(textsOf(get(transfer, "types")),
              (std::vector<std::string>{"text/plain", "hesk:reference:game.card",
                                        "hesk:serialization:game.card", "text/html"}));
    EXPECT_EQ(textOf(call(transfer, "getData", {text("text/html")})), "<i>h</i>");
    EXPECT_EQ(get(transfer, "clipboard"), clipboard);
}

TEST_F(JSClipboardTest, AURIListIsSplitOnlyBetweenWordCharacters) {
    // The break lies between "x" and "h", both word characters, so the list is split there.
    EXPECT_EQ(uris("http://a.org/x\nhttp://b.org/y"),
              (std::vector<std::string>{"http://a.org/x", "http://b.org/y"}));
    EXPECT_EQ(uris("alpha\r\nbeta"), (std::vector<std::string>{"alpha", "beta"}));
    // The slash before the break is no word character, so the whole text stays one entry, line
    // feed included.
    EXPECT_EQ(uris("http://a.org/\nhttp://b.org/"), std::vector<std::string>{"http://a.org/\nhttp://b.org/"});
    // The leading comment line is dropped. In the next check "#" follows the break and is no word
    // character, so there is no split and the comment text stays in the single entry.
    EXPECT_EQ(uris("#comment\nalpha\nbeta"), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(uris("alpha\n#kept"), std::vector<std::string>{"alpha\n#kept"});
    // Empty text gives a list of one empty string, not an empty list; null raises.
    EXPECT_EQ(uris(""), std::vector<std::string>{""});
    EXPECT_EQ(raised([&] { call(jsClipboardClass(), "urisFromURIList", {kNullObjectAtom}); }).errorId,
              ErrorId::NullObjectReference);
}

TEST_F(JSClipboardTest, AURIListIsStoredOnlyWhenItHoldsOneURI) {
    const Atom clipboard = newClipboard();
    const Atom transfer = wrapper(true, false, clipboard);
    // This list splits into two URIs, so setData answers false and stores nothing. The one after
    // it has a slash before the break, counts as one entry and is stored whole as "hesk:url".
    EXPECT_EQ(call(transfer, "setData", {text("text/uri-list"), text("http://a.org/x\nhttp://b.org/y")}),
              kFalseAtom);
    EXPECT_TRUE(formatsOf(clipboard).empty());
    EXPECT_EQ(call(transfer, "setData", {text("text/uri-list"), text("http://a.org/\nhttp://b.org/")}),
              kTrueAtom);
    EXPECT_EQ(textOf(getData(clipboard, "hesk:url")), "http://a.org/\nhttp://b.org/");
}

TEST_F(JSClipboardTest, DataOfTheWrongTypeIsATypeErrorNamingTheType) {
    const Atom clipboard = newClipboard();
    const Atom transfer = wrapper(true, false, clipboard);
    struct Case {
        const char* type;
        Atom data;
        const char* message;
    };
    const Case cases[] = {
        {"text/plain", number(5), "Data for text/plain must be of type String"},
        {"text/uri-list", kNullObjectAtom, "Data for text/uri-list must be of type String"},
        {"image/x-vnd.quarn.hesk.bitmap", text("x"),
         "Data for image/x-vnd.quarn.hesk.bitmap must be of type vantor.display.BitmapData"},
        {"application/x-vnd.quarn.hesk.file-list", keep(ArrayClass::of(toplevel)->newArray()->toAtom()),
         nullptr},
    };
    for (const Case& row : cases) {
        if (!row.message) continue;
        const Raised error = raised([&] { call(transfer, "setData", {text(row.type), row.data}); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << row.type;
        // These errors carry only a message: the class is TypeError but the id is 0, so the text
        // alone tells them apart.
        EXPECT_EQ(error.errorId, 0) << row.type;
        EXPECT_EQ(error.message, row.message);
    }
    // An array is the right container here, so it is the String element that is refused.
    ArrayObject* files = ArrayClass::of(toplevel)->newArray();
    const Atom path = text("/tmp/a");
    files->push(&path, 1);
    const Raised error = raised([&] {
        call(transfer, "setData", {text("application/x-vnd.quarn.hesk.file-list"), keep(files->toAtom())});
    });
    EXPECT_EQ(error.message,
              "Data for application/x-vnd.quarn.hesk.file-list must be an array containing objects of type "
              "vantor.filesystem.File");
    // The type is checked before anything is stored, so the refusals leave no format behind.
    EXPECT_TRUE(formatsOf(clipboard).empty());
}

TEST_F(JSClipboardTest, AReadOnlyWrapperChangesNothingAndCannotClearTheClipboard) {
    const Atom clipboard = newClipboard();
    setData(clipboard, text("hesk:text"), text("pasted"));
    const Atom paste = wrapper(false, false, clipboard);
    // A refused write shows in the false result; the two clears below are ignored without a sign.
    // Reading still works.
    EXPECT_EQ(call(paste, "setData", {text("text/plain"), text("changed")}), kFalseAtom);
    call(paste, "clearData", {text("text/plain")});
    call(paste, "clearAllData");
    EXPECT_EQ(formatsOf(clipboard), std::vector<std::string>{"hesk:text"});
    EXPECT_EQ(textOf(call(paste, "getData", {text("text/plain")})), "pasted");

    // Writability belongs to the wrapper and not to the clipboard: a writable wrapper over the
    // same clipboard can empty it.
    const Atom copy = wrapper(true, false, clipboard);
    call(copy, "clearAllData");
    EXPECT_TRUE(formatsOf(clipboard).empty());
}

TEST_F(JSClipboardTest, AWrapperWithoutAClipboardMakesOne) {
    const Atom transfer = wrapper(true, true);
    // The clipboard is fetched before the write and the text then turns up in it, so the getter
    // and setData share one clipboard.
    const Atom made = get(transfer, "clipboard");
    EXPECT_TRUE(isObjectAtom(made));
    EXPECT_EQ(call(transfer, "setData", {text("text/plain"), text("dragged")}), kTrueAtom);
    EXPECT_EQ(textOf(getData(made, "hesk:text")), "dragged");
    EXPECT_EQ(get(transfer, "propagationStopped"), kFalseAtom);
    set(transfer, "propagationStopped", kTrueAtom);
    EXPECT_EQ(get(transfer, "propagationStopped"), kTrueAtom);
}

}  // namespace
}  // namespace Quenvar
