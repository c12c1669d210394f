// Native extensions seen from script: contexts made through ExtensionContext, the calls
// into an extension's functions and their errors, the extension interface's value
// conversions and result codes, byte-array locks, and status events.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/external/NXK.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ExtensionWorld.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

using coreplayer::PlayerErrorId::ExtensionContextDisposed;
using coreplayer::PlayerErrorId::ExtensionInvalidState;
using coreplayer::PlayerErrorId::ExtensionInvalidValue;
using coreplayer::PlayerErrorId::ExtensionMethodMissing;

// The test extension: `probe` answers what the test's probe makes of its arguments as a
// string, `make` returns the handle the test's maker makes, `keep` remembers its first
// argument's handle and `returnKept` returns it, `dup` is registered twice.
struct TestExtension {
    // The counters below are raised by the native callbacks and read by the tests. SetUp resets
    // them before its first context is made, so each test starts with one extension and one
    // context initialization counted.
    int extensionInitializations = 0;
    int contextInitializations = 0;
    int contextFinalizations = 0;
    // Finalizations that found the native data their context initializer stored.
    int finalizationsWithData = 0;
    // A copy of the type string, so it can still be compared after the initializer has returned.
    std::string lastContextType;
    // The native handle of the context initialized last; a second createContext replaces it, so a
    // test that needs the first handle copies it beforehand.
    NXKContext lastContext = nullptr;
    // Kept across calls on purpose. The pointer survives here while the handle it holds may not,
    // which is how the stale-handle case comes about.
    NXKObject kept = nullptr;
    // Empty until a test assigns it. Script must not reach `probe` before that, since calling an
    // empty std::function throws.
    std::function<std::string(uint32_t argc, NXKObject* argv)> probe;
    std::function<NXKObject(uint32_t argc, NXKObject* argv)> make;
};
// One global, because the native callbacks are plain functions that get no fixture. Its address
// also serves as the contexts' native data, so SetUp assigns a new value to it and never replaces
// the object.
TestExtension extension;

// The object is read after the call that makes it.
NXKObject made(NXKResult result, const NXKObject& object) {
    // The handle is taken by reference because the order in which arguments are evaluated is
    // unspecified: by value it could be copied as null before the making call has filled it in. A
    // failed result gives a null handle.
    return result == NXKSuccess ? object : nullptr;
}

// Runs the test's body while the native call is in progress, so the body may use the handles in
// `argv`. The length passed on is the byte count without the terminator.
NXKObject probeFunction(NXKContext, void*, uint32_t argc, NXKObject argv[]) {
    const std::string answer = extension.probe(argc, argv);
    NXKObject text = nullptr;
    return made(NXKMakeUTF8(uint32_t(answer.size()), reinterpret_cast<const uint8_t*>(answer.c_str()), &text),
                text);
}
NXKObject makeFunction(NXKContext, void*, uint32_t argc, NXKObject argv[]) {
    return extension.make(argc, argv);
}
// Called without arguments it clears the kept handle. The null it returns is the call's result,
// which the tests ignore.
NXKObject keepFunction(NXKContext, void*, uint32_t argc, NXKObject argv[]) {
    extension.kept = argc ? argv[0] : nullptr;
    return nullptr;
}
NXKObject returnKeptFunction(NXKContext, void*, uint32_t, NXKObject*) {
    return extension.kept;
}
// The number is part of the function type, so the two `dup` entries have different functions and
// the answer 1 or 2 tells which entry was called.
template <int32_t value>
NXKObject dupFunction(NXKContext, void*, uint32_t, NXKObject*) {
    NXKObject object = nullptr;
    return made(NXKMakeInt32(value, &object), object);
}

// Static storage, since contextInitializer hands out a pointer to this table and not a copy. The
// order of the two `dup` rows matters: the test expects the answer of the earlier one.
const NXKNamedFunction kFunctions[] = {
    {reinterpret_cast<const uint8_t*>("probe"), nullptr, &probeFunction},
    {reinterpret_cast<const uint8_t*>("make"), nullptr, &makeFunction},
    {reinterpret_cast<const uint8_t*>("keep"), nullptr, &keepFunction},
    {reinterpret_cast<const uint8_t*>("returnKept"), nullptr, &returnKeptFunction},
    {reinterpret_cast<const uint8_t*>("dup"), nullptr, &dupFunction<1>},
    {reinterpret_cast<const uint8_t*>("dup"), nullptr, &dupFunction<2>},
};

// Runs once for each context, even when several belong to one extension. The count comes from the
// table's own size, so a new row needs no change here.
void contextInitializer(void*, const uint8_t* type, NXKContext context, uint32_t* count,
                        const NXKNamedFunction** functions) {
    ++extension.contextInitializations;
    extension.lastContextType = reinterpret_cast<const char*>(type);
    extension.lastContext = context;
    // Stores an address the finalizer can recognize; any other pointer, or null, would leave
    // `finalizationsWithData` behind the number of finalizations.
    NXKSetNativeData(context, &extension);
    *count = uint32_t(std::size(kFunctions));
    *functions = kFunctions;
}
// Counts in two steps so that TearDown can tell a context that was not finalized from one that was
// finalized after losing its native data.
void contextFinalizer(NXKContext context) {
    ++extension.contextFinalizations;
    void* data = nullptr;
    if (NXKGetNativeData(context, &data) == NXKSuccess && data == &extension)
        ++extension.finalizationsWithData;
}
// Runs once for the extension, not for each context, and hands over the two callbacks that do run
// for each context.
void testExtInitializer(void** data, NXKContextInitializer* initializer, NXKContextFinalizer* finalizer) {
    ++extension.extensionInitializations;
    *data = nullptr;
    *initializer = &contextInitializer;
    *finalizer = &contextFinalizer;
}

// The table is passed without a length, so the null pair marks its end. The name has to match the
// initializer name SetUp registers.
const coreplayer::ExtensionEntryPoint kEntryPoints[] = {
    {"testExtInitializer", reinterpret_cast<void*>(&testExtInitializer)},
    {nullptr, nullptr},
};

// The bytes up to their terminator, those above 0x7f as %XX.
std::string escaped(const uint8_t* text) {
    // The text must not be null; the utf8 reader checks that first. It turns the bytes C3 A9 into
    // "%C3%A9", so an expected string can be written in plain ASCII.
    std::string out;
    for (; *text; ++text) {
        // Exactly enough for the percent sign, two hex digits and the terminator.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", *text);
        out += *text < 0x80 ? std::string(1, char(*text)) : std::string(hex);
    }
    return out;
}

// The tests join these numbers without a separator in places, as in "555" for three results of 5.
std::string code(NXKResult result) {
    return std::to_string(int(result));
}

// "code:out" of one read whose out value starts as 77.
template <class T, NXKResult (*read)(NXKObject, T*)>
std::string readOut(NXKObject object) {
    // 77 is a mark no row expects from a successful read. It shows whether a failed read left the
    // out value alone ("3:77") or overwrote it with zero ("3:0").
    T value = 77;
    const NXKResult result = read(object, &value);
    return code(result) + ":" + std::to_string(value);
}

// The fixture gives each test a registered extension and one live context, and checks after each
// test that initializations and finalizations balance.
class ExtensionContextTest : public ExtensionWorld {
public:
    void SetUp() override {
        // The order matters: the world must exist before anything is registered in it, and the
        // reset must precede createContext, whose initializer already counts and stores the native
        // handle.
        ExtensionWorld::SetUp();
        extension = TestExtension();
        registerExtension("test.ext", kEntryPoints, "testExtInitializer", "testExtFinalizer");
        context = keep(createContext("test.ext", "anyType"));
    }
    // Every context is finalized once with its native data, also one never disposed,
    // which the collector finalizes after the player's teardown.
    void TearDown() override {
        // The world goes first because its teardown finalizes the contexts that were never
        // disposed; compared before it, the counts would fall short for those.
        ExtensionWorld::TearDown();
        EXPECT_EQ(extension.contextFinalizations, extension.contextInitializations);
        EXPECT_EQ(extension.finalizationsWithData, extension.contextInitializations);
    }
    Atom array(std::vector<Atom> values) {
        return keep(
            ArrayClass::of(toplevel)->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom());
    }
    // Installs the body, then calls it through the context's `call`, whose first argument is the
    // function name. The name does not reach the native side, so args[0] here is argv[0] in the
    // body. The body stays installed after the return, so one that captures locals by reference
    // must not be called again once they are gone.
    std::string probe(std::vector<Atom> args, std::function<std::string(uint32_t, NXKObject*)> body) {
        extension.probe = std::move(body);
        args.insert(args.begin(), text("probe"));
        return textOf(call(context, "call", args));
    }
    // The body runs inside the native call because a handle is good only for the call it was made
    // in. What comes back is the script value made from that handle.
    Atom makeValue(std::function<NXKObject()> body) {
        extension.make = [body](uint32_t, NXKObject*) { return body(); };
        return call(context, "call", {text("make")});
    }

    Atom context = 0;
};

// The second context leaves the extension's count at 1 but raises the context count to 2 and
// brings a handle of its own.
TEST_F(ExtensionContextTest, ContextsOfOneExtensionShareItsInitializationAndNotTheirFunctions) {
    EXPECT_EQ(extension.extensionInitializations, 1);
    EXPECT_EQ(extension.contextInitializations, 1);
    EXPECT_EQ(extension.lastContextType, "anyType");
    NXKContext first = extension.lastContext;
    const Atom second = keep(createContext("test.ext", "other"));
    ASSERT_TRUE(isObjectAtom(second) && atomObject(second));
    EXPECT_EQ(extension.extensionInitializations, 1);
    EXPECT_EQ(extension.contextInitializations, 2);
    EXPECT_NE(extension.lastContext, first);
    EXPECT_EQ(textOf(call(context, "call", {text("dup")})), "1");  // the first entry of a name wins
    // An unknown id answers null without raising, while a null id, tested next, raises an argument
    // error.
    EXPECT_EQ(createContext("no.such.ext", "anyType"), kNullObjectAtom);
    const Raised missingId = raised([&] {
        call(contextClass(), "createExtensionContext", {kNullObjectAtom, text("t")});
    });
    EXPECT_EQ(missingId.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(missingId.errorId, ErrorId::InvalidParam);
}

// The steps share one context and build on each other: the failed calls must leave it usable, and
// disposal comes last because later calls cannot succeed.
TEST_F(ExtensionContextTest, CallsRaiseTheHostErrors) {
    const Raised missing = raised([&] { call(context, "call", {text("nothing")}); });
    EXPECT_EQ(missing.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(missing.errorId, ExtensionMethodMissing);

    // A handle of an earlier call is no value of this one; a primitive one still is.
    call(context, "call", {text("keep"), array({})});
    const Raised stale = raised([&] { call(context, "call", {text("returnKept")}); });
    EXPECT_EQ(stale.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(stale.errorId, ExtensionInvalidValue);
    call(context, "call", {text("keep"), kTrueAtom});
    EXPECT_EQ(call(context, "call", {text("returnKept")}), kTrueAtom);
    // A null handle is a valid result and becomes script's null; only a handle that is no longer
    // current raises.
    EXPECT_EQ(makeValue([] { return NXKObject(nullptr); }), kNullObjectAtom);

    // Bytes left locked fail the call that left them and hold the context.
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    // The first lock succeeds and is never released. The second is refused and does not undo the
    // first, so the bytes are still locked when the function returns; the answer string is lost to
    // the raised error.
    extension.probe = [](uint32_t, NXKObject* argv) {
        NXKByteArrayView view{};
        return code(NXKLockBytes(argv[0], &view)) + code(NXKLockBytes(argv[0], &view));
    };
    const Raised leftLocked = raised([&] { call(context, "call", {text("probe"), bytes}); });
    EXPECT_EQ(leftLocked.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(leftLocked.errorId, ExtensionInvalidState);

    // Disposing twice finalizes once. That happens at the dispose itself, not at teardown, as the
    // count checked right after shows.
    call(context, "dispose");
    call(context, "dispose");
    EXPECT_EQ(extension.contextFinalizations, 1);
    const Raised disposed = raised([&] { call(context, "call", {text("probe")}); });
    EXPECT_EQ(disposed.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(disposed.errorId, ExtensionContextDisposed);
    // Reading a property of the disposed context raises the same error id as a call does.
    const Raised data = raised([&] { get(context, "actionScriptData"); });
    EXPECT_EQ(data.errorId, ExtensionContextDisposed);
}

TEST_F(ExtensionContextTest, ByteArraysLockOnceAndHoldTheContextUntilUnlocked) {
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    call(bytes, "writeUTFBytes", {text("abc")});
    // The expected string in order: lock 0, the bytes "abc", second lock 8, property read 8 while
    // locked, number read 0, unlock 0, second unlock 8, and 3 for locking a number.
    EXPECT_EQ(probe({bytes, intToAtom(5)},
                    [](uint32_t, NXKObject* argv) {
                        NXKByteArrayView view{};
                        std::string answer = code(NXKLockBytes(argv[0], &view));
                        // Built from pointer and length, since the view describes raw bytes and
                        // promises no terminator. writeUTFBytes adds no length prefix, so the view
                        // holds just three bytes.
                        answer += ":" + std::string(reinterpret_cast<char*>(view.bytes), view.length);
                        answer += ":" + code(NXKLockBytes(argv[0], &view));  // locked already
                        NXKObject value = nullptr;
                        answer +=
                            ":" + code(NXKReadProperty(argv[0], reinterpret_cast<const uint8_t*>("length"),
                                                       &value, nullptr));
                        int32_t number = 0;
                        answer += ":" + code(NXKReadInt32(argv[1], &number));  // numbers still read
                        answer += ":" + code(NXKUnlockBytes(argv[0]));
                        answer += ":" + code(NXKUnlockBytes(argv[0]));  // not locked
                        answer += ":" + code(NXKLockBytes(argv[1], &view));
                        return answer;
                    }),
              "0:abc:8:8:0:0:8:3");
}

// A bitmap locks once and holds the context like a byte array; its pixels are premultiplied
// words, and only what a marked rectangle covers goes back at the release. A call that
// returns with a bitmap still locked raises 3503.
TEST_F(ExtensionContextTest, BitmapsLockOnceAndWriteBackTheRectanglesMarkedChanged) {
    // Two pixels wide and one high, transparent and filled with 0, so any pixel written back
    // stands out.
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                       {intToAtom(2), intToAtom(1), kTrueAtom, intToAtom(0)}));
    // A second object, used to show that a locked bitmap also blocks property reads on other
    // objects, and that a byte array is no bitmap.
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    EXPECT_EQ(
        probe({bitmap, bytes},
              [](uint32_t, NXKObject* argv) {
                  NXKBitmapData2 pixels{};
                  std::string answer = code(NXKAcquireBitmapData2(argv[0], &pixels));
                  // Gives "2x1/1120": alpha 1, premultiplied 1, a stride of 2 words for the 2
                  // pixels of a line, and not inverted.
                  answer += ":" + std::to_string(pixels.width) + "x" + std::to_string(pixels.height) + "/" +
                            std::to_string(pixels.hasAlpha) + std::to_string(pixels.isPremultiplied) +
                            std::to_string(pixels.lineStride32) + std::to_string(pixels.isInvertedY);
                  pixels.bits32[0] = 0xFFFFFFFF;  // never marked
                  // Fully opaque, so the premultiplied word equals the plain colour and getPixel32
                  // can be compared exactly.
                  pixels.bits32[1] = 0xFF102030;
                  answer += ":" + code(NXKAcquireBitmapData2(argv[0], &pixels));  // locked already
                  // Starts at x 1 and is 5 wide, past the right edge of the 2-pixel bitmap. It is
                  // accepted with 0 and covers only pixel 1, so pixel 0 keeps its old value.
                  answer += ":" + code(NXKInvalidateBitmapDataRect(argv[0], 1, 0, 5, 1));
                  NXKObject value = nullptr;
                  answer += ":" + code(NXKReadProperty(argv[1], reinterpret_cast<const uint8_t*>("length"),
                                                       &value, nullptr));
                  answer += ":" + code(NXKReleaseBitmapData(argv[0]));
                  answer += ":" + code(NXKReleaseBitmapData(argv[0]));  // not locked
                  // Marking a rectangle needs the lock too: after the release it answers 8.
                  answer += ":" + code(NXKInvalidateBitmapDataRect(argv[0], 0, 0, 1, 1));
                  answer += ":" + code(NXKAcquireBitmapData2(argv[1], &pixels));
                  return answer;
              }),
        "0:2x1/1120:8:0:8:0:8:8:3");
    // 0xFF102030 is above the signed 32-bit range; toInt32 wraps it and the cast back to unsigned
    // restores the same 32 bits.
    EXPECT_EQ(uint32_t(core->toInt32(call(bitmap, "getPixel32", {intToAtom(1), intToAtom(0)}))), 0xFF102030u);
    EXPECT_EQ(uint32_t(core->toInt32(call(bitmap, "getPixel32", {intToAtom(0), intToAtom(0)}))), 0u);

    const Raised held = raised([&] {
        probe({bitmap}, [](uint32_t, NXKObject* argv) {
            NXKBitmapData2 pixels{};
            return code(NXKAcquireBitmapData2(argv[0], &pixels));
        });
    });
    EXPECT_EQ(held.errorId, ExtensionInvalidState);
}

// Each row reads its argument through one function and answers "code:out".
TEST_F(ExtensionContextTest, ValueConversionsAnswerTheirCodes) {
    using Reader = std::function<std::string(NXKObject)>;
    // The rows below point to these readers, so they must stay alive as long as the table does.
    const Reader int32 = readOut<int32_t, NXKReadInt32>;
    const Reader uint32 = readOut<uint32_t, NXKReadUint32>;
    const Reader number = readOut<double, NXKReadDouble>;
    const Reader boolean = readOut<uint32_t, NXKReadBool>;
    const Reader utf8 = [](NXKObject object) {
        // The length counts bytes, not characters: "héllo" has five characters but gives 6. A
        // refused read leaves both the 77 and the null pointer.
        uint32_t length = 77;
        const uint8_t* text = nullptr;
        const NXKResult result = NXKReadUTF8(object, &length, &text);
        return code(result) + ":" + std::to_string(length) + ":" + (text ? escaped(text) : "none");
    };
    // The id starts at 0 and the second read's code is dropped, so a property that could not be
    // read shows as 0 behind the first code.
    const Reader idProperty = [](NXKObject object) {
        NXKObject value = nullptr;
        NXKObject thrown = nullptr;
        const NXKResult result =
            NXKReadProperty(object, reinterpret_cast<const uint8_t*>("id"), &value, &thrown);
        int32_t id = 0;
        NXKReadInt32(value, &id);
        return code(result) + ":" + std::to_string(id);
    };
    const Reader arrayLength = [](NXKObject object) {
        uint32_t length = 77;
        const NXKResult result = NXKGetLength(object, &length);
        return code(result) + ":" + std::to_string(length);
    };
    // Index 1 is the second element, so the array (1, 2) answers 2.
    const Reader secondElement = [](NXKObject object) {
        NXKObject element = nullptr;
        const NXKResult result = NXKGetElement(object, 1, &element);
        int32_t value = 0;
        NXKReadInt32(element, &value);
        return code(result) + ":" + std::to_string(value);
    };
    const Atom withId = keep(construct(definition("Object")));
    set(withId, "id", intToAtom(9));
    struct Row {
        const char* name;
        const Reader* reader;
        Atom value;
        const char* expected;
    };
    // Reads do not convert between types: the string "1" is no int32 and the int 1 is no boolean.
    // Numbers pass when they fit exactly, so -0 reads as 0 while 3.5 and 2147483648, one above the
    // int32 maximum, are refused. Refused integer reads keep the 77; refused double and boolean
    // reads write 0.
    const Row rows[] = {
        {"int32 of an int", &int32, intToAtom(-42), "0:-42"},
        {"int32 of a fraction", &int32, core->doubleToAtom(3.5), "3:77"},
        {"int32 above its range", &int32, core->doubleToAtom(2147483648.0), "3:77"},
        {"int32 of -0", &int32, core->doubleToAtom(-0.0), "0:0"},
        {"int32 of NaN", &int32, core->doubleToAtom(std::nan("")), "3:77"},
        {"int32 of a string", &int32, text("1"), "3:77"},
        {"uint32 of its top", &uint32, core->doubleToAtom(4294967295.0), "0:4294967295"},
        {"uint32 of -1", &uint32, intToAtom(-1), "3:77"},
        {"double of a double", &number, core->doubleToAtom(2.5), "0:2.500000"},
        {"double of an int", &number, intToAtom(3), "0:3.000000"},
        {"double of a boolean", &number, kTrueAtom, "3:0.000000"},
        {"bool of true", &boolean, kTrueAtom, "0:1"},
        {"bool of null", &boolean, kNullObjectAtom, "3:0"},
        {"bool of 1", &boolean, intToAtom(1), "3:0"},
        {"utf8 of a string", &utf8, keep(stringToAtom(core->newStringUTF8FromCString("h\xc3\xa9llo"))),
         "0:6:h%C3%A9llo"},
        {"utf8 of null", &utf8, kNullObjectAtom, "3:77:none"},
        {"utf8 of a number", &utf8, intToAtom(5), "3:77:none"},
        {"property of an object", &idProperty, withId, "0:9"},
        {"property missing on a sealed object", &idProperty, context, "1:0"},
        {"property of a number", &idProperty, intToAtom(5), "3:0"},
        {"length of an array", &arrayLength, array({intToAtom(1), intToAtom(2), intToAtom(3)}), "0:3"},
        {"length of an object", &arrayLength, withId, "3:77"},
        {"element of an array", &secondElement, array({intToAtom(1), intToAtom(2)}), "0:2"},
        {"element of a string", &secondElement, text("ab"), "3:0"},
    };
    // Each row gets a call of its own, and its reader runs inside that call, where the argument's
    // handle is valid.
    for (const Row& row : rows) {
        const Reader& reader = *row.reader;
        EXPECT_EQ(probe({row.value}, [&](uint32_t, NXKObject* argv) { return reader(argv[0]); }),
                  row.expected)
            << row.name;
    }
}

TEST_F(ExtensionContextTest, MadeValuesReachScript) {
    using Maker = std::function<NXKResult(NXKObject*)>;
    // Captures by value, because the returned maker outlives this lambda's parameters; the text
    // itself is a string literal and stays valid.
    const auto utf8 = [](uint32_t length, const char* text) {
        return
            [=](NXKObject* out) { return NXKMakeUTF8(length, reinterpret_cast<const uint8_t*>(text), out); };
    };
    struct Row {
        const char* name;
        Maker make;
        const char* expected;
    };
    // The given length is an upper limit: 3 cuts "abcdef" to "abc", while 100 stops at the
    // terminator of "ab". Any nonzero boolean counts as true, as the 2 shows.
    const Row rows[] = {
        {"int32", [](NXKObject* out) { return NXKMakeInt32(-7, out); }, "-7"},
        {"uint32", [](NXKObject* out) { return NXKMakeUint32(4000000000u, out); }, "4000000000"},
        {"double", [](NXKObject* out) { return NXKMakeDouble(0.25, out); }, "0.25"},
        {"bool of 2", [](NXKObject* out) { return NXKMakeBool(2, out); }, "true"},
        {"bool of 0", [](NXKObject* out) { return NXKMakeBool(0, out); }, "false"},
        {"utf8 cut at its length", utf8(3, "abcdef"), "abc"},
        {"utf8 cut at its end", utf8(100, "ab"), "ab"},
        {"utf8 of length 0", utf8(0, "ab"), ""},
    };
    for (const Row& row : rows) {
        const Maker& make = row.make;
        EXPECT_EQ(textOf(makeValue([&] {
                      NXKObject object = nullptr;
                      return made(make(&object), object);
                  })),
                  row.expected)
            << row.name;
    }
    // A missing out pointer answers 5 in all three, also where the other arguments are null.
    EXPECT_EQ(probe({},
                    [](uint32_t, NXKObject*) {
                        return code(NXKMakeInt32(1, nullptr)) + code(NXKMakeUTF8(1, nullptr, nullptr)) +
                               code(NXKReadInt32(nullptr, nullptr));
                    }),
              "555");
}

// SetUp has made a live context, but none of its functions is running here, so even that context's
// valid handle gets no answer.
TEST_F(ExtensionContextTest, FunctionsOutsideACallAnswerNoCallOnThread) {
    int32_t value = 0;
    NXKObject object = nullptr;
    void* data = nullptr;
    EXPECT_EQ(NXKReadInt32(nullptr, &value), NXKNoCallOnThread);
    EXPECT_EQ(NXKMakeBool(1, &object), NXKNoCallOnThread);
    EXPECT_EQ(NXKGetNativeData(extension.lastContext, &data), NXKNoCallOnThread);
    // Inside a call on the main thread, another thread still has no call.
    EXPECT_EQ(probe({},
                    [&](uint32_t, NXKObject*) {
                        // Starts as success so that the expected 7 can only come from the other
                        // thread. Joining at once keeps the outer call in progress while that
                        // thread asks, which shows that a call belongs to its thread and not to
                        // the process.
                        NXKResult elsewhere = NXKSuccess;
                        std::thread([&] { elsewhere = NXKMakeBool(1, &object); }).join();
                        return code(elsewhere);
                    }),
              "7");
}

// Posting is the exception to the rule that the interface works only within a call: it succeeds
// here from another thread and from the main thread outside any call.
TEST_F(ExtensionContextTest, StatusEventsComeFromAnyThreadUntilDisposal) {
    NXKContext native = extension.lastContext;
    const auto post = [native](const char* code) {
        return NXKPostStatusEvent(native, reinterpret_cast<const uint8_t*>(code),
                                  reinterpret_cast<const uint8_t*>("OK"));
    };
    // Starts as a failure, so success must have been written by the thread.
    NXKResult fromThread = NXKBadArgument;
    // The join before the second post fixes the order in which the two events are expected.
    std::thread([&] { fromThread = post("fromThread"); }).join();
    EXPECT_EQ(fromThread, NXKSuccess);
    EXPECT_EQ(post("fromMain"), NXKSuccess);
    // A null code is refused and queues nothing, so the list below holds only the two earlier
    // events.
    EXPECT_EQ(NXKPostStatusEvent(native, nullptr, reinterpret_cast<const uint8_t*>("OK")), NXKBadArgument);
    EXPECT_EQ(deliveredStatus(),
              (std::vector<std::string>{statusEvent("fromThread", "OK"), statusEvent("fromMain", "OK")}));
    call(context, "dispose");
    // After disposal the native handle is answered with an error, and the empty list shows that no
    // late event gets through and the earlier ones are not reported again.
    EXPECT_EQ(post("late"), NXKBadArgument);
    EXPECT_TRUE(deliveredStatus().empty());
}

}  // namespace
}  // namespace Quenvar
