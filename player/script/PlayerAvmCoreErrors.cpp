// The player core's error messages and its report of uncaught errors.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "api/events/EventDispatcherObject.h"
#include "api/events/UncaughtErrorDispatch.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorMessageTable.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/VTable.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

namespace {

// The locale codes whose region the language table writes in lower case.
const char* languageTableCodeFor(const char* localeCode) {
    // A code without a special case comes back as the caller's own pointer, so the result lives no
    // longer than the argument.
    if (std::strcmp(localeCode, "en-GB") == 0) return "en-gb";
    if (std::strcmp(localeCode, "pt-PT") == 0) return "pt-pt";
    return localeCode;
}

// The builtin class is taken from the value's own toplevel, so an error is matched against the
// classes of the toplevel it belongs to. A primitive value, or an object with no toplevel or no
// such class there, counts as no instance.
bool isInstanceOfBuiltin(Quenvar::AvmCore* core, Quenvar::Atom value, int classId) {
    if (!Quenvar::isObjectAtom(value)) return false;
    Quenvar::Toplevel* toplevel = Quenvar::atomObject(value)->toplevel();
    Quenvar::ScriptObject* builtin = toplevel ? toplevel->builtinClass(classId) : nullptr;
    return builtin && core->istype(value, builtin->asClassClosure()->ivtable()->traits());
}

}  // namespace

Quenvar::String* PlayerAvmCore::getErrorMessage(int32_t errorId) {
    if (!debugger) return AvmCore::getErrorMessage(errorId);
    // The table carries one language, whatever the locale.
    Quenvar::String* text =
        findErrorText(errorId, PlayerErrorMessageTable::entries(), PlayerErrorMessageTable::messageCount(),
                      PlayerErrorMessageTable::englishTexts());
    // An id the player's table lacks falls back to the base core's message.
    return text ? numberedErrorMessage(errorId, text) : AvmCore::getErrorMessage(errorId);
}

int32_t PlayerAvmCore::determineLanguage() {
    // A negative index means not determined yet; later calls return the stored one.
    if (languageIndex < 0) languageIndex = languageIndexFor("en");
    return languageIndex;
}

// Only the table's first entry is compared.
int32_t PlayerAvmCore::languageIndexFor(const char* localeCode) {
    const Quenvar::ErrorLanguage& first = PlayerErrorMessageTable::firstLanguage();
    // A code that does not match gives 0, not a failure mark.
    return std::strcmp(languageTableCodeFor(localeCode), first.name) == 0 ? first.index : 0;
}

Quenvar::String* PlayerAvmCore::formatErrorMessage(int32_t errorId,
                                                   std::initializer_list<Quenvar::String*> arguments) {
    Quenvar::String* pattern = getErrorMessage(errorId);
    // Callers get an empty string, not null, when no pattern exists. Without the debugger the
    // pattern is returned unfilled and the arguments go unused.
    if (!pattern) return emptyString;
    return debugger ? fillErrorTemplate(pattern, arguments.begin(), arguments.size()) : pattern;
}

Quenvar::String* PlayerAvmCore::fillErrorTemplate(Quenvar::String* pattern, Quenvar::String* const* arguments,
                                                  size_t count) {
    assert(count <= kMaxErrorArguments);
    std::u16string text;
    const int32_t length = pattern->length();
    for (int32_t at = 0; at < length; ++at) {
        const char16_t unit = pattern->charAt(at);
        // A percent sign that ends the pattern has nothing after it to read, so it is copied as
        // plain text.
        if (unit != u'%' || at + 1 == length) {
            text.push_back(unit);
            continue;
        }
        const char16_t next = pattern->charAt(++at);
        // The placeholders count from one: "%2" gives index 1, the second argument. A character
        // below '1' wraps to a huge index, but the next line drops it before the array is read.
        const size_t argument = size_t(next - u'1');
        // Both characters of an unusable placeholder vanish: with two arguments "%3" has index 2
        // and adds nothing, and so does "%%".
        if (next < u'1' || next > u'8' || argument >= count) continue;
        // A null argument adds nothing. An inserted value is not scanned again, so a "%1" inside
        // it stays as text.
        if (Quenvar::String* value = arguments[argument])
            for (int32_t unitAt = 0; unitAt < value->length(); ++unitAt)
                text.push_back(value->charAt(unitAt));
    }
    return newStringUTF16(text.data(), int32_t(text.size()));
}

void PlayerAvmCore::reportUncaughtException(Quenvar::Exception* exception, SecurityContext* securityContext,
                                            Quenvar::Toplevel* toplevel, ScriptPlayer* movie) {
    reportUncaughtError(exception, securityContext, toplevel, movie);
}

// The dispatcher's own context and movie are those of the code that made it; one made
// by no movie's code reports with the calling code's movie, when code runs.
void PlayerAvmCore::reportUncaughtErrorForObject(Quenvar::ScriptObject* object,
                                                 Quenvar::Exception* exception) {
    if (!object) {
        // With no toplevel or security context the error is not offered to listeners and goes
        // straight to the console.
        reportUncaughtError(exception, nullptr, nullptr, nullptr);
        return;
    }
    Quenvar::Toplevel* toplevel = object->toplevel();
    auto* dispatcher = dynamic_cast<Quenvar::EventDispatcherObject*>(object);
    SecurityContext* securityContext = dispatcher ? dispatcher->securityContext() : nullptr;
    ScriptPlayer* movie = dispatcher ? dispatcher->creationMovie() : nullptr;
    // Only the movie is replaced. A missing security context stays null, and then no event is
    // offered.
    if (!securityContext || !movie) movie = callerMovieOf(toplevel);
    reportUncaughtError(exception, securityContext, toplevel, movie);
}

// Null without running code of a movie.
ScriptPlayer* PlayerAvmCore::callerMovieOf(Quenvar::Toplevel* toplevel) {
    // A null toplevel fails this cast as well and gives no movie.
    auto* playerToplevel = dynamic_cast<PlayerToplevel*>(toplevel);
    if (!playerToplevel) return nullptr;
    // An error thrown by the lookup counts as no movie, so the report that asked for it still goes
    // ahead.
    Quenvar::ExceptionFrame frame(this);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchAllToo;
    try {
        return playerToplevel->getCallerScriptPlayer();
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return nullptr;
    }
}

void PlayerAvmCore::changeUncaughtErrorListenerCount(int32_t change) {
    // The count stops at zero: at 1, a change of -3 leaves 0, and a following +1 gives 1.
    uncaughtErrorListenerCount = std::max(0, uncaughtErrorListenerCount + change);
}

// No script-timeout error class exists, so the termination error is the only one after
// which nothing is reported, and it is uncatchable. No application host makes a
// NativeApplication and no debugger takes the text.
void PlayerAvmCore::reportUncaughtError(Quenvar::Exception* exception, SecurityContext* securityContext,
                                        Quenvar::Toplevel* toplevel, ScriptPlayer* movie) {
    // An error that arrives while another is being reported, say from a listener or a string
    // conversion, is dropped uncounted, which keeps reporting from recursing.
    if (!exception || m_reportDepth > 0 || (exception->flags & Quenvar::Exception::kUncatchable)) return;
    ++m_reportDepth;
    ++uncaughtErrorCount;
    const Quenvar::Atom thrown = exception->atom;
    // The offer comes last because it may run listeners; it is made only with a context, a
    // toplevel and listeners present. Its result false suppresses the text, though the error has
    // already been counted.
    const bool reportStands = !securityContext || !toplevel || !hasUncaughtErrorListeners() ||
                              offerUncaughtError(toplevel, securityContext, movie, thrown);
    if (reportStands) writeUncaughtErrorReport(thrown);
    // The calls above must catch script errors themselves: one passing this line would leave the
    // depth raised and silence all later reports.
    --m_reportDepth;
}

// An error raised while the event is made or dispatched ends the offer, and the
// report stands.
bool PlayerAvmCore::offerUncaughtError(Quenvar::Toplevel* toplevel, SecurityContext* securityContext,
                                       ScriptPlayer* movie, Quenvar::Atom thrown) {
    Quenvar::ExceptionFrame frame(this);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchAllToo;
    try {
        return Quenvar::dispatchUncaughtErrorEvent(toplevel, securityContext, movie, thrown);
    } catch (const Quenvar::ScriptThrow& thrown) {
        // This `thrown` is the new error and hides the parameter; it is discarded, and the caller
        // writes the original one.
        frame.beginCatch(thrown);
        return true;
    }
}

void PlayerAvmCore::writeUncaughtErrorReport(Quenvar::Atom thrown) {
    if (isInstanceOfBuiltin(this, thrown, Quenvar::Toplevel::kVerifyErrorClass)) {
        // Once this is set, executeQueued returns at once, so queued construction and frame
        // scripts no longer run. The error's text is still written below.
        verifyErrorSeen = true;
        m_player->signalResourceLimitHit();
    }
    Quenvar::ExceptionFrame frame(this);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchAllToo;
    try {
        // The conversion can run the thrown object's own code and throw. It finishes before
        // anything is written, so a failure leaves no partial line.
        console.writeString(convertToString(thrown)).writeChar('\n');
    } catch (const Quenvar::ScriptThrow& inner) {
        frame.beginCatch(inner);
    }
}

void PlayerAvmCore::traceLine(const char* text) {
    console.writeCString(text).writeChar('\n');
}

}  // namespace coreplayer
