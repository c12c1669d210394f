// NativeDragManager over a player whose drag manager the test drives as a platform with
// drag and drop would: a drag over the player with its allowed actions, the drop action
// chosen within them, the target that accepts, the dragged clipboard that dies with the
// drag, and the refusals of null arguments. The base manager of this platform starts no
// drag, so without the test's hand the state stays reset.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "player/script/DragManager.h"
#include "tests/api/ClipboardWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::DragManager;

// A drag manager a test moves through a drag as the platform would.
class PlatformDragManager final : public DragManager {
public:
    using DragManager::DragManager;
    void dragOver(uint32_t allowedActions) {
        m_dragOverActive = 1;
        m_allowedActions = allowedActions;
    }
    void holdSource(ScriptObject* initiator, ClipboardObject* clipboard) {
        m_initiator = initiator;
        m_clipboard = clipboard;
    }
    void endDrag() {
        resetTargetState();
        resetSourceState();
    }
};

class DragFactory final : public coreplayer::ComponentFactory {
public:
    ClipboardImpl* createClipboard(ClipboardObject* owner, bool isPrivate) override {
        return new MemoryClipboard(owner, isPrivate);
    }
    DragManager* createDragManager(coreplayer::CorePlayer* player) override {
        return new PlatformDragManager(player);
    }
};

class NativeDragManagerTest : public ClipboardWorld<DragFactory> {
protected:
    Atom dragManager() { return definition("NativeDragManager", "vantor.desktop"); }
    PlatformDragManager& platform() { return *static_cast<PlatformDragManager*>(player->getDragManager()); }
    Atom newSprite() { return construct(definition("Sprite", "vantor.display")); }
    std::string dropAction() { return textOf(get(dragManager(), "dropAction")); }
    void setDropAction(const char* action) { set(dragManager(), "dropAction", text(action)); }
    void doDrag(Atom initiator, Atom clipboard) { call(dragManager(), "doDrag", {initiator, clipboard}); }
};

TEST_F(NativeDragManagerTest, WithoutADragNothingIsDraggedAndNoActionIsChosen) {
    EXPECT_EQ(get(dragManager(), "isSupported"), kTrueAtom);
    EXPECT_EQ(get(dragManager(), "isDragging"), kFalseAtom);
    EXPECT_EQ(get(dragManager(), "dragInitiator"), kNullObjectAtom);
    EXPECT_EQ(dropAction(), "none");
    setDropAction("copy");
    EXPECT_EQ(dropAction(), "none") << "copy is not allowed outside a drag";
}

TEST_F(NativeDragManagerTest, ScriptsCannotMakeOne) {
    const Raised error = raised([&] { construct(dragManager()); });
    EXPECT_EQ(error.errorId, ErrorId::CannotInstantiate) << error.message;
}

// Until a script chooses, the drop action is the lowest allowed one; a choice is kept
// only within the allowed actions, and names compare exactly.
TEST_F(NativeDragManagerTest, TheDropActionIsChosenWithinTheAllowedActions) {
    struct Case {
        uint32_t allowed;
        const char* chosen;  // null: no choice
        const char* read;
    };
    const Case cases[] = {
        {DragManager::kCopy | DragManager::kMove | DragManager::kLink, nullptr, "copy"},
        {DragManager::kMove | DragManager::kLink, nullptr, "move"},
        {DragManager::kLink, nullptr, "link"},
        {0, nullptr, "none"},
        {DragManager::kCopy | DragManager::kLink, "link", "link"},
        {DragManager::kCopy | DragManager::kLink, "move", "none"},
        {DragManager::kCopy | DragManager::kLink, "Copy", "none"},
        {DragManager::kCopy | DragManager::kLink, "none", "none"},
        {DragManager::kMove, "move", "move"},
    };
    for (const Case& row : cases) {
        platform().endDrag();
        platform().dragOver(row.allowed);
        if (row.chosen) setDropAction(row.chosen);
        EXPECT_EQ(dropAction(), row.read) << row.allowed << " " << (row.chosen ? row.chosen : "-");
    }
}

TEST_F(NativeDragManagerTest, OnlyADragOverThePlayerTakesATargetAndANewTargetForgetsTheAction) {
    const Atom first = newSprite();
    const Atom second = newSprite();
    call(dragManager(), "acceptDragDrop", {first});
    EXPECT_EQ(platform().dropTarget(), nullptr) << "no drag is over the player";

    platform().dragOver(DragManager::kCopy | DragManager::kMove);
    call(dragManager(), "acceptDragDrop", {first});
    EXPECT_EQ(platform().dropTarget(), atomObject(first));
    setDropAction("move");
    call(dragManager(), "acceptDragDrop", {first});
    EXPECT_EQ(dropAction(), "move") << "the target is the same: the choice stays";
    EXPECT_EQ(dropAction(), "move");
    call(dragManager(), "acceptDragDrop", {second});
    EXPECT_EQ(platform().dropTarget(), atomObject(second));
    EXPECT_EQ(dropAction(), "copy") << "a new target starts without a choice";

    platform().endDrag();
    EXPECT_EQ(platform().dropTarget(), nullptr);
    EXPECT_EQ(dropAction(), "none");
}

TEST_F(NativeDragManagerTest, NullTargetsAndClipboardsAreRefused) {
    struct Case {
        const char* member;
        std::vector<Atom> arguments;
    };
    const Atom sprite = newSprite();
    for (const Case& row :
         {Case{"acceptDragDrop", {kNullObjectAtom}}, Case{"doDrag", {sprite, kNullObjectAtom}}}) {
        platform().dragOver(DragManager::kCopy);
        const Raised error = raised([&] { call(dragManager(), row.member, row.arguments); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << row.member;
        EXPECT_EQ(error.errorId, ErrorId::NullPointer) << row.member;
    }
}

// This platform has no native drag: a drag asked for with a clipboard starts nothing.
TEST_F(NativeDragManagerTest, ADragAskedForStartsNothingOnThisPlatform) {
    const Atom clipboard = newClipboard();
    doDrag(newSprite(), clipboard);
    EXPECT_EQ(get(dragManager(), "isDragging"), kFalseAtom);
    EXPECT_EQ(get(dragManager(), "dragInitiator"), kNullObjectAtom);
    EXPECT_TRUE(objectOf(clipboard)->get_alive());
}

// The clipboard of a drag dies with it: a script that kept it can no longer use it.
TEST_F(NativeDragManagerTest, TheDraggedClipboardDiesWithTheDrag) {
    const Atom initiator = newSprite();
    const Atom clipboard = newClipboard();
    platform().holdSource(atomObject(initiator), objectOf(clipboard));
    EXPECT_EQ(get(dragManager(), "isDragging"), kTrueAtom);
    EXPECT_EQ(get(dragManager(), "dragInitiator"), initiator) << "code of the initiator's own content";
    EXPECT_TRUE(objectOf(clipboard)->get_alive());

    platform().endDrag();
    EXPECT_EQ(get(dragManager(), "isDragging"), kFalseAtom);
    EXPECT_EQ(get(dragManager(), "dragInitiator"), kNullObjectAtom);
    EXPECT_FALSE(objectOf(clipboard)->get_alive());
}

// While the player closes its scripts may still run: the statics then find no manager
// and answer as with no drag.
TEST_F(NativeDragManagerTest, AClosingPlayersStaticsAnswerAsWithoutADrag) {
    ASSERT_NE(player->getDragManager(), nullptr);
    EXPECT_EQ(player->getDragManager(), player->getDragManager()) << "made once and kept";
    platform().dragOver(DragManager::kCopy | DragManager::kMove);
    platform().holdSource(atomObject(newSprite()), objectOf(newClipboard()));
    EXPECT_EQ(get(dragManager(), "isDragging"), kTrueAtom);
    player->closing = true;
    EXPECT_EQ(player->getDragManager(), nullptr);
    EXPECT_EQ(get(dragManager(), "isDragging"), kFalseAtom);
    EXPECT_EQ(get(dragManager(), "isSupported"), kFalseAtom);
    EXPECT_EQ(dropAction(), "none");
    setDropAction("move");
    call(dragManager(), "acceptDragDrop", {newSprite()});
    player->closing = false;
    EXPECT_EQ(dropAction(), "copy") << "the choice of move did not reach the manager";
    EXPECT_EQ(platform().dropTarget(), nullptr);
}

}  // namespace
}  // namespace Quenvar
