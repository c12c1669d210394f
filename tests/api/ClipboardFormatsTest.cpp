// The script half of Clipboard over a store that keeps every format: custom formats as a
// reference and an AMF copy, transfer modes, refused system formats, null arguments by
// content version, the lifetime and permission checks, file lists, file promise lists and
// deferred data.

#include <gtest/gtest.h>

#include "player/script/PlayerErrorId.h"
#include "tests/api/ClipboardWorld.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/FilePromisesBlock.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

class ClipboardFormatsTest : public ClipboardWorld<MemoryClipboardFactory> {
protected:
    Atom plainObject() { return keep(construct(definition("Object"))); }
    Atom array(const std::vector<Atom>& elements) {
        ArrayObject* list = ArrayClass::of(toplevel)->newArray();
        for (Atom element : elements) list->push(&element, 1);
        return keep(list->toAtom());
    }
    static MemoryClipboard* storeOf(Atom clipboard) {
        return static_cast<MemoryClipboard*>(objectOf(clipboard)->impl());
    }
    using ClipboardWorld::getData;
    Atom getData(Atom clipboard, const char* format, const char* mode) {
        return call(clipboard, "getData", {text(format), text(mode)});
    }
    // Runs `body` as code of remote content of `version` (movie code reads AMF with the
    // aliases of its domain).
    template <class Body>
    auto asVersion(int32_t version, Body&& body) {
        coreplayer::SecurityContext* context = player->securityContexts.getContext(
            "http://example.org/v" + std::to_string(version) + ".swf", version, true, 1);
        return asContentOf(*this, player.get(), version, context, std::forward<Body>(body));
    }
    template <class Body>
    void asContent(Body&& body) {
        asVersion(30, [&] {
            body();
            return 0;
        });
    }
};

TEST_F(ClipboardFormatsTest, ACustomFormatKeepsTheObjectAndASerializedCopy) {
    asContent([&] {
        const Atom clipboard = newClipboard();
        const Atom original = plainObject();
        set(original, "score", number(42));
        EXPECT_TRUE(setData(clipboard, text("game.score"), original));
        EXPECT_EQ(formatsOf(clipboard),
                  (std::vector<std::string>{"hesk:reference:game.score", "hesk:serialization:game.score"}));
        EXPECT_EQ(getData(clipboard, "game.score"), original);
        EXPECT_EQ(getData(clipboard, "game.score", "originalOnly"), original);
        EXPECT_EQ(getData(clipboard, "hesk:reference:game.score"), original);
        const Atom clone = getData(clipboard, "game.score", "cloneOnly");
        ASSERT_TRUE(isObjectAtom(clone));
        EXPECT_NE(clone, original);
        EXPECT_EQ(textOf(get(clone, "score")), "42");
        EXPECT_NE(getData(clipboard, "game.score", "clonePreferred"), original);
    });
}

TEST_F(ClipboardFormatsTest, WithoutASerializableCopyOnlyTheReferenceIsKept) {
    asContent([&] {
        const Atom clipboard = newClipboard();
        const Atom original = plainObject();
        EXPECT_EQ(call(clipboard, "setData", {text("game.level"), original, kFalseAtom}), kTrueAtom);
        EXPECT_EQ(formatsOf(clipboard), std::vector<std::string>{"hesk:reference:game.level"});
        EXPECT_EQ(getData(clipboard, "game.level", "cloneOnly"), kNullObjectAtom);
        EXPECT_EQ(getData(clipboard, "game.level", "clonePreferred"), original);
    });
}

TEST_F(ClipboardFormatsTest, TheCopyIsWrittenAsAmf3WhateverTheDefaultEncoding) {
    asContent([&] {
        const Atom byteArrayClass = definition("ByteArray", "vantor.utils");
        set(byteArrayClass, "defaultObjectEncoding", number(0));
        const Atom clipboard = newClipboard();
        const Atom original = plainObject();
        set(original, "name", text("hole 7"));
        setData(clipboard, text("game.hole"), original);
        set(byteArrayClass, "defaultObjectEncoding", number(3));
        const Atom clone = getData(clipboard, "game.hole", "cloneOnly");
        ASSERT_TRUE(isObjectAtom(clone));
        EXPECT_EQ(textOf(get(clone, "name")), "hole 7");
    });
}

TEST_F(ClipboardFormatsTest, ForeignBytesUnderASerializationNameAreReadOnlyAsBoundedAmf3) {
    asContent([&] {
        // An AMF3 array marker with a dense count of 2^28 - 1 and no elements behind it.
        const uint8_t claimsHugeArray[] = {0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
        const Atom clipboard = newClipboard();
        ByteArrayObject* bytes = ByteArrayObject::create(toplevel);
        keep(bytes->toAtom());
        bytes->byteArray().write(claimsHugeArray, sizeof(claimsHugeArray));
        objectOf(clipboard)->putByteArray(core->internStringLatin1("hesk:serialization:foreign"), bytes);
        const Raised error = raised([&] { getData(clipboard, "foreign", "cloneOnly"); });
        EXPECT_NE(error.errorId, 0) << error.message;
    });
}

TEST_F(ClipboardFormatsTest, TheTransferModeIsReadOnlyAfterAnEmptyDirectResult) {
    asContent([&] {
        const Atom clipboard = newClipboard();
        setData(clipboard, text("game.score"), plainObject());
        const Raised error = raised([&] { getData(clipboard, "game.score", "newestFirst"); });
        EXPECT_EQ(error.classId, Toplevel::kErrorClass);
        EXPECT_EQ(error.errorId, 0);
        EXPECT_EQ(error.message, "Illegal value for transferMode: newestFirst");
        setData(clipboard, text("hesk:text"), text("par three"));
        EXPECT_EQ(textOf(getData(clipboard, "hesk:text", "newestFirst")), "par three");
    });
}

TEST_F(ClipboardFormatsTest, EmptyTextFallsThroughToTheDerivedNamesOfText) {
    const Atom clipboard = newClipboard();
    setData(clipboard, text("hesk:text"), text(""));
    EXPECT_EQ(getData(clipboard, "hesk:text"), kNullObjectAtom);
}

TEST_F(ClipboardFormatsTest, SystemFormatsWithoutAConverterAreRefused) {
    const Atom clipboard = newClipboard();
    for (const char* format :
         {"vantor:text", "hesk:reference:game.score", "hesk:unknown", "hesk:file promise list"})
        EXPECT_FALSE(setData(clipboard, text(format), plainObject())) << format;
    EXPECT_TRUE(formatsOf(clipboard).empty());
}

TEST_F(ClipboardFormatsTest, StandardFormatsGoToTheirTypedStores) {
    const Atom clipboard = newClipboard();
    EXPECT_TRUE(setData(clipboard, text("hesk:html"), text("<b>hi</b>")));
    EXPECT_TRUE(setData(clipboard, text("hesk:url"), text("https://example.org/")));
    EXPECT_EQ(textOf(getData(clipboard, "hesk:html")), "<b>hi</b>");
    EXPECT_EQ(textOf(getData(clipboard, "hesk:url")), "https://example.org/");
    EXPECT_EQ(call(clipboard, "hasFormat", {text("hesk:url")}), kTrueAtom);
    EXPECT_EQ(call(clipboard, "hasFormat", {text("hesk:rtf")}), kFalseAtom);
    const Raised wrongType = raised([&] { setData(clipboard, text("hesk:rtf"), plainObject()); });
    EXPECT_EQ(wrongType.errorId, ErrorId::TypeCoercionFailed) << wrongType.message;
}

TEST_F(ClipboardFormatsTest, NullArgumentsAreErrorsFromVersion10AndRefusalsBefore) {
    struct Case {
        int32_t version;
        bool nullFormat;
        int32_t errorId;  // 0: no error
        bool result;
    };
    for (const Case& row :
         {Case{10, true, 2007, false}, {10, false, 2007, false}, {9, true, 0, false}, {9, false, 0, true}}) {
        asVersion(row.version, [&] {
            const Atom clipboard = newClipboard();
            const Atom format = row.nullFormat ? kNullObjectAtom : text("game.score");
            const Atom data = row.nullFormat ? plainObject() : kNullObjectAtom;
            const Outcome outcome = attempt([&] { return call(clipboard, "setData", {format, data}); });
            EXPECT_EQ(outcome.threw ? outcome.error.errorId : 0, row.errorId)
                << row.version << row.nullFormat;
            if (!outcome.threw) {
                EXPECT_EQ(outcome.value == kTrueAtom, row.result) << row.version;
            }
            if (row.version == 9 && !row.nullFormat) {
                EXPECT_EQ(formatsOf(clipboard), (std::vector<std::string>{"hesk:reference:game.score",
                                                                          "hesk:serialization:game.score"}));
            }
            return kUndefinedAtom;
        });
    }
}

TEST_F(ClipboardFormatsTest, ADeadClipboardRefusesEveryDataMethodFirst) {
    const Atom handlers = keep(construct(definition("DataHandlers", "test.clipboard")));
    const Atom clipboard = newClipboard();
    objectOf(clipboard)->setAlive(false);
    storeOf(clipboard)->canRead = false;
    storeOf(clipboard)->canWrite = false;
    const std::vector<std::function<void()>> uses = {
        [&] { call(clipboard, "hasFormat", {text("hesk:text")}); },
        [&] { getData(clipboard, "hesk:text"); },
        [&] { setData(clipboard, text("hesk:text"), text("x")); },
        [&] {
            call(clipboard, "setDataHandler", {text("hesk:text"), get(handlers, "madeText")});
        },
    };
    for (const auto& use : uses) {
        const Raised error = raised(use);
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass);
        EXPECT_EQ(error.message, "Attempt to access a dead clipboard");
    }
}

TEST_F(ClipboardFormatsTest, ReadAndWritePermissionsAreCheckedByTheScriptHalf) {
    const Atom clipboard = newClipboard();
    storeOf(clipboard)->canRead = false;
    EXPECT_EQ(raised([&] { getData(clipboard, "hesk:text"); }).message,
              "Reading from clipboard not permitted in this context");
    EXPECT_EQ(call(clipboard, "hasFormat", {text("hesk:text")}), kFalseAtom);
    storeOf(clipboard)->canWrite = false;
    EXPECT_EQ(raised([&] { setData(clipboard, text("hesk:text"), text("x")); }).message,
              "Writing to clipboard not permitted in this context");
}

TEST_F(ClipboardFormatsTest, AFileListMustHoldOnlyFiles) {
    const Atom clipboard = newClipboard();
    const Raised error = raised([&] { setData(clipboard, text("hesk:file list"), array({text("/tmp/a")})); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.message, "Data for file list format must be an array of Files");
    EXPECT_TRUE(formatsOf(clipboard).empty());
    EXPECT_TRUE(setData(clipboard, text("hesk:file list"), array({})));
    EXPECT_EQ(formatsOf(clipboard), std::vector<std::string>{"hesk:file list"});
    EXPECT_EQ(atomObject(getData(clipboard, "hesk:file list"))->getLengthProperty(), 0u);
}

// A clipboard whose store keeps file promises, and promises written in script.
class ClipboardPromisesTest : public ClipboardFormatsTest {
protected:
    void SetUp() override {
        ClipboardFormatsTest::SetUp();
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* context = new (core->gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(context));
        loadFilePromisesBlock(core, toplevel, context);
        clipboard = keep(newClipboard());
        storeOf(clipboard)->promisesSupported = true;
    }
    Atom promise(Atom path) {
        const Atom made = keep(construct(definition("ScriptedPromise", "test.promise")));
        set(made, "path", path);
        return made;
    }
    bool setPromises(const std::vector<Atom>& promises) {
        return setData(clipboard, text("hesk:file promise list"), array(promises));
    }

    Atom clipboard = 0;
};

TEST_F(ClipboardPromisesTest, APromisesRelativePathMustBeGivenAndNeverHoldTwoDots) {
    struct Case {
        const char* what;
        Atom path;
        bool accepted;
    };
    const Case cases[] = {
        {"a directory and a file", text("clips/a.mov"), true},
        {"a file alone", text("a.mov"), true},
        {"the empty path", text(""), true},
        {"dots that are no component", text("a.b.c"), true},
        {"a leading parent", text("../a.mov"), false},
        {"a parent between directories", text("clips/../../a.mov"), false},
        {"two dots inside a name", text("clips/a..mov"), false},
        {"a null path", kNullStringAtom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        call(clipboard, "clear");
        if (c.accepted) {
            EXPECT_TRUE(setPromises({promise(c.path)}));
            EXPECT_EQ(formatsOf(clipboard), std::vector<std::string>{"hesk:file promise list"});
            continue;
        }
        const Raised error = raised([&] { setPromises({promise(c.path)}); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.message, "Invalid relativePath");
        EXPECT_TRUE(formatsOf(clipboard).empty());
    }
}

// Each element is judged in turn, its kind before its path, and nothing is stored until
// every one has passed.
TEST_F(ClipboardPromisesTest, EveryElementMustBeAFilePromiseBeforeAnythingIsStored) {
    struct Case {
        const char* what;
        std::vector<Atom> elements;
        int classId;
        const char* message;
    };
    const char* notPromises = "Data for file promise list format must be an array of IFilePromises";
    const Case cases[] = {
        {"a string", {text("clips/a.mov")}, Toplevel::kTypeErrorClass, notPromises},
        {"a plain object", {plainObject()}, Toplevel::kTypeErrorClass, notPromises},
        {"a null after a promise",
         {promise(text("a.mov")), kNullObjectAtom},
         Toplevel::kTypeErrorClass,
         notPromises},
        {"a climbing promise before a string",
         {promise(text("../a")), text("b")},
         Toplevel::kArgumentErrorClass,
         "Invalid relativePath"},
        {"a string before a climbing promise",
         {text("b"), promise(text("../a"))},
         Toplevel::kTypeErrorClass,
         notPromises},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised error = raised([&] { setPromises(c.elements); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.message, c.message);
        EXPECT_TRUE(formatsOf(clipboard).empty());
    }
    const Raised notAnArray =
        raised([&] { setData(clipboard, text("hesk:file promise list"), plainObject()); });
    EXPECT_EQ(notAnArray.errorId, ErrorId::TypeCoercionFailed) << notAnArray.message;
}

// The native half keeps each promise wrapped; a reader gets the promises themselves.
TEST_F(ClipboardPromisesTest, PromisesComeBackUnwrappedInTheirOrder) {
    const Atom first = promise(text("clips/a.mov")), second = promise(text("clips/b.mov"));
    ASSERT_TRUE(setPromises({first, second}));
    ScriptObject* kept = storeOf(clipboard)->getFilePromiseList();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->getLengthProperty(), 2u);
    EXPECT_NE(kept->getUintProperty(0), first) << "the store holds wrappers";
    const Atom read = getData(clipboard, "hesk:file promise list");
    ASSERT_TRUE(isObjectAtom(read));
    ScriptObject* promises = atomObject(read);
    ASSERT_EQ(promises->getLengthProperty(), 2u);
    EXPECT_EQ(promises->getUintProperty(0), first);
    EXPECT_EQ(promises->getUintProperty(1), second);

    EXPECT_TRUE(setPromises({}));
    EXPECT_EQ(atomObject(getData(clipboard, "hesk:file promise list"))->getLengthProperty(), 0u);
}

TEST_F(ClipboardPromisesTest, AStoreHoldingSomethingElseThanWrappersIsAReadError) {
    storeOf(clipboard)->putFilePromiseList(atomObject(array({promise(text("a.mov"))})));
    const Raised error = raised([&] { getData(clipboard, "hesk:file promise list"); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.message, "An unexpected error occurred while retrieving file promise clipboard data.");
}

TEST_F(ClipboardFormatsTest, AHandlerStandsForACustomFormatUnderBothNamesUntilItRuns) {
    asContent([&] {
        const Atom clipboard = newClipboard();
        const Atom handlers = keep(construct(definition("DataHandlers", "test.clipboard")));
        EXPECT_EQ(call(clipboard, "setDataHandler", {text("game.card"), get(handlers, "madeObject")}),
                  kTrueAtom);
        EXPECT_EQ(storeOf(clipboard)->handlers,
                  (std::vector<std::string>{"hesk:reference:game.card", "hesk:serialization:game.card"}));
        EXPECT_TRUE(formatsOf(clipboard).empty());
        storeOf(clipboard)->runHandler("hesk:reference:game.card");
        EXPECT_EQ(formatsOf(clipboard),
                  (std::vector<std::string>{"hesk:reference:game.card", "hesk:serialization:game.card"}));
        EXPECT_TRUE(isObjectAtom(getData(clipboard, "game.card", "cloneOnly")));

        const Atom other = newClipboard();
        call(other, "setDataHandler", {text("game.card"), get(handlers, "madeObject"), kFalseAtom});
        EXPECT_EQ(storeOf(other)->handlers, std::vector<std::string>{"hesk:reference:game.card"});
        EXPECT_EQ(call(other, "setDataHandler", {text("vantor:card"), get(handlers, "madeObject")}),
                  kFalseAtom);
    });
}

TEST_F(ClipboardFormatsTest, AHandlerStoresIntoTheGeneralClipboardWhenUntrustedCodeAsksForTheData) {
    const Atom general = generalClipboard();
    const Atom handlers = keep(construct(definition("DataHandlers", "test.clipboard")));
    coreplayer::SecurityContext* application =
        player->securityContexts.getContext("app://game/main.swf", 30, true, 1);
    asContentOf(*this, player.get(), 30, application, [&] {
        return call(general, "setDataHandler", {text("hesk:text"), get(handlers, "madeText")});
    });
    EXPECT_EQ(raised([&] { setData(general, text("hesk:text"), text("x")); }).errorId,
              coreplayer::PlayerErrorId::ClipboardWriteWithoutInteraction);
    storeOf(general)->runHandler("hesk:text");
    EXPECT_FALSE(objectOf(general)->impl()->isPrivate);
    EXPECT_EQ(asContentOf(*this, player.get(), 30, application,
                          [&] { return textOf(getData(general, "hesk:text")); }),
              "made");
    // The opening lasts only as long as the handler's store.
    EXPECT_EQ(raised([&] { setData(general, text("hesk:text"), text("x")); }).errorId,
              coreplayer::PlayerErrorId::ClipboardWriteWithoutInteraction);
}

}  // namespace
}  // namespace Quenvar
