/*
 * Simulates the game service in memory: a test scripts players, scores, matches and failures, and
 * the engine's calls are answered from them. A typical call is recorded, takes any scripted
 * failure, reads or changes the shared state under its lock, and then queues its handler. One
 * completion thread runs the queued work in order, so those handlers run later and without the
 * state lock. Matches guard their own members with a separate lock and reach their delegate
 * through the same queue, while the view controllers at the end call their delegates directly.
 */
#include "host/gamekit/GameKit.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <utility>

#include "host/foundation/NSNotificationCenter.h"

namespace host {

// Everything the service holds, under two separate locks. `lock` guards the scripted and recorded
// data, `queueLock` the completion queue. Keeping them apart lets queued work read or change the
// data while other threads add more work.
struct GKService::State {
    mutable std::mutex lock;
    std::vector<std::string> calls;
    // A multimap, so several failures can wait for one selector, each used by one call.
    std::multimap<std::string, GKError> failures;

    std::map<std::string, GKPlayer> players;
    std::vector<std::string> friends;
    std::map<std::string, std::vector<GKScore>> scores;
    std::vector<std::string> categories, titles;
    std::vector<GKAchievement> achievements;
    std::vector<GKAchievementDescription> descriptions;
    std::map<std::string, GKImageData> images;
    std::vector<std::string> refusedAchievements;
    // Steps are consumed from the front, one for each call that starts an authentication.
    std::deque<AuthenticationStep> authenticationSteps;
    std::optional<Match> nextMatch;
    // Holds a strong reference to each match handed out, so a test can still reach it after the
    // engine lets go; `reset` drops them.
    std::vector<std::shared_ptr<GKMatch>> matches;
    // Kept so that a simulated invitee response can find the handler that came with the request.
    std::shared_ptr<const GKMatchRequest> lastRequest;

    bool authenticated = false;
    std::string playerID, alias;
    GKLocalPlayer::AuthenticateHandler authenticateHandler;
    GKMatchmaker::InviteHandler inviteHandler;

    // The completion thread's queue; `unfinished` counts the work queued and not yet run.
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<std::function<void()>> queue;
    // Work being run still counts, which an empty queue alone would not show.
    size_t unfinished = 0;
    bool stopping = false;
    std::thread thread;
};

namespace {

// Joins the items with commas for the call record: "a" and "b" become "a,b".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// The error for something the test did not script. These errors share one code and differ in their
// text.
GKErrorRef noSuchRecord(const std::string& what) {
    return std::make_shared<const GKError>(GKError{1, "no such " + what});
}

// Gives the state without locking it; the caller takes `lock` itself before touching the data.
GKService::State& world() {
    return GKService::shared().state();
}

// Records the call and takes its scripted failure, under the world's lock.
GKErrorRef answer(const std::string& selector, const std::string& arguments) {
    // `record` and `takeFailure` each take the world's lock, which is not recursive. Callers
    // therefore run this before they lock the world, or they would deadlock.
    GKService& service = GKService::shared();
    service.record(arguments.empty() ? selector : selector + " " + arguments);
    return service.takeFailure(selector);
}

void deliver(std::function<void()> work) {
    GKService::shared().deliver(std::move(work));
}

}  // namespace

GKService& GKService::shared() {
    static GKService service;
    return service;
}

// Starts the completion thread once the state exists. The thread gets the state's pointer directly
// and does not go through `shared()`, whose static object is still being constructed at this
// point.
GKService::GKService() : m_state(std::make_unique<State>()) {
    m_state->thread = std::thread([state = m_state.get()] {
        std::unique_lock<std::mutex> hold(state->queueLock);
        for (;;) {
            // Wakes for new work or for the shutdown. The condition variable also signals
            // idleness, so the predicate sorts out wake-ups meant for others.
            state->queueChanged.wait(hold, [state] { return state->stopping || !state->queue.empty(); });
            // Reached with an empty queue only when stopping. Work still queued at shutdown is run
            // first, since the loop comes back here after each item.
            if (state->queue.empty()) return;
            std::function<void()> work = std::move(state->queue.front());
            state->queue.pop_front();
            // The work runs unlocked, because a handler may well call the engine again and queue
            // more work.
            hold.unlock();
            work();
            // Destroys the captures while the queue is unlocked and before the work counts as
            // finished. A captured object whose destructor queues work cannot deadlock, and
            // `waitUntilIdle` does not return while the captures are still held.
            work = nullptr;
            hold.lock();
            --state->unfinished;
            state->queueChanged.notify_all();
        }
    });
}

// The flag is set under the queue's lock so that the thread cannot miss it between testing its
// predicate and going to sleep. The join then waits for the remaining work, and the state must
// stay alive until it ends.
GKService::~GKService() {
    {
        std::lock_guard<std::mutex> hold(m_state->queueLock);
        m_state->stopping = true;
    }
    m_state->queueChanged.notify_all();
    m_state->thread.join();
}

// Queues work from any thread and returns without running it. Calls run one at a time in the order
// they were queued.
void GKService::deliver(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> hold(m_state->queueLock);
        m_state->queue.push_back(std::move(work));
        ++m_state->unfinished;
    }
    // Wakes all waiters, as idle waiters share the condition variable with the completion thread
    // and a single wake-up could go to one of them.
    m_state->queueChanged.notify_all();
}

// Waits for queued work and for work that it queues in turn. It must not be called on the
// completion thread: the running work counts as unfinished, so the wait would never end.
void GKService::waitUntilIdle() {
    std::unique_lock<std::mutex> hold(m_state->queueLock);
    m_state->queueChanged.wait(hold, [this] { return m_state->unfinished == 0; });
}

bool GKService::isCompletionThread() const {
    return std::this_thread::get_id() == m_state->thread.get_id();
}

void GKService::reset() {
    // Comes before the lock is taken, since queued work needs that lock to finish. It also keeps
    // earlier completions from changing the state after it has been cleared. As with any such
    // wait, this rules out a call from the completion thread.
    waitUntilIdle();
    std::lock_guard<std::mutex> hold(m_state->lock);
    State& s = *m_state;
    s.calls.clear();
    s.failures.clear();
    s.players.clear();
    s.friends.clear();
    s.scores.clear();
    s.categories.clear();
    s.titles.clear();
    s.achievements.clear();
    s.descriptions.clear();
    s.images.clear();
    s.refusedAchievements.clear();
    s.authenticationSteps.clear();
    s.nextMatch.reset();
    s.matches.clear();
    s.lastRequest = nullptr;
    s.authenticated = false;
    s.playerID.clear();
    s.alias.clear();
    s.authenticateHandler = nullptr;
    s.inviteHandler = nullptr;
}

std::vector<std::string> GKService::calls() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->calls;
}

void GKService::record(std::string call) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->calls.push_back(std::move(call));
}

// Scripts one failure for the named selector; calling it twice makes two calls fail.
void GKService::failNext(const std::string& selector, GKError error) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->failures.emplace(selector, std::move(error));
}

// Null means the call succeeds. A failure found is copied out and removed, so it hits one call,
// and others scripted for the same selector stay for later ones.
GKErrorRef GKService::takeFailure(const std::string& selector) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    auto found = m_state->failures.find(selector);
    if (found == m_state->failures.end()) return nullptr;
    auto error = std::make_shared<const GKError>(found->second);
    m_state->failures.erase(found);
    return error;
}

void GKService::addPlayer(GKPlayer player) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    // The key is copied first, because the player is moved from in the next statement. A player
    // already held under that ID is replaced.
    std::string id = player.playerID;
    m_state->players[id] = std::move(player);
}

void GKService::setFriends(std::vector<std::string> playerIDs) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->friends = std::move(playerIDs);
}

void GKService::setScores(const std::string& category, std::vector<GKScore> scores) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->scores[category] = std::move(scores);
}

// Categories and titles are parallel lists, set together under one lock so that a load sees both
// from the same call.
void GKService::setCategories(std::vector<std::string> categories, std::vector<std::string> titles) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->categories = std::move(categories);
    m_state->titles = std::move(titles);
}

void GKService::setAchievements(std::vector<GKAchievement> achievements) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->achievements = std::move(achievements);
}

std::vector<GKAchievement> GKService::achievements() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->achievements;
}

void GKService::setDescriptions(std::vector<GKAchievementDescription> descriptions) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->descriptions = std::move(descriptions);
}

void GKService::setImage(const std::string& identifier, GKImageData image) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->images[identifier] = std::move(image);
}

void GKService::refuseAchievementIdentifier(const std::string& identifier) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->refusedAchievements.push_back(identifier);
}

// Adds a step for a later authentication call to take. Nothing happens until then, unlike with
// `simulateAuthenticationStep`.
void GKService::addAuthenticationStep(AuthenticationStep step) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->authenticationSteps.push_back(std::move(step));
}

void GKService::setNextMatch(std::optional<Match> match) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->nextMatch = std::move(match);
}

std::vector<std::shared_ptr<GKMatch>> GKService::matches() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->matches;
}

std::shared_ptr<const GKMatchRequest> GKService::lastRequest() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->lastRequest;
}

bool GKService::hasInviteHandler() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->inviteHandler != nullptr;
}

namespace {

// Takes the step's state for the local player; true when another player is now signed in.
bool takeStep(const GKService::AuthenticationStep& step) {
    GKService::State& s = world();
    std::lock_guard<std::mutex> hold(s.lock);
    // Compared before the members are overwritten. A new alias alone is no change: the same player
    // ID with the same signed-in state answers false, and no notification is posted.
    const bool changed = s.authenticated != step.authenticated || s.playerID != step.playerID;
    s.authenticated = step.authenticated;
    s.playerID = step.playerID;
    s.alias = step.alias;
    return changed;
}

GKErrorRef stepError(const GKService::AuthenticationStep& step) {
    return step.error ? std::make_shared<const GKError>(*step.error) : nullptr;
}

// Removes and answers the oldest scripted step, or none when the script is used up.
std::optional<GKService::AuthenticationStep> nextStep() {
    GKService::State& s = world();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.authenticationSteps.empty()) return std::nullopt;
    GKService::AuthenticationStep step = std::move(s.authenticationSteps.front());
    s.authenticationSteps.pop_front();
    return step;
}

// Answers a copy, so the handler can be called after the lock is released and may install another.
GKLocalPlayer::AuthenticateHandler installedHandler() {
    GKService::State& s = world();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.authenticateHandler;
}

void runStep(GKService::AuthenticationStep step) {
    // The state changes on the completion thread, not when the step is requested, so the local
    // player reads as before until this work runs. Observers are told next and the handler last,
    // and both already see the new state.
    deliver([step = std::move(step)] {
        if (takeStep(step))
            NSNotificationCenter::defaultCenter().postNotificationName_object(
                GKPlayerAuthenticationDidChangeNotificationName, &GKLocalPlayer::localPlayer());
        // Looked up at this moment, so a handler installed after the step was queued is the one
        // called. With none, the step still takes effect.
        if (auto handler = installedHandler()) handler(step.viewController, stepError(step));
    });
}

}  // namespace

// Queues the given step right away, past the scripted ones, for changes the engine did not ask
// for.
void GKService::simulateAuthenticationStep(AuthenticationStep step) {
    runStep(std::move(step));
}

GKLocalPlayer& GKLocalPlayer::localPlayer() {
    static GKLocalPlayer player;
    return player;
}

bool GKLocalPlayer::isAuthenticated() const {
    std::lock_guard<std::mutex> hold(world().lock);
    return world().authenticated;
}

std::string GKLocalPlayer::playerID() const {
    std::lock_guard<std::mutex> hold(world().lock);
    return world().playerID;
}

std::string GKLocalPlayer::alias() const {
    std::lock_guard<std::mutex> hold(world().lock);
    return world().alias;
}

// Installing a handler starts an authentication with the next scripted step. With no step left the
// handler is stored and nothing is delivered.
void GKLocalPlayer::setAuthenticateHandler(AuthenticateHandler handler) {
    answer("setAuthenticateHandler:", "");
    {
        // The handler goes in before the step is queued, as the completion thread could otherwise
        // run the step and find the old handler or none.
        std::lock_guard<std::mutex> hold(world().lock);
        world().authenticateHandler = std::move(handler);
    }
    if (auto step = nextStep()) runStep(std::move(*step));
}

// Differs from the installed handler in that it is called once, for this request. A scripted
// failure comes first and leaves the player's state alone; having no step is an error here.
void GKLocalPlayer::authenticateWithCompletionHandler(std::function<void(GKErrorRef)> handler) {
    GKErrorRef failure = answer("authenticateWithCompletionHandler:", "");
    // Taken outside the failure check, so a call that fails also uses up a step.
    std::optional<GKService::AuthenticationStep> step = nextStep();
    deliver([failure, step = std::move(step), handler = std::move(handler)] {
        if (failure) return handler(failure);
        if (!step) return handler(noSuchRecord("authentication step"));
        if (takeStep(*step))
            NSNotificationCenter::defaultCenter().postNotificationName_object(
                GKPlayerAuthenticationDidChangeNotificationName, &GKLocalPlayer::localPlayer());
        handler(stepError(*step));
    });
}

void GKLocalPlayer::loadFriendsWithCompletionHandler(std::function<void(GKStringList, GKErrorRef)> handler) {
    GKErrorRef failure = answer("loadFriendsWithCompletionHandler:", "");
    // Stays null on failure. On success it points to a copy, which later changes to the friends do
    // not touch.
    GKStringList friends;
    if (!failure) {
        std::lock_guard<std::mutex> hold(world().lock);
        friends = std::make_shared<const std::vector<std::string>>(world().friends);
    }
    deliver([handler = std::move(handler), friends, failure] { handler(friends, failure); });
}

// Answers the players in the order asked for, repeating one whose ID is repeated. The first
// unknown ID fails the whole request: for "a", "x", "b" with "x" unknown, the handler gets a null
// list and an error naming "x".
void GKPlayer_loadPlayersForIdentifiers(std::vector<std::string> identifiers,
                                        std::function<void(GKPlayerList, GKErrorRef)> handler) {
    GKErrorRef failure = answer("loadPlayersForIdentifiers:", joined(identifiers));
    GKPlayerList list;
    if (!failure) {
        auto players = std::make_shared<std::vector<std::shared_ptr<const GKPlayer>>>();
        std::lock_guard<std::mutex> hold(world().lock);
        for (const std::string& id : identifiers) {
            auto found = world().players.find(id);
            if (found == world().players.end()) {
                failure = noSuchRecord("player " + id);
                break;
            }
            players->push_back(std::make_shared<const GKPlayer>(found->second));
        }
        // The list is handed over only when every ID was found, so a partial one is not delivered.
        // An empty request gives an empty list, not null.
        if (!failure) list = std::move(players);
    }
    deliver([handler = std::move(handler), list, failure] { handler(list, failure); });
}

void GKScore::reportScoreWithCompletionHandler(std::function<void(GKErrorRef)> handler) const {
    GKErrorRef failure = answer("reportScoreWithCompletionHandler:",
                                "value=" + std::to_string(value) + " context=" + std::to_string(context) +
                                    " category=" + (category ? *category : "(none)"));
    if (!failure) {
        std::lock_guard<std::mutex> hold(world().lock);
        // The stored copy takes the signed-in player's ID and a plain decimal text of the value;
        // the engine's own object stays as it was.
        GKScore kept = *this;
        kept.playerID = world().playerID;
        kept.formattedValue = std::to_string(value);
        // Appended without sorting. A load derives the rank from the position, so a score reported
        // to a category holding two scores ranks third, whatever its value.
        world().scores[category.value_or("")].push_back(std::move(kept));
    }
    deliver([handler = std::move(handler), failure] { handler(failure); });
}

// Selects scores by rank range and, if given, by player. The player and time scopes go into the
// call record and do not narrow the result.
void GKLeaderboard::loadScoresWithCompletionHandler(
    std::function<void(GKScoreList, GKErrorRef)> handler) const {
    GKErrorRef failure =
        answer("loadScoresWithCompletionHandler:",
               "category=" + m_category + " range=" + std::to_string(m_range.location) + "," +
                   std::to_string(m_range.length) + " playerScope=" + std::to_string(m_playerScope) +
                   " timeScope=" + std::to_string(m_timeScope) +
                   " players=" + (m_playerIDs ? joined(*m_playerIDs) : std::string("(all)")));
    GKScoreList list;
    if (!failure) {
        auto scores = std::make_shared<std::vector<std::shared_ptr<const GKScore>>>();
        std::lock_guard<std::mutex> hold(world().lock);
        // Indexing creates an empty entry for an unknown category, so the handler gets an empty
        // list and no error.
        const std::vector<GKScore>& held = world().scores[m_category];
        for (size_t i = 0; i < held.size(); ++i) {
            const uint64_t rank = i + 1;
            // Ranks start at 1 and the range is half open: location 2 with length 3 lets through
            // ranks 2, 3 and 4.
            if (rank < m_range.location || rank >= m_range.location + m_range.length) continue;
            if (m_playerIDs &&
                std::find(m_playerIDs->begin(), m_playerIDs->end(), held[i].playerID) == m_playerIDs->end())
                continue;
            auto score = std::make_shared<GKScore>(held[i]);
            // The rank is the place in the whole category, not in the filtered list. If only the
            // third score's player is asked for, that score still has rank 3.
            score->rank = int64_t(rank);
            scores->push_back(std::move(score));
        }
        list = std::move(scores);
    }
    deliver([handler = std::move(handler), list, failure] { handler(list, failure); });
}

void GKLeaderboard::loadCategoriesWithCompletionHandler(
    std::function<void(GKStringList, GKStringList, GKErrorRef)> handler) {
    GKErrorRef failure = answer("loadCategoriesWithCompletionHandler:", "");
    GKStringList categories, titles;
    if (!failure) {
        std::lock_guard<std::mutex> hold(world().lock);
        categories = std::make_shared<const std::vector<std::string>>(world().categories);
        titles = std::make_shared<const std::vector<std::string>>(world().titles);
    }
    // Captures copies of the handler, both lists and the error, which the work needs after this
    // call has returned.
    deliver([=] { handler(categories, titles, failure); });
}

// Answers at once, without the queue. Null stands for an identifier the test refused, so callers
// must check the result; creating an achievement does not add it to those held.
std::shared_ptr<GKAchievement> GKAchievement::initWithIdentifier(const std::string& identifier) {
    answer("initWithIdentifier:", identifier);
    std::lock_guard<std::mutex> hold(world().lock);
    const std::vector<std::string>& refused = world().refusedAchievements;
    if (std::find(refused.begin(), refused.end(), identifier) != refused.end()) return nullptr;
    auto achievement = std::make_shared<GKAchievement>();
    achievement->identifier = identifier;
    return achievement;
}

// Adds the achievement on its first report and afterwards updates only the percentage of the held
// one. The latest report wins, even a lower one: 50 and then 20 leaves 20.
void GKAchievement::reportAchievementWithCompletionHandler(std::function<void(GKErrorRef)> handler) const {
    GKErrorRef failure = answer("reportAchievementWithCompletionHandler:",
                                identifier + " percent=" + std::to_string(percentComplete));
    if (!failure) {
        std::lock_guard<std::mutex> hold(world().lock);
        std::vector<GKAchievement>& held = world().achievements;
        auto found = std::find_if(held.begin(), held.end(),
                                  [this](const GKAchievement& a) { return a.identifier == identifier; });
        if (found == held.end())
            held.push_back(*this);
        else
            found->percentComplete = percentComplete;
    }
    deliver([handler = std::move(handler), failure] { handler(failure); });
}

void GKAchievement::loadAchievementsWithCompletionHandler(
    std::function<void(std::shared_ptr<const std::vector<std::shared_ptr<GKAchievement>>>, GKErrorRef)>
        handler) {
    GKErrorRef failure = answer("loadAchievementsWithCompletionHandler:", "");
    std::shared_ptr<std::vector<std::shared_ptr<GKAchievement>>> list;
    if (!failure) {
        list = std::make_shared<std::vector<std::shared_ptr<GKAchievement>>>();
        std::lock_guard<std::mutex> hold(world().lock);
        for (const GKAchievement& a : world().achievements)
            list->push_back(std::make_shared<GKAchievement>(a));
    }
    deliver([handler = std::move(handler), list, failure] { handler(list, failure); });
}

// Forgets the reported progress, unless a failure was scripted, in which case everything stays.
// Refused identifiers are kept either way.
void GKAchievement::resetAchievementsWithCompletionHandler(std::function<void(GKErrorRef)> handler) {
    GKErrorRef failure = answer("resetAchievementsWithCompletionHandler:", "");
    if (!failure) {
        std::lock_guard<std::mutex> hold(world().lock);
        world().achievements.clear();
    }
    deliver([handler = std::move(handler), failure] { handler(failure); });
}

// Gives copies of the descriptions in the order the test set them; with none set the list is
// empty, and it is null only on failure.
void GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(
    std::function<void(GKAchievementDescriptionList, GKErrorRef)> handler) {
    GKErrorRef failure = answer("loadAchievementDescriptionsWithCompletionHandler:", "");
    GKAchievementDescriptionList list;
    if (!failure) {
        auto descriptions = std::make_shared<std::vector<std::shared_ptr<const GKAchievementDescription>>>();
        std::lock_guard<std::mutex> hold(world().lock);
        for (const GKAchievementDescription& d : world().descriptions)
            descriptions->push_back(std::make_shared<const GKAchievementDescription>(d));
        list = std::move(descriptions);
    }
    deliver([handler = std::move(handler), list, failure] { handler(list, failure); });
}

// Looks the image up by this description's identifier. One that was never set is reported as an
// error with a null image.
void GKAchievementDescription::loadImageWithCompletionHandler(
    std::function<void(GKImage, GKErrorRef)> handler) const {
    GKErrorRef failure = answer("loadImageWithCompletionHandler:", identifier);
    GKImage image;
    if (!failure) {
        std::lock_guard<std::mutex> hold(world().lock);
        auto found = world().images.find(identifier);
        if (found == world().images.end())
            failure = noSuchRecord("image " + identifier);
        else
            image = std::make_shared<const GKImageData>(found->second);
    }
    deliver([handler = std::move(handler), image, failure] { handler(image, failure); });
}

// Voice chats have no lock of their own; their flags are guarded by the world's lock. The call is
// recorded first because recording takes that same lock.
void GKVoiceChat::start() {
    answer("start", m_name);
    std::lock_guard<std::mutex> hold(world().lock);
    m_started = true;
}

void GKVoiceChat::stop() {
    answer("stop", m_name);
    std::lock_guard<std::mutex> hold(world().lock);
    m_started = false;
}

// Independent of `start` and `stop`: neither flag changes the other.
void GKVoiceChat::setActive(bool active) {
    answer("setActive:", m_name + (active ? " YES" : " NO"));
    std::lock_guard<std::mutex> hold(world().lock);
    m_active = active;
}

bool GKVoiceChat::isStarted() const {
    std::lock_guard<std::mutex> hold(world().lock);
    return m_started;
}

bool GKVoiceChat::isActive() const {
    std::lock_guard<std::mutex> hold(world().lock);
    return m_active;
}

GKMatch::GKMatch(std::vector<std::string> playerIDs, int64_t expectedPlayerCount)
    : m_playerIDs(std::move(playerIDs)), m_expectedPlayerCount(expectedPlayerCount) {}

int64_t GKMatch::expectedPlayerCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_expectedPlayerCount;
}

// Answers a copy, since a simulated connection on another thread may extend the list.
std::vector<std::string> GKMatch::playerIDs() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_playerIDs;
}

// Held weakly, so the match does not keep its delegate alive, and an expired delegate simply
// receives nothing.
void GKMatch::setDelegate(std::weak_ptr<GKMatchDelegate> delegate) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_delegate = std::move(delegate);
}

// Delivers no data to anyone; the size, the recipients and the mode go into the record. The result
// is known at once, without the queue. Null data counts as 0 bytes.
bool GKMatch::sendData_toPlayers_withDataMode_error(GKBytes data, const std::vector<std::string>& playerIDs,
                                                    GKMatchSendDataMode mode, GKErrorRef* error) {
    GKErrorRef failure = answer("sendData:toPlayers:withDataMode:error:",
                                std::to_string(data ? data->size() : 0) + " bytes to=" + joined(playerIDs) +
                                    " mode=" + std::to_string(mode));
    // Also written on success, as null, so an error left from an earlier call does not linger.
    if (error) *error = failure;
    return !failure;
}

bool GKMatch::sendDataToAllPlayers_withDataMode_error(GKBytes data, GKMatchSendDataMode mode,
                                                      GKErrorRef* error) {
    GKErrorRef failure =
        answer("sendDataToAllPlayers:withDataMode:error:",
               std::to_string(data ? data->size() : 0) + " bytes mode=" + std::to_string(mode));
    if (error) *error = failure;
    return !failure;
}

void GKMatch::disconnect() {
    answer("disconnect", "");
    std::lock_guard<std::mutex> hold(m_lock);
    m_disconnected = true;
}

bool GKMatch::isDisconnected() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_disconnected;
}

// One chat exists for each name within a match: the first request creates it and later ones answer
// the same object, so its started and active flags carry over.
std::shared_ptr<GKVoiceChat> GKMatch::voiceChatWithName(const std::string& name) {
    answer("voiceChatWithName:", name);
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& chat : m_voiceChats)
        if (chat->name() == name) return chat;
    return m_voiceChats.emplace_back(std::make_shared<GKVoiceChat>(name));
}

void GKMatch::tellDelegate(std::function<void(GKMatchDelegate&, GKMatch&)> call) {
    // Capturing a shared pointer keeps the match alive until the work has run. This requires the
    // match to be owned by a `std::shared_ptr` already.
    deliver([self = shared_from_this(), call = std::move(call)] {
        std::shared_ptr<GKMatchDelegate> delegate;
        {
            std::lock_guard<std::mutex> hold(self->m_lock);
            // The delegate is resolved when the event is delivered, so a change made in the
            // meantime counts. The strong reference keeps it alive during the call, which is made
            // without the lock so that it can query the match.
            delegate = self->m_delegate.lock();
        }
        if (delegate) call(*delegate, *self);
    });
}

// A connection updates the match at once on the calling thread, before the delegate hears of it.
// Other states leave the player list and the count alone.
void GKMatch::simulatePlayerState(const std::string& playerID, GKPlayerConnectionState state) {
    if (state == GKPlayerStateConnected) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_playerIDs.push_back(playerID);
        // Stops at zero: with one player expected, the first connection brings the count to 0 and
        // a second leaves it there.
        if (m_expectedPlayerCount > 0) --m_expectedPlayerCount;
    }
    tellDelegate([playerID, state](GKMatchDelegate& d, GKMatch& m) {
        d.match_player_didChangeState(m, playerID, state);
    });
}

void GKMatch::simulateData(std::vector<uint8_t> data, const std::string& playerID) {
    // Shared, so copying the queued call does not copy the bytes, and the delegate may keep them
    // after it returns.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    tellDelegate([bytes, playerID](GKMatchDelegate& d, GKMatch& m) {
        d.match_didReceiveData_fromPlayer(m, bytes, playerID);
    });
}

void GKMatch::simulateFailure(GKError error) {
    auto ref = std::make_shared<const GKError>(std::move(error));
    tellDelegate([ref](GKMatchDelegate& d, GKMatch& m) { d.match_didFailWithError(m, ref); });
}

// Tells the delegate about one player's failed connection; the match's player list and expected
// count stay unchanged.
void GKMatch::simulateConnectionFailure(const std::string& playerID, GKError error) {
    auto ref = std::make_shared<const GKError>(std::move(error));
    tellDelegate([playerID, ref](GKMatchDelegate& d, GKMatch& m) {
        d.match_connectionWithPlayerFailed_withError(m, playerID, ref);
    });
}

GKMatchmaker& GKMatchmaker::sharedMatchmaker() {
    static GKMatchmaker matchmaker;
    return matchmaker;
}

namespace {

// The next match of the world, kept among its matches; null with no next match.
std::shared_ptr<GKMatch> takeNextMatch() {
    std::lock_guard<std::mutex> hold(world().lock);
    // With no match scripted, the request ends in an error built by `answerMatch`.
    if (!world().nextMatch) return nullptr;
    auto match =
        std::make_shared<GKMatch>(world().nextMatch->playerIDs, world().nextMatch->expectedPlayerCount);
    // The script is used up by one request, so the next one needs another `setNextMatch`.
    world().nextMatch.reset();
    world().matches.push_back(match);
    return match;
}

void answerMatch(GKErrorRef failure, GKMatchmaker::MatchHandler handler) {
    // A scripted failure leaves the next match in place for a later request. The handler receives
    // either a match or an error, not both.
    std::shared_ptr<GKMatch> match = failure ? nullptr : takeNextMatch();
    if (!failure && !match) failure = noSuchRecord("match");
    deliver([handler = std::move(handler), match, failure] { handler(match, failure); });
}

}  // namespace

// The request must not be null, as it is read without a check.
void GKMatchmaker::findMatchForRequest_withCompletionHandler(std::shared_ptr<const GKMatchRequest> request,
                                                             MatchHandler handler) {
    GKErrorRef failure =
        answer("findMatchForRequest:withCompletionHandler:",
               "min=" + std::to_string(request->minPlayers) + " max=" + std::to_string(request->maxPlayers) +
                   " invite=" + joined(request->playersToInvite) +
                   (request->inviteeResponseHandler ? " responseHandler" : ""));
    {
        std::lock_guard<std::mutex> hold(world().lock);
        // Kept even if the search is about to fail, and before the match is answered, so that a
        // handler already finds it in place.
        world().lastRequest = request;
    }
    answerMatch(failure, std::move(handler));
}

// Accepting an invite draws on the same scripted match as a search does. The invite itself only
// adds its inviter to the record and may be null.
void GKMatchmaker::matchForInvite_completionHandler(std::shared_ptr<const GKInvite> invite,
                                                    MatchHandler handler) {
    answerMatch(answer("matchForInvite:completionHandler:", invite ? invite->inviter : ""),
                std::move(handler));
}

void GKMatchmaker::setInviteHandler(InviteHandler handler) {
    answer("setInviteHandler:", "");
    std::lock_guard<std::mutex> hold(world().lock);
    world().inviteHandler = std::move(handler);
}

// Only recorded: the match stays among the service's matches and remains usable.
void GKMatchmaker::finishMatchmakingForMatch(const std::shared_ptr<GKMatch>& match) {
    answer("finishMatchmakingForMatch:", match ? "match" : "(none)");
}

// The handler is looked up at delivery and copied out of the lock, so it may make calls that take
// the world's lock. With no handler installed the invite is dropped.
void GKMatchmaker::simulateInvite(std::shared_ptr<const GKInvite> invite, GKStringList playersToInvite) {
    deliver([invite, playersToInvite] {
        InviteHandler handler;
        {
            std::lock_guard<std::mutex> hold(world().lock);
            handler = world().inviteHandler;
        }
        if (handler) handler(invite, playersToInvite);
    });
}

void GKMatchmaker::simulateInviteeResponse(const std::string& playerID, GKInviteeResponse response) {
    deliver([playerID, response] {
        // The latest request at delivery time is used. The shared pointer keeps it and its handler
        // alive even if the handler starts another search that replaces it.
        std::shared_ptr<const GKMatchRequest> request = GKService::shared().lastRequest();
        if (request && request->inviteeResponseHandler) request->inviteeResponseHandler(playerID, response);
    });
}

// Runs the delegate on the calling thread before returning, not through the completion queue. The
// locked pointer keeps the delegate alive during the call; if it is already gone, nothing happens.
void GKFriendRequestComposeViewController::finish() {
    if (auto delegate = composeViewDelegate.lock())
        delegate->friendRequestComposeViewControllerDidFinish(*this);
}

void GKLeaderboardViewController::finish() {
    if (auto delegate = leaderboardDelegate.lock()) delegate->leaderboardViewControllerDidFinish(*this);
}

void GKAchievementViewController::finish() {
    if (auto delegate = achievementDelegate.lock()) delegate->achievementViewControllerDidFinish(*this);
}

void GKMatchmakerViewController::cancel() {
    if (auto delegate = matchmakerDelegate.lock()) delegate->matchmakerViewControllerWasCancelled(*this);
}

// The error is wrapped only when there is a delegate to receive it.
void GKMatchmakerViewController::fail(GKError error) {
    if (auto delegate = matchmakerDelegate.lock())
        delegate->matchmakerViewController_didFailWithError(
            *this, std::make_shared<const GKError>(std::move(error)));
}

// Hands over the match given by the caller; the scripted next match is neither consulted nor used
// up.
void GKMatchmakerViewController::findMatch(std::shared_ptr<GKMatch> match) {
    if (auto delegate = matchmakerDelegate.lock())
        delegate->matchmakerViewController_didFindMatch(*this, match);
}

}  // namespace host
