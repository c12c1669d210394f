// The rating kit's native functions over the installed stand-in. Each call is written
// down before it is answered, so a test reads the game's side of the conversation in
// order, queries included.

#include "game/ratingkit/native/RatingKitExtension.h"

#include <cstring>
#include <initializer_list>

namespace game {

namespace ratingkit {

namespace {

RatingKitStandIn*& installedKit() {
    static RatingKitStandIn* kit = nullptr;
    return kit;
}

std::string textOf(NXKObject object) {
    uint32_t length = 0;
    const uint8_t* text = nullptr;
    // A missing argument or one that is not text reads as an empty string instead of failing the
    // call. The bytes are copied by length, so the result does not depend on the runtime's buffer.
    if (NXKReadUTF8(object, &length, &text) != NXKSuccess) return {};
    return std::string(reinterpret_cast<const char*>(text), length);
}

// A view of one call's arguments. It borrows argv, so it must not outlive the call it was made
// for.
class KitCall {
public:
    KitCall(uint32_t argc, NXKObject* argv) : m_argc(argc), m_argv(argv) {}

    std::string text(uint32_t position) const { return textOf(at(position)); }
    // The text at `position` as the call's line shows it.
    std::string quoted(uint32_t position) const { return "\"" + text(position) + "\""; }
    bool boolean(uint32_t position) const {
        // Starts at 0 because the result of the read is not checked: a read that leaves the value
        // untouched counts as false.
        uint32_t value = 0;
        NXKReadBool(at(position), &value);
        return value != 0;
    }
    // Writes the call down as `function(argument, ...)`.
    RatingKitStandIn& note(const char* function, std::initializer_list<std::string> arguments = {}) const {
        RatingKitStandIn& kit = *installedKit();
        std::string line = std::string(function) + "(";
        for (const std::string& argument : arguments) {
            // The line ends in an opening bracket only before the first argument, so the comma
            // goes between arguments alone: setLabels("a", "b", "c"). This holds because each
            // argument passed is quoted text, true or false.
            if (line.back() != '(') line += ", ";
            line += argument;
        }
        kit.calls.push_back(line + ")");
        return kit;
    }
    static NXKObject madeBoolean(bool value) {
        NXKObject made = nullptr;
        NXKMakeBool(value ? 1 : 0, &made);
        return made;
    }
    static NXKObject madeText(const std::string& value) {
        NXKObject made = nullptr;
        NXKMakeUTF8(uint32_t(value.size()), reinterpret_cast<const uint8_t*>(value.data()), &made);
        return made;
    }

private:
    // A position past the end gives a null object, which the readers above turn into empty text or
    // false.
    NXKObject at(uint32_t position) const { return position < m_argc && m_argv ? m_argv[position] : nullptr; }

    uint32_t m_argc;
    NXKObject* m_argv;
};

using KitBody = NXKObject (*)(const KitCall& call);

// Every function answers nothing once the stand-in is gone.
template <KitBody body>
NXKObject kitEntry(NXKContext /*context*/, void* /*functionData*/, uint32_t argc, NXKObject argv[]) {
    // Each body is a template argument, so each gets its own entry with the runtime's signature
    // and this test cannot be left out of one.
    if (!installedKit()) return nullptr;
    return body(KitCall(argc, argv));
}

const char* stateText(RatingKitAnswer answer) {
    switch (answer) {
        case RatingKitAnswer::Rate:
            return "rated";
        case RatingKitAnswer::Decline:
            return "declined";
        case RatingKitAnswer::RemindLater:
            return "later";
        case RatingKitAnswer::None:
            break;
    }
    // Reached through None, the state before any answer has been given.
    return "none";
}

NXKObject kitIsSupported(const KitCall& call) {
    return KitCall::madeBoolean(call.note("isSupported").supported);
}

NXKObject kitSetApplicationId(const KitCall& call) {
    call.note("setApplicationId", {call.quoted(0), call.quoted(1), call.quoted(2)});
    return nullptr;
}

NXKObject kitGetAutoPrompt(const KitCall& call) {
    return KitCall::madeBoolean(call.note("getAutoPrompt").autoPrompt);
}

NXKObject kitSetAutoPrompt(const KitCall& call) {
    // Read once before the call is noted, so the written line and the stored setting cannot
    // differ.
    const bool value = call.boolean(0);
    call.note("setAutoPrompt", {value ? "true" : "false"}).autoPrompt = value;
    return nullptr;
}

NXKObject kitApplicationLaunched(const KitCall& call) {
    call.note("applicationLaunched");
    return nullptr;
}

NXKObject kitGetState(const KitCall& call) {
    // Reports the last answer given, not the one lined up in nextAnswer, which counts only once
    // the dialog has been shown.
    return KitCall::madeText(stateText(call.note("getState").lastAnswer));
}

NXKObject kitSetDialogTitle(const KitCall& call) {
    call.note("setDialogTitle", {call.quoted(0)});
    return nullptr;
}

NXKObject kitSetDialogMessage(const KitCall& call) {
    call.note("setDialogMessage", {call.quoted(0)});
    return nullptr;
}

NXKObject kitSetLabels(const KitCall& call) {
    call.note("setLabels", {call.quoted(0), call.quoted(1), call.quoted(2)});
    return nullptr;
}

// The player answers the dialog at once, as the stand-in was told.
NXKObject kitShowRateDialog(const KitCall& call) {
    RatingKitStandIn& kit = call.note("showRateDialog");
    // None leaves the earlier answer standing: after a dialog answered with Rate, one shown with
    // None still reports "rated".
    if (kit.nextAnswer != RatingKitAnswer::None) kit.lastAnswer = kit.nextAnswer;
    return nullptr;
}

NXKObject kitIsReviewSupported(const KitCall& call) {
    return KitCall::madeBoolean(call.note("isReviewSupported").reviewSupported);
}

NXKObject kitRequestReview(const KitCall& call) {
    // Only the call is recorded. It does not touch lastAnswer, so getState answers as before.
    call.note("requestReview");
    return nullptr;
}

// Takes a char array by reference, as a string literal is, because the table's names are pointers
// to unsigned bytes. The text itself is not copied.
template <size_t N>
constexpr const uint8_t* kitName(const char (&text)[N]) {
    return reinterpret_cast<const uint8_t*>(text);
}

// The names are what a context offers and also what withheld is compared with, so a renamed entry
// must be renamed there too.
const NXKNamedFunction kKitFunctions[] = {
    {kitName("isSupported"), nullptr, &kitEntry<kitIsSupported>},
    {kitName("setApplicationId"), nullptr, &kitEntry<kitSetApplicationId>},
    {kitName("getAutoPrompt"), nullptr, &kitEntry<kitGetAutoPrompt>},
    {kitName("setAutoPrompt"), nullptr, &kitEntry<kitSetAutoPrompt>},
    {kitName("applicationLaunched"), nullptr, &kitEntry<kitApplicationLaunched>},
    {kitName("getState"), nullptr, &kitEntry<kitGetState>},
    {kitName("setDialogTitle"), nullptr, &kitEntry<kitSetDialogTitle>},
    {kitName("setDialogMessage"), nullptr, &kitEntry<kitSetDialogMessage>},
    {kitName("setLabels"), nullptr, &kitEntry<kitSetLabels>},
    {kitName("showRateDialog"), nullptr, &kitEntry<kitShowRateDialog>},
    {kitName("isReviewSupported"), nullptr, &kitEntry<kitIsReviewSupported>},
    {kitName("requestReview"), nullptr, &kitEntry<kitRequestReview>},
};

// Whole names are compared, case included. The list is consulted when a context is created, so a
// later change to withheld affects only contexts made after it.
bool isWithheld(const RatingKitStandIn& kit, const uint8_t* name) {
    for (const std::string& withheld : kit.withheld)
        if (withheld == reinterpret_cast<const char*>(name)) return true;
    return false;
}

// A context of another type gets no functions; a context of the kit's type those the
// stand-in does not withhold. The context copies the table it is given.
void kitContextInitializer(void* /*extensionData*/, const uint8_t* contextType, NXKContext /*context*/,
                           uint32_t* functionCount, const NXKNamedFunction** functions) {
    RatingKitStandIn* kit = installedKit();
    // Returning here leaves both output parameters as the runtime passed them in.
    if (!kit || !contextType ||
        std::strcmp(reinterpret_cast<const char*>(contextType), kRatingKitContextType))
        return;
    // Static so that the array is still there when the runtime reads it after this function
    // returns. It is emptied first, or a second context would be offered the functions of the
    // first as well.
    static std::vector<NXKNamedFunction> offered;
    offered.clear();
    for (const NXKNamedFunction& function : kKitFunctions)
        if (!isWithheld(*kit, function.name)) offered.push_back(function);
    *functionCount = uint32_t(offered.size());
    *functions = offered.data();
}

// Nothing is allocated for a context, so there is nothing to release.
void kitContextFinalizer(NXKContext /*context*/) {}

}  // namespace

}  // namespace ratingkit

void installRatingKit(RatingKitStandIn* kit) {
    ratingkit::installedKit() = kit;
}

}  // namespace game

extern "C" {

void ratingKitExtInitializer(void** extensionData, NXKContextInitializer* contextInitializer,
                             NXKContextFinalizer* contextFinalizer) {
    *extensionData = nullptr;
    *contextInitializer = &game::ratingkit::kitContextInitializer;
    *contextFinalizer = &game::ratingkit::kitContextFinalizer;
}

void ratingKitExtFinalizer(void* /*extensionData*/) {}

}  // extern "C"
