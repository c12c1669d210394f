// The legacy FileReferenceList through its native (2205): a browse through the dialog
// stand-in fills "fileList" with new objects of the legacy FileReference constructor,
// each holding one chosen file, and tells the list onSelect; an unanswered dialog tells
// onCancel; refused calls answer false and change nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "host/uikit/FileDialogs.h"
#include "tests/api/LegacyNativeCalls.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/ScratchDirectory.h"

namespace Quenvar {
namespace legacyfilelisttest {

using coreplayer::SecurityContext;
using LegacyAtom = avm1::ScriptAtom;
using Heard = std::vector<std::string>;

enum : uint32_t { kListBrowse = 0, kFileConstruct = 200, kFileGetName = 300, kFileGetSize = 303 };

Heard& heard() {
    static Heard calls;
    return calls;
}

// "onSelect" or "onCancel", with "(list)" when the list itself came first.
avm1::ScriptObject* s_list = nullptr;
void recordingHandler(avm1::NativeCallInfo& call) {
    const bool ofList = call.argc >= 1 && avm1::objectOf(call.args[0]) == s_list;
    heard().push_back(std::string(call.nativeData == 0 ? "onSelect" : "onCancel") +
                      (ofList ? "(list)" : "()"));
}

class LegacyFileReferenceListTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        LoopbackStageWorld::SetUp();
        heard().clear();
        // The legacy constructor `vantor.net.FileReference`, which the list's browse uses.
        avm1::ScriptObject* vantor = keptLegacyObject(*player, m_kept, {}, nullptr);
        avm1::ScriptObject* net = player->createObject(0);
        avm1::ScriptObject* constructor = player->createObject(0);
        constructor->setNativeHandler(avm1::fileReferenceNativeHandler);
        constructor->setNativeData(kFileConstruct);
        net->setMember(player->nameOf("FileReference"), constructor->atom(), 0);
        vantor->setMember(player->nameOf("net"), net->atom(), 0);
        player->getGlobalObject()->setMember(player->nameOf("vantor"), vantor->atom(), 0);
        s_list = list = keptLegacyObject(*player, m_kept, {"onSelect", "onCancel"}, recordingHandler);
    }
    void TearDown() override {
        s_list = nullptr;
        LoopbackStageWorld::TearDown();
    }

    LegacyAtom browse(avm1::ScriptObject* object, std::vector<LegacyAtom> arguments = {}) {
        return callLegacyNative(*player, avm1::fileReferenceListNativeHandler, object, kListBrowse,
                                std::move(arguments), SecurityContext::kApplication);
    }
    void answer(std::vector<std::string> paths) {
        host::FileDialogAnswer choice;
        choice.paths = std::move(paths);
        player->fileDialogs().scriptAnswer(choice);
    }
    Heard run() {
        runUntil([&] {
            player->doNetworkStep();
            return !heard().empty();
        });
        return std::exchange(heard(), {});
    }
    // The file list's entries as "name/size" through the FileReference getters.
    std::vector<std::string> files() {
        avm1::ScriptMember* member = list->findOwnMemberByName("fileList");
        avm1::ScriptObject* array = member ? avm1::objectOf(member->value.get()) : nullptr;
        if (!array) return {"no fileList"};
        std::vector<std::string> out;
        for (int32_t i = 0; i < array->getLength(); ++i) {
            LegacyAtom entry;
            array->getElementAt(i, entry);
            avm1::ScriptObject* file = avm1::objectOf(entry);
            if (!file) {
                out.push_back("not an object");
                continue;
            }
            auto property = [&](uint32_t index) {
                return avm1::textOfAtom(
                    player.get(), callLegacyNative(*player, avm1::fileReferenceNativeHandler, file, index, {},
                                                   SecurityContext::kApplication));
            };
            out.push_back(property(kFileGetName) + "/" + property(kFileGetSize));
        }
        return out;
    }

    ScratchDirectory scratch{"legacy-filereferencelist"};
    avm1::ScriptObject* list = nullptr;
    int m_kept = 0;
};

TEST_F(LegacyFileReferenceListTest, ABrowseFillsTheFileListWithFileReferences) {
    answer({scratch.write("one.txt", "1"), scratch.write("two.txt", "22")});
    EXPECT_TRUE(browse(list).booleanValue());
    EXPECT_EQ(files(), std::vector<std::string>{}) << "a new empty list at once";
    EXPECT_EQ(run(), Heard({"onSelect(list)"}));
    EXPECT_EQ(files(), (std::vector<std::string>{"one.txt/1", "two.txt/2"}));

    // The next browse replaces the list; unanswered, it is cancelled.
    EXPECT_TRUE(browse(list).booleanValue());
    EXPECT_EQ(run(), Heard({"onCancel(list)"}));
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(LegacyFileReferenceListTest, RefusedBrowsesAnswerFalse) {
    // A dialog already open: the list is still replaced, but no second dialog opens.
    answer({scratch.write("kept.txt", "k")});
    EXPECT_TRUE(browse(list).booleanValue());
    avm1::ScriptObject* second = keptLegacyObject(*player, m_kept, {}, nullptr);
    EXPECT_FALSE(browse(second).booleanValue());
    EXPECT_EQ(run(), Heard({"onSelect(list)"}));

    // A filter array that breaks a rule; an object of another native class.
    avm1::ScriptObject* badFilters = player->createArray(0);
    badFilters->appendElement(LegacyAtom::fromInt(player->collector(), 3), 0);
    EXPECT_FALSE(browse(list, {badFilters->atom()}).booleanValue());
    EXPECT_EQ(files(), (std::vector<std::string>{"kept.txt/1"})) << "a refused browse keeps the list";
    avm1::ScriptObject* fileReference = keptLegacyObject(*player, m_kept, {}, nullptr);
    callLegacyNative(*player, avm1::fileReferenceNativeHandler, fileReference, kFileConstruct, {},
                     SecurityContext::kApplication);
    EXPECT_FALSE(browse(fileReference).booleanValue());
    for (int frame = 0; frame < 5; ++frame) {
        runFor(0.005);
        player->doNetworkStep();
    }
    EXPECT_TRUE(heard().empty());
}

}  // namespace legacyfilelisttest
}  // namespace Quenvar
