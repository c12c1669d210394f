// Each data code's event is constructed from its code and then given its properties in a
// fixed order, null where the code carries nothing there. Result codes of the interface
// calls are not examined: a value that cannot be made stays null.

#include "game/gamecenter/native/EventDataConversion.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "game/gamecenter/native/PendingEventData.h"
#include "host/foundation/NSLog.h"

namespace game {

namespace {

constexpr const char* kConversionFile = "EventDataConversion.cpp";

const uint8_t* utf8(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

// The arguments come by value because the interface takes a mutable array. `made` starts null and
// is returned whatever the call reports, so a class that cannot be constructed shows up as a null
// value.
NXKObject newObject(const char* className, std::vector<NXKObject> arguments = {}) {
    NXKObject made = nullptr;
    NXKNewObject(utf8(className), uint32_t(arguments.size()), arguments.data(), &made, nullptr);
    return made;
}

// The length passed is the size in bytes, not in characters, and leaves out the terminator.
NXKObject newString(const std::string& text) {
    NXKObject made = nullptr;
    NXKMakeUTF8(uint32_t(text.size()), utf8(text.c_str()), &made);
    return made;
}

NXKObject newInt32(int32_t value) {
    NXKObject made = nullptr;
    NXKMakeInt32(value, &made);
    return made;
}

NXKObject newUint32(uint32_t value) {
    NXKObject made = nullptr;
    NXKMakeUint32(value, &made);
    return made;
}

NXKObject newBool(bool value) {
    NXKObject made = nullptr;
    NXKMakeBool(value ? 1 : 0, &made);
    return made;
}

// The script's Date counts milliseconds, the platform's record seconds: 1.5 becomes 1500.
NXKObject newDate(double secondsSince1970) {
    NXKObject milliseconds = nullptr;
    NXKMakeDouble(secondsSince1970 * 1000.0, &milliseconds);
    return newObject("Date", {milliseconds});
}

// `make` gets the index beside the element so that it can look into a second list running in
// parallel, as the scores do with their players. A null it returns keeps its slot, so positions in
// the Array match those in the list.
template <class Element, class Make>
NXKObject newArray(const std::vector<Element>& elements, Make make) {
    NXKObject array = newObject("Array");
    NXKSetArrayLength(array, uint32_t(elements.size()));
    for (size_t index = 0; index < elements.size(); ++index)
        NXKSetArrayElementAt(array, uint32_t(index), make(elements[index], index));
    return array;
}

// Null both when the datum holds another alternative and when the list pointer it holds is null.
// The result is borrowed from the datum and must not outlive it.
template <class List>
const typename List::element_type* listOf(const EventDatum& datum) {
    const List* held = std::get_if<List>(&datum);
    return held && *held ? held->get() : nullptr;
}

NXKObject newPlayers(const EventDatum& datum) {
    // A named empty vector makes both arms of the choice below lvalues of one type, so a present
    // list is referred to and not copied.
    static const std::vector<std::shared_ptr<const host::GKPlayer>> kNone;
    const auto* players = listOf<host::GKPlayerList>(datum);
    return newArray(players ? *players : kNone,
                    [](const auto& player, size_t) { return player ? newScriptPlayer(*player) : nullptr; });
}

NXKObject newCategories(const EventDatum& datum) {
    static const std::vector<std::string> kNone;
    const auto* categories = listOf<host::GKStringList>(datum);
    return newArray(categories ? *categories : kNone,
                    [](const std::string& category, size_t) { return newString(category); });
}

// Score i with player record i; a score without its record has a null player.
NXKObject newScores(const EventDatum& datum) {
    static const std::vector<std::shared_ptr<const host::GKScore>> kNone;
    const LoadedScores* loaded = std::get_if<LoadedScores>(&datum);
    const auto& scores = loaded && loaded->scores ? *loaded->scores : kNone;
    // `loaded` may be null here, yet the body may use it unchecked: without loaded scores the list
    // is the empty `kNone`, and the body does not run.
    return newArray(scores, [loaded](const auto& score, size_t index) -> NXKObject {
        if (!score) return nullptr;
        const auto* players = loaded->players.get();
        // The player list may be missing, shorter than the scores or hold a null record; each of
        // these gives a null player and still keeps the score.
        const bool hasPlayer = players && index < players->size() && (*players)[index];
        // Value and rank keep their low 32 bits, since the script side takes 32-bit integers: a
        // value of 3000000000 arrives as -1294967296, and 4294967301 as 5.
        return newObject(
            "gamecenter.ext.GameCenterScore",
            {newInt32(int32_t(uint32_t(uint64_t(score->value)))), newString(score->formattedValue),
             newUint32(uint32_t(score->context)), newUint32(uint32_t(uint64_t(score->rank))),
             newDate(score->date), hasPlayer ? newScriptPlayer(*(*players)[index]) : nullptr});
    });
}

NXKObject newAchievements(const EventDatum& datum) {
    static const std::vector<std::shared_ptr<const host::GKAchievementDescription>> kNone;
    const auto* descriptions = listOf<host::GKAchievementDescriptionList>(datum);
    return newArray(descriptions ? *descriptions : kNone, [](const auto& description, size_t) -> NXKObject {
        if (!description) return nullptr;
        // The argument order is that of the script class's constructor. The points are cut to
        // their low 32 bits like a score's value.
        return newObject(
            "gamecenter.ext.GameCenterAchievement",
            {newString(description->identifier), newString(description->title),
             newBool(description->isHidden),
             newInt32(int32_t(uint32_t(uint64_t(description->maximumPoints)))),
             newString(description->achievedDescription), newString(description->unachievedDescription)});
    });
}

// Without a datum the result is an empty ByteArray, not null.
NXKObject newBytes(const EventDatum& datum) {
    const host::GKBytes* held = std::get_if<host::GKBytes>(&datum);
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>& bytes = held && *held ? **held : none;
    NXKObject array = newObject("vantor.utils.ByteArray");
    // The length is set before the lock, so that the locked view already has room for the bytes.
    NXKSetObjectProperty(array, utf8("length"), newUint32(uint32_t(bytes.size())), nullptr);
    NXKByteArrayView view{};
    if (NXKLockBytes(array, &view) == NXKSuccess) {
        // The view's length is checked again because the result of setting it was not: if the
        // array did not grow, nothing is copied.
        if (view.bytes && view.length >= bytes.size()) std::copy(bytes.begin(), bytes.end(), view.bytes);
        NXKUnlockBytes(array);
    }
    return array;
}

// A size in points as a whole number of pixels, truncated toward zero (0 for sizes that
// are no number or out of the int range).
int32_t wholePixels(double points) {
    // The range is tested before the cast, since converting a double outside the int range is
    // undefined. Not-a-number fails the first comparison. 57.9 gives 57, and 2147483648.0, one
    // past the largest int, gives 0.
    return points >= 0 && points < 2147483648.0 ? int32_t(points) : 0;
}

// The platform's alpha infos without alpha: none, skip last, skip first.
bool hasAlpha(uint32_t alphaInfo) {
    // Any value other than these three counts as having alpha, including one the platform does not
    // define.
    return alphaInfo != 0 && alphaInfo != 5 && alphaInfo != 6;
}

// The image as a BitmapData of its size in points; its bitmap's word i becomes pixel i
// with the lowest and the third byte exchanged (bytes red, green, blue, alpha in memory
// become the word alpha, red, green, blue). Only the words the bitmap has are copied.
NXKObject newBitmap(const EventDatum& datum) {
    const host::GKImage* held = std::get_if<host::GKImage>(&datum);
    // Three things may be missing in turn: the image alternative, the image itself and its bitmap.
    // Without an image the size is 0 x 0; without a bitmap the size stands and no pixels are
    // copied.
    const host::GKImageData* image = held && *held ? held->get() : nullptr;
    const host::GKImageBitmap* source = image && image->bitmap ? &*image->bitmap : nullptr;
    const int32_t width = image ? wholePixels(image->width) : 0;
    const int32_t height = image ? wholePixels(image->height) : 0;
    NXKObject bitmap =
        newObject("vantor.display.BitmapData",
                  {newInt32(width), newInt32(height), newBool(source && hasAlpha(source->alphaInfo))});
    NXKBitmapData2 pixels{};
    // A bitmap whose pixels cannot be acquired is still returned, unfilled, and is not released
    // because nothing was acquired.
    if (!bitmap || NXKAcquireBitmapData2(bitmap, &pixels) != NXKSuccess) return bitmap;
    if (source && pixels.bits32) {
        // The smaller count keeps the loop inside both buffers. Widening to size_t before
        // multiplying avoids a 32-bit overflow, and a width of 0 gives a count of 0, so the
        // divisions below are not reached.
        const size_t count = std::min(size_t(pixels.width) * pixels.height, source->pixels.size());
        for (size_t i = 0; i < count; ++i) {
            const uint32_t word = source->pixels[i];
            // A row of the target may be longer than its visible width, so the index is rebuilt
            // from row and column: with width 10 and stride 12, word 23 is row 2, column 3 and
            // lands at 27.
            const size_t row = i / pixels.width, column = i % pixels.width;
            // Green and alpha stay in place while red and blue change sides: bytes 11 22 33 44
            // read as the word 0x44332211 and become 0x44112233.
            pixels.bits32[row * pixels.lineStride32 + column] =
                (word & 0xFF00FF00u) | ((word & 0xFFu) << 16) | ((word >> 16) & 0xFFu);
        }
    }
    // The whole area is marked as changed while the pixels are still held, and the release comes
    // last.
    NXKInvalidateBitmapDataRect(bitmap, 0, 0, pixels.width, pixels.height);
    NXKReleaseBitmapData(bitmap);
    return bitmap;
}

// The event's properties in the order they are written.
using Properties = std::vector<std::pair<const char*, NXKObject>>;

// What a datum is turned into. Codes that differ just in their name share a kind, as the three
// match player codes do.
enum class Kind { Friends, Categories, Scores, Achievements, MatchPlayers, Invite, MatchData, Image };

struct DataCode {
    const char* code;
    const char* eventClass;
    Kind kind;
};

// A new data code needs a row here, and a new kind also a case in `propertiesOf`; a code without a
// row converts to null.
constexpr DataCode kDataCodes[] = {
    {"friendListLoaded", "gamecenter.ext.GameCenterFriendEvent", Kind::Friends},
    {"leaderboardCategoriesLoaded", "gamecenter.ext.GameCenterLeaderboardEvent", Kind::Categories},
    {"scoresLoaded", "gamecenter.ext.GameCenterLeaderboardEvent", Kind::Scores},
    {"achievementsLoaded", "gamecenter.ext.GameCenterAchievementEvent", Kind::Achievements},
    {"matchPlayersLoaded", "gamecenter.ext.GameCenterMatchEvent", Kind::MatchPlayers},
    {"matchPlayerConnected", "gamecenter.ext.GameCenterMatchEvent", Kind::MatchPlayers},
    {"matchPlayerDisconnected", "gamecenter.ext.GameCenterMatchEvent", Kind::MatchPlayers},
    {"matchInviteReceived", "gamecenter.ext.GameCenterMatchEvent", Kind::Invite},
    {"matchDataReceived", "gamecenter.ext.GameCenterMatchEvent", Kind::MatchData},
    {"achievementImageLoaded", "gamecenter.ext.GameCenterAchievementEvent", Kind::Image},
};

// Makes the script values while it lists them, so the order of the calls below is also the order
// of creation. Events of one class get the same set of names whatever their kind, with null for
// what the code does not carry.
Properties propertiesOf(Kind kind, const EventDatum& datum, const InviteKeeper& invites) {
    Properties properties;
    // Stores the name's pointer and not a copy, so names must be string literals or live as long
    // as the list.
    const auto setProperty = [&properties](const char* name, NXKObject value) {
        properties.emplace_back(name, value);
    };
    switch (kind) {
        case Kind::Friends:
            setProperty("friendList", newPlayers(datum));
            break;
        case Kind::Categories:
            setProperty("leaderboardCategories", newCategories(datum));
            setProperty("scores", nullptr);
            break;
        case Kind::Scores:
            setProperty("leaderboardCategories", nullptr);
            setProperty("scores", newScores(datum));
            break;
        case Kind::Achievements:
            setProperty("achievements", newAchievements(datum));
            setProperty("image", nullptr);
            break;
        case Kind::MatchPlayers:
            setProperty("matchPlayers", newPlayers(datum));
            setProperty("matchData", nullptr);
            setProperty("matchInvite", nullptr);
            break;
        case Kind::Invite: {
            const ReceivedInvite* received = std::get_if<ReceivedInvite>(&datum);
            if (received && received->invite) {
                // The text is taken once and used twice: as the key the invite is kept under and
                // as the timestamp of the script's invite. Script hands that object back to
                // `acceptMatch`, which reads the timestamp to name the invite, so the two must be
                // identical.
                const std::string timestamp = invites.now ? invites.now() : std::string();
                if (invites.keep) invites.keep(timestamp, received->invite);
                // An invite without a usable first player record is still delivered, with a null
                // inviter.
                const bool hasInviter =
                    received->players && !received->players->empty() && received->players->front();
                setProperty("matchPlayers", nullptr);
                setProperty("matchInvite",
                            newObject("gamecenter.ext.GameCenterMatchInvite",
                                      {newString(timestamp),
                                       hasInviter ? newScriptPlayer(*received->players->front()) : nullptr}));
            } else {
                // No invite means the players to invite are reported instead. A missing datum or a
                // null list ends as an empty Array.
                setProperty("matchPlayers",
                            newPlayers(received ? EventDatum(received->players) : EventDatum()));
                setProperty("matchInvite", nullptr);
            }
            setProperty("matchData", nullptr);
            break;
        }
        case Kind::MatchData:
            setProperty("matchPlayers", nullptr);
            setProperty("matchData", newBytes(datum));
            setProperty("matchInvite", nullptr);
            break;
        case Kind::Image:
            setProperty("achievements", nullptr);
            setProperty("image", newBitmap(datum));
            break;
    }
    return properties;
}

}  // namespace

// The order of the arguments is that of the script class's constructor: identifier, alias, friend
// flag.
NXKObject newScriptPlayer(const host::GKPlayer& player) {
    return newObject("gamecenter.ext.GameCenterPlayer",
                     {newString(player.playerID), newString(player.alias), newBool(player.isFriend)});
}

std::string dateDescription(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    // The reentrant form fills the local `parts`, so calls on several threads do not share a
    // buffer. It breaks the time down in UTC, which is why the offset in the format can be a fixed
    // text.
    gmtime_r(&seconds, &parts);
    // A four-digit year makes 25 characters and the terminator, well within 40.
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Looks the code up, takes its datum, turns the datum into script values and last constructs the
// event and writes the values into it.
NXKObject convertEventData(NXKContext context, const std::string& code, const std::string& level,
                           const InviteKeeper& invites) {
    host::NSLog("%s %s [Line %d] ", kConversionFile, __func__, __LINE__);
    const DataCode* found = nullptr;
    for (const DataCode& row : kDataCodes)
        if (code == row.code) {
            found = &row;
            break;
        }
    // Leaving before the store is touched means an unknown code does not use up a parked datum.
    if (!found) return nullptr;
    host::NSLog("%s %s [Line %d] %s", kConversionFile, __func__, __LINE__, code.c_str());
    EventDatum datum;
    // The shared pointer keeps the store alive during the take. With no store the datum stays
    // empty, and the event is built just as for a code with nothing parked.
    if (std::shared_ptr<PendingEventData> store = processEventData())
        datum = store->takeOldestFirst(context, code, level);
    const Properties properties = propertiesOf(found->kind, datum, invites);
    // The script values hold their own copies by now, so the native data, which may be a whole
    // image, is let go before the event is made.
    datum = EventDatum();
    NXKObject event = newObject(found->eventClass, {newString(code)});
    for (const auto& [name, value] : properties) NXKSetObjectProperty(event, utf8(name), value, nullptr);
    return event;
}

}  // namespace game
