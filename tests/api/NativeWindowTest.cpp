// NativeWindow and NativeWindowInitOptions over a player: the fixed answers of a window
// on a platform without desktop windows, the option record's defaults and names, the
// first window's binding to the main display list and its Stage, a later window that is
// closed from the start, the refusal in a worker, and what the window asks of its
// platform window.

#include <memory>
#include <string>
#include <vector>

#include "api/display/StageObject.h"
#include "api/display/window/WindowInitOptionsObject.h"
#include "api/display/window/WindowObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/PlatformWindow.h"
#include "player/view/WindowInitOptions.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using coreplayer::PlayerErrorId::FeatureNotAvailable;
using coreplayer::PlayerErrorId::NotAvailableInThisContext;
using coreplayer::PlayerErrorId::NullParameter;

// A platform window that records what the engine asks of it.
class RecordingWindow : public coreplayer::PlatformWindow {
public:
    void activate() override { ++activations; }
    // Derived from the counter: false until the first activate() and true from then on, since
    // nothing here lowers the count.
    bool isActive() override { return activations > 0; }
    void setTitle(const std::u16string& title) override { titles.push_back(title); }
    // The test sets the field directly to play a window that the platform has closed.
    bool isClosed() override { return closed; }
    void setReportsMoves(bool reports) override { moveReports.push_back(reports); }

    int activations = 0;
    bool closed = false;
    // Titles are kept in the order they arrive, repeats and empty ones included, so a test can
    // compare the whole sequence.
    std::vector<std::u16string> titles;
    std::vector<bool> moveReports;
};

// Hands the player a RecordingWindow and keeps a pointer to the latest one, which is how a test
// reaches the platform side of a window it made through script. It overrides only the window call;
// the rest of the factory is the base class's. The gc field must be set before the player asks for
// a window, because the allocation uses it.
class WindowFactory : public coreplayer::ComponentFactory {
public:
    coreplayer::PlatformWindow* createPlatformWindow(ScriptObject* /*windowObject*/,
                                                     coreplayer::WindowInitOptions* /*options*/,
                                                     coreplayer::DisplayList* /*displayList*/) override {
        // Allocated from the collector's heap, so nothing here deletes it. A second call would
        // replace the pointer, and a test would then see only the newer window.
        made = new (gc) RecordingWindow();
        return made;
    }
    Zunder::GC* gc = nullptr;
    RecordingWindow* made = nullptr;
};

// Builds windows the way a script does and gives access to the engine objects behind them. Order
// matters in these tests: the first window made binds to the main stage, and those after it do
// not.
class NativeWindowTest : public PlayerStageWorld<> {
protected:
    Atom windowClass() { return definition("NativeWindow", "vantor.display"); }
    Atom newOptions() { return keep(construct(definition("NativeWindowInitOptions", "vantor.display"))); }
    // Each call makes its own options record, so windows never share one. The first call in a test
    // yields the bound window, a second call an unbound one.
    Atom newWindow() { return keep(construct(windowClass(), {newOptions()})); }
    // The cast is unchecked: pass only atoms that hold a NativeWindow instance.
    WindowObject* windowOf(Atom window) { return static_cast<WindowObject*>(atomObject(window)); }
    StageObject* stage() { return static_cast<StageObject*>(playerCore()->stage()); }
    // Call this before the first newWindow(), since the platform window is asked for while that
    // window is being made. The returned reference is for reading what the factory made.
    WindowFactory& installWindowFactory() {
        auto factory = std::make_unique<WindowFactory>();
        factory->gc = core->gc;
        // The reference is taken before the move, because the local pointer is null afterwards.
        // The factory object itself stays where it is, so the reference holds for as long as the
        // player keeps the factory.
        WindowFactory& installed = *factory;
        player->setComponentFactory(std::move(factory));
        return installed;
    }
};

// ----- fixed answers

TEST_F(NativeWindowTest, TheClassAnswersThatNoDesktopWindowExists) {
    for (const char* name : {"isSupported", "supportsMenu", "supportsNotification", "supportsTransparency"})
        EXPECT_EQ(get(windowClass(), name), kFalseAtom) << name;
    for (const char* name : {"systemMinSize", "systemMaxSize"})
        EXPECT_EQ(get(windowClass(), name), kNullObjectAtom) << name;
}

TEST_F(NativeWindowTest, EveryMemberOfAWindowAnswersNothingAndKeepsNothing) {
    const Atom window = newWindow();
    const Atom point = keep(construct(definition("Point", "vantor.geom"), {number(4), number(5)}));
    const Atom rectangle = keep(construct(definition("Rectangle", "vantor.geom"), {number(1), number(2)}));
    struct Write {
        const char* name;
        Atom value;
    };
    // Nearly every value differs from the answer expected below, so a setter that stored its
    // argument would show: width is written as 300 and must read 0, visible is written as true and
    // must read false.
    const Write writes[] = {
        {"title", text("Scores")}, {"bounds", rectangle},
        {"width", number(300)},    {"height", number(200)},
        {"x", number(10)},         {"y", number(20)},
        {"visible", kTrueAtom},    {"alwaysInFront", kTrueAtom},
        {"minSize", point},        {"maxSize", point},
        {"menu", kNullObjectAtom},
    };
    // All writes come before the first read, so a write that leaked into another property, such as
    // bounds into x, would show too.
    for (const Write& row : writes) set(window, row.name, row.value);
    struct Read {
        const char* name;
        Atom expected;
    };
    // Atoms are compared, not text: the string properties must answer the null string, which is a
    // different answer from an empty one.
    const Read reads[] = {
        {"stage", kNullObjectAtom},
        {"title", kNullStringAtom},
        {"type", kNullStringAtom},
        {"systemChrome", kNullStringAtom},
        {"displayState", kNullStringAtom},
        {"bounds", kNullObjectAtom},
        {"width", intToAtom(0)},
        {"height", intToAtom(0)},
        {"x", intToAtom(0)},
        {"y", intToAtom(0)},
        {"visible", kFalseAtom},
        {"alwaysInFront", kFalseAtom},
        {"closed", kFalseAtom},
        {"active", kFalseAtom},
        {"transparent", kFalseAtom},
        {"minimizable", kFalseAtom},
        {"maximizable", kFalseAtom},
        {"resizable", kFalseAtom},
        {"minSize", kNullObjectAtom},
        {"maxSize", kNullObjectAtom},
        {"menu", kNullObjectAtom},
    };
    for (const Read& row : reads) EXPECT_EQ(get(window, row.name), row.expected) << row.name;

    struct Call {
        const char* name;
        std::vector<Atom> args;
        Atom expected;
    };
    // The arguments include edge cases that must not raise: startResize with and without an edge,
    // a window ordered in front of itself, and a null window to order behind. Methods that report
    // success answer false; the others answer undefined.
    const Call calls[] = {
        {"startMove", {}, kFalseAtom},
        {"startResize", {}, kFalseAtom},
        {"startResize", {text("TL")}, kFalseAtom},
        {"orderToFront", {}, kFalseAtom},
        {"orderToBack", {}, kFalseAtom},
        {"orderInFrontOf", {window}, kFalseAtom},
        {"orderInBackOf", {kNullObjectAtom}, kFalseAtom},
        {"globalToScreen", {point}, kNullObjectAtom},
        {"minimize", {}, kUndefinedAtom},
        {"maximize", {}, kUndefinedAtom},
        {"restore", {}, kUndefinedAtom},
        {"activate", {}, kUndefinedAtom},
        {"notifyUser", {text("critical")}, kUndefinedAtom},
        {"_ensureZOrder", {}, kUndefinedAtom},
        {"close", {}, kUndefinedAtom},
    };
    // The listeners go on before the calls, and close is the last call in the table. The empty log
    // afterwards therefore shows that a script's close() dispatches neither event.
    for (const char* type : {"closing", "close"})
        call(window, "addEventListener", {text(type), listeners->listener("a")});
    for (const Call& row : calls) EXPECT_EQ(call(window, row.name, row.args), row.expected) << row.name;
    EXPECT_TRUE(Listeners::calls().empty());
}

// ----- the options

TEST_F(NativeWindowTest, NewOptionsHoldTheirDefaults) {
    const Atom options = newOptions();
    EXPECT_EQ(textOf(get(options, "systemChrome")), "standard");
    EXPECT_EQ(textOf(get(options, "type")), "normal");
    EXPECT_EQ(textOf(get(options, "renderMode")), "auto");
    EXPECT_EQ(get(options, "transparent"), kFalseAtom);
    for (const char* name : {"resizable", "maximizable", "minimizable"})
        EXPECT_EQ(get(options, name), kTrueAtom) << name;
    EXPECT_EQ(get(options, "owner"), kNullObjectAtom);
}

// A modal window reads back as a lightweight one; a name outside a choice's list is
// ArgumentError 2004 and leaves the choice as it was.
TEST_F(NativeWindowTest, OptionNamesAreCheckedAndReadBackByTheirCodes) {
    // For accepted rows, the last field is what the property reads after the write. For refused
    // rows, it is the default that must survive the failed write.
    struct Case {
        const char* property;
        const char* written;
        const char* read;
    };
    const Case accepted[] = {
        {"systemChrome", "none", "none"},       {"systemChrome", "alternate", "alternate"},
        {"systemChrome", "utility", "utility"}, {"type", "lightweight", "lightweight"},
        {"type", "utility", "utility"},         {"type", "modal", "lightweight"},
        {"renderMode", "cpu", "cpu"},           {"renderMode", "gpu", "gpu"},
        {"renderMode", "direct", "direct"},
    };
    for (const Case& row : accepted) {
        // A fresh record for each row, so that no row can read a value left by the one before it.
        const Atom options = newOptions();
        set(options, row.property, text(row.written));
        EXPECT_EQ(textOf(get(options, row.property)), row.read) << row.property << " " << row.written;
    }
    // "Standard" differs from the valid name only in its capital, so matching is case-sensitive.
    // The empty string is refused like any unknown name and does not select the default.
    const Case refused[] = {
        {"systemChrome", "Standard", "standard"},
        {"type", "popup", "normal"},
        {"renderMode", "", "auto"},
    };
    for (const Case& row : refused) {
        const Atom options = newOptions();
        const Raised error = raised([&] { set(options, row.property, text(row.written)); });
        EXPECT_EQ(error.errorId, ErrorId::InvalidParam) << row.property << " " << error.message;
        EXPECT_EQ(textOf(get(options, row.property)), row.read) << row.property;
        // A null string raises the same error as an unknown name; it does not reset the property.
        EXPECT_EQ(raised([&] { set(options, row.property, kNullStringAtom); }).errorId,
                  ErrorId::InvalidParam);
    }
    const Atom options = newOptions();
    for (const char* name : {"transparent", "resizable"}) {
        set(options, name, kTrueAtom);
        EXPECT_EQ(get(options, name), kTrueAtom) << name;
    }
    const Atom owner = newWindow();
    set(options, "owner", owner);
    EXPECT_EQ(get(options, "owner"), owner);
}

// ----- binding

TEST_F(NativeWindowTest, TheFirstWindowShowsTheMainStageAndALaterOneIsClosed) {
    // Null before any window exists, so the binding checked below comes from constructing the
    // first one.
    EXPECT_EQ(playerCore()->initialWindow(), nullptr);
    const Atom first = newWindow();
    WindowObject* initial = windowOf(first);
    EXPECT_EQ(playerCore()->initialWindow(), initial);
    // The link runs both ways: the window knows its stage and the stage knows its window.
    EXPECT_EQ(initial->getStage(), stage());
    EXPECT_EQ(stage()->nativeWindow(), initial);
    // The platform has no desktop windows: scripts see neither side of the link.
    EXPECT_EQ(get(first, "stage"), kNullObjectAtom);
    EXPECT_EQ(get(playerCore()->stage()->toAtom(), "nativeWindow"), kNullObjectAtom);

    // Constructing a second window raises nothing. It yields an object with no stage and no
    // platform window that counts as closed, and the first window's binding is untouched.
    WindowObject* later = windowOf(newWindow());
    EXPECT_EQ(playerCore()->initialWindow(), initial);
    EXPECT_EQ(later->getStage(), nullptr);
    EXPECT_EQ(later->platformWindow(), nullptr);
    EXPECT_TRUE(later->isClosed());
    EXPECT_EQ(stage()->nativeWindow(), initial);
}

// A refused window binds nothing, so the next window is still the first.
TEST_F(NativeWindowTest, AWindowWithoutOptionsIsRefusedBeforeItBindsAnything) {
    // The error is raised before any link is made, so both ends must still be null below.
    const Raised error = raised([&] { construct(windowClass(), {kNullObjectAtom}); });
    EXPECT_EQ(error.errorId, NullParameter) << error.message;
    EXPECT_EQ(playerCore()->initialWindow(), nullptr);
    EXPECT_EQ(stage()->nativeWindow(), nullptr);

    const Atom first = newWindow();
    EXPECT_EQ(playerCore()->initialWindow(), windowOf(first));
    // A later script window returns before any check.
    EXPECT_EQ(windowOf(keep(construct(windowClass(), {kNullObjectAtom})))->getStage(), nullptr);
}

// An engine window beyond the first must agree with the player on GPU rendering; the
// player keeps one display list, so it is refused even then.
TEST_F(NativeWindowTest, AFurtherEngineWindowIsRefused) {
    // Takes the place of the initial window, so that the next one is a further window.
    newWindow();
    // Constructed by script and left unbound, so _init can be called on it directly, as the engine
    // would for a window of its own.
    WindowObject* further = windowOf(newWindow());
    const Atom options = newOptions();
    // Points to the same object as the atom, so a renderMode set through script is what _init
    // sees.
    auto* record = static_cast<WindowInitOptionsObject*>(atomObject(options));
    set(options, "renderMode", text("gpu"));
    // The two render modes separate the checks: "gpu" stops at the render-mode check, while
    // "direct" passes it and reaches the final refusal.
    EXPECT_EQ(raised([&] { further->_init(record, false); }).errorId, ErrorId::InvalidArgumentValue);
    set(options, "renderMode", text("direct"));
    EXPECT_EQ(raised([&] { further->_init(record, false); }).errorId, FeatureNotAvailable);
    EXPECT_EQ(raised([&] { further->_init(nullptr, false); }).errorId, NullParameter);
    // Three failed calls in a row leave the window unbound.
    EXPECT_EQ(further->getStage(), nullptr);
}

// The window privilege is asked after the render-mode check: application and runtime
// content hold it, other sandboxes are refused with a SecurityError naming it.
TEST_F(NativeWindowTest, AFurtherEngineWindowNeedsTheWindowPrivilege) {
    newWindow();
    WindowObject* further = windowOf(newWindow());
    // The record keeps its default renderMode, "auto", which passes the render-mode check;
    // otherwise the privilege would never be asked for.
    auto* record = static_cast<WindowInitOptionsObject*>(atomObject(newOptions()));
    for (auto [sandbox, held] : kSandboxPrivilegeCases) {
        // The frame lasts for one pass of the loop, so each sandbox's code context is gone before
        // the next is entered.
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, sandbox));
        const Raised error = raised([&] { further->_init(record, false); });
        // FeatureNotAvailable here means that the privilege was granted: the call got past that
        // check and met the later refusal, which applies to everyone.
        if (held) {
            EXPECT_EQ(error.errorId, FeatureNotAvailable) << sandbox;
            continue;
        }
        EXPECT_EQ(error.classId, coreplayer::PlayerToplevel::kSecurityErrorClass) << sandbox;
        EXPECT_EQ(error.message, "window") << sandbox;
    }
    EXPECT_EQ(further->getStage(), nullptr);
}

TEST_F(NativeWindowTest, AWorkerCannotMakeAWindow) {
    // The first isolate of an aggregate is its primordial one.
    TestIsolate& primordial = fixture.newIsolate();
    bindToWorker(fixture, &primordial);
    // raised() catches the error, so unbind() below still runs when construction fails, and the
    // checks after it run outside the worker.
    const Raised error = raised([&] { construct(windowClass(), {newOptions()}); });
    unbind();
    EXPECT_EQ(error.errorId, NotAvailableInThisContext) << error.message;
    EXPECT_EQ(playerCore()->initialWindow(), nullptr);
}

// ----- the platform window

TEST_F(NativeWindowTest, TheFirstWindowTakesItsPlatformWindowAndForwardsToIt) {
    WindowFactory& factory = installWindowFactory();
    WindowObject* window = windowOf(newWindow());
    // An assertion rather than an expectation, because the lines below dereference this pointer.
    ASSERT_NE(factory.made, nullptr);
    EXPECT_EQ(window->platformWindow(), factory.made);
    EXPECT_FALSE(window->isClosed());
    EXPECT_FALSE(window->isActive());
    window->activate();
    EXPECT_TRUE(window->isActive());
    window->setTitle(core->newStringLatin1("Holes"));
    // A null title reaches the platform window as an empty string, so the platform never has to
    // deal with a null.
    window->setTitle(nullptr);
    EXPECT_EQ(factory.made->titles, (std::vector<std::u16string>{u"Holes", u""}));
    // Changed behind the window's back: isClosed() was false a moment ago and must now be true, so
    // it asks the platform window each time and keeps no copy.
    factory.made->closed = true;
    EXPECT_TRUE(window->isClosed());
}

// Listeners for "move" and "moving" both count. Removing the "move" listener reports no false,
// since "moving" still has one; the only false comes last, when that one goes as well. Repeated
// trues are passed on as they are, so the platform window must accept the same value twice.
TEST_F(NativeWindowTest, MovesAreReportedOnlyWhileSomebodyListens) {
    WindowFactory& factory = installWindowFactory();
    const Atom window = newWindow();
    const Atom a = listeners->listener("a");
    const Atom b = listeners->listener("b");
    call(window, "addEventListener", {text("move"), a});
    call(window, "addEventListener", {text("moving"), b});
    call(window, "addEventListener", {text("resize"), a});
    call(window, "removeEventListener", {text("move"), a});
    call(window, "removeEventListener", {text("moving"), b});
    EXPECT_EQ(factory.made->moveReports, (std::vector<bool>{true, true, true, false}));
}

// The platform window closes only when no listener prevented "closing"; "close" follows
// once it has.
TEST_F(NativeWindowTest, ClosingCanBePreventedAndCloseIsPlain) {
    const Atom window = newWindow();
    WindowObject* native = windowOf(window);
    call(window, "addEventListener", {text("closing"), listeners->listener("a")});
    // The result says whether the close was prevented: a listener that merely hears the event
    // leaves it false.
    EXPECT_FALSE(native->dispatchClosing());
    call(window, "addEventListener", {text("closing"), listeners->listener("preventer")});
    EXPECT_TRUE(native->dispatchClosing());
    // With false passed, the listeners still run, preventer included, but the result ignores what
    // they decided.
    EXPECT_FALSE(native->dispatchClosing(false)) << "a close that goes on regardless cannot be kept";
    call(window, "addEventListener", {text("close"), listeners->listener("a")});
    native->dispatchClose();
    // By dispatch, the log reads: "a" for the first closing, "a" and "preventer" for each of the
    // next two, and a last "a" for close. Listeners run in the order they were added.
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"a", "a", "preventer", "a", "preventer", "a"}));
}

}  // namespace
}  // namespace Quenvar
