// A field bound to a legacy script variable: the field registers under the variable's
// resolved path in the player's table of bound fields, takes the variable's value as its
// text while it waits for the first one (or gives the variable its initial text when the
// variable has none), and writes its text back when a script or the user changes it.

#include <memory>
#include <string>
#include <string_view>

#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

namespace {

// The timeline the field lives on: its owner's parent clip when the owner has a timeline
// of its own (a text field reached by scripts), else the owner's.
coreplayer::ScriptThread* fieldTimeline(const coreplayer::SObject* owner) {
    coreplayer::ScriptThread* timeline = owner ? owner->timeline : nullptr;
    if (timeline && timeline->rootObject == owner) return timeline->parent;
    return timeline;
}

// Runs with the content of a timeline as the player's running content.
class TimelineContentScope {
public:
    TimelineContentScope(coreplayer::CorePlayer* player, coreplayer::ScriptThread* timeline)
        : player_(player), saved_(player->runningSecurityContext) {
        player_->runningSecurityContext = player_->securityContextOf(timeline);
    }
    ~TimelineContentScope() { player_->runningSecurityContext = saved_; }
    TimelineContentScope(const TimelineContentScope&) = delete;
    TimelineContentScope& operator=(const TimelineContentScope&) = delete;

private:
    coreplayer::CorePlayer* const player_;
    coreplayer::SecurityContext* const saved_;
};

// Sets a flag for its scope.
struct InitialTextGuard {
    explicit InitialTextGuard(uint8_t& flag) : flag_(flag) { flag_ = 1; }
    ~InitialTextGuard() { flag_ = 0; }
    InitialTextGuard(const InitialTextGuard&) = delete;
    InitialTextGuard& operator=(const InitialTextGuard&) = delete;
    uint8_t& flag_;
};

}  // namespace

void RichEdit::unbindVariable() {
    if (boundPlayer && !boundVariable.empty()) boundPlayer->editTextTable.remove(boundVariable, this);
    boundPlayer = nullptr;
}

void RichEdit::bindVariable() {
    const bool rebinding = boundPlayer != nullptr || !boundVariable.empty();
    unbindVariable();
    boundVariable.clear();
    coreplayer::CorePlayer* player = owner ? owner->player : nullptr;
    coreplayer::ScriptThread* timeline = fieldTimeline(owner);
    const coreplayer::ScriptPlayer* root = player ? player->rootMovie : nullptr;
    if (player && timeline && !variableName.empty() && !(root && root->isAS3)) {
        boundVariable = player->canonicalVariablePath(timeline, variableName.c_str());
        if (!boundVariable.empty()) {
            player->editTextTable.add(boundVariable, this);
            boundPlayer = player;
        }
    }
    if (rebinding) {
        bindPending = 1;
        applyInitialText();
    }
}

void RichEdit::setVariableName(std::string_view name) {
    variableName.assign(name);
    bindVariable();
}

void RichEdit::applyInitialText() {
    if (applyingInitialText || !owner) return;
    const InitialTextGuard guard(applyingInitialText);
    coreplayer::CorePlayer* player = owner->player;
    coreplayer::ScriptThread* timeline = fieldTimeline(owner);
    if (!player || !timeline) return;
    const TimelineContentScope context(player, timeline);
    if (!boundVariable.empty()) {
        char* value = player->getVariableText(timeline, boundVariable.c_str());
        const std::unique_ptr<char, void (*)(void*)> held(value, Zunder::systemFree);
        const bool waited = bindPending != 0;
        if (waited) {
            bindPending = 0;
            if (value && setText(value, true)) owner->setDirty(coreplayer::SObject::kDirty);
        }
        if (value || !waited) return;
    }
    if (initialText) {
        if (setText(*initialText, true)) owner->setDirty(coreplayer::SObject::kDirty);
        if (!boundVariable.empty()) {
            player->setVariableText(timeline, boundVariable.c_str(), initialText->c_str());
        } else {
            initialText.reset();
        }
    }
}

void RichEdit::takeBoundVariable() {
    coreplayer::CorePlayer* player = owner ? owner->player : nullptr;
    coreplayer::ScriptThread* timeline = fieldTimeline(owner);
    if (!player || !timeline || boundVariable.empty()) return;
    const TimelineContentScope context(player, timeline);
    char* value = player->getVariableText(timeline, boundVariable.c_str());
    const std::unique_ptr<char, void (*)(void*)> held(value, Zunder::systemFree);
    if (!value) return;
    bindPending = 0;
    if (setText(value, true)) owner->setDirty(coreplayer::SObject::kDirty);
}

void RichEdit::writeBoundVariable() {
    coreplayer::CorePlayer* player = owner ? owner->player : nullptr;
    coreplayer::ScriptThread* timeline = fieldTimeline(owner);
    if (!player || !timeline || boundVariable.empty()) return;
    const TimelineContentScope context(player, timeline);
    const std::string text = has(kHtml) ? getHtmlText().value_or(std::string()) : getTextRange(0, textLength);
    player->setVariableText(timeline, boundVariable.c_str(), text.c_str());
}

}  // namespace textclassic
