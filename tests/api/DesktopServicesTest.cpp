// The desktop services this platform lacks and the small records beside them: a native
// process that cannot start, a startup record that keeps nothing, an updater that refuses,
// storage-volume records kept as given, no list of volumes, and the styles a
// remote-notification subscription keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/script/PlayerErrorId.h"
#include "tests/api/CorePlayerWorld.h"
#include "vm/builtins/objects/VectorClass.h"

namespace Quenvar {
namespace {

class DesktopServicesTest : public CorePlayerWorldTest {};

TEST_F(DesktopServicesTest, ANativeProcessIsNeverSupportedAndRefusesToStart) {
    const Atom processClass = definition("NativeProcess", "vantor.desktop");
    EXPECT_EQ(get(processClass, "isSupported"), kFalseAtom);
    const Atom process = construct(processClass);
    EXPECT_EQ(get(process, "running"), kFalseAtom);
    for (const char* stream : {"standardInput", "standardOutput", "standardError"})
        EXPECT_EQ(get(process, stream), kNullObjectAtom) << stream;
    EXPECT_EQ(call(process, "closeInput"), kUndefinedAtom);
    EXPECT_EQ(call(process, "exit", {kTrueAtom}), kUndefinedAtom);

    const Atom info = construct(definition("NativeProcessStartupInfo", "vantor.desktop"));
    const Raised refused = raised([&] { call(process, "start", {info}); });
    EXPECT_EQ(refused.classId, Toplevel::kErrorClass);
    EXPECT_EQ(refused.errorId, coreplayer::PlayerErrorId::NativeProcessNotStarted);
}

TEST_F(DesktopServicesTest, AStartupRecordKeepsNothing) {
    const Atom info = construct(definition("NativeProcessStartupInfo", "vantor.desktop"));
    const Atom file = construct(definition("File", "vantor.filesystem"));
    set(info, "executable", file);
    set(info, "workingDirectory", file);
    for (const char* property : {"executable", "workingDirectory", "arguments"})
        EXPECT_EQ(get(info, property), kNullObjectAtom) << property;
}

TEST_F(DesktopServicesTest, TheUpdaterIsUnsupportedAndRefusesToUpdate) {
    const Atom updaterClass = definition("Updater", "vantor.desktop");
    EXPECT_EQ(get(updaterClass, "isSupported"), kFalseAtom);
    const Raised refused = raised([&] {
        call(construct(updaterClass), "update",
             {construct(definition("File", "vantor.filesystem")), text("2.0")});
    });
    EXPECT_EQ(refused.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(refused.errorId, 0);
    EXPECT_EQ(refused.message, "This method is not supported in this profile.");
}

// The record keeps its arguments as they are, in parameter order: the File itself, not a
// copy, and null texts as null.
TEST_F(DesktopServicesTest, AStorageVolumeKeepsWhatItWasMadeWith) {
    const Atom volumeClass = definition("StorageVolume", "vantor.filesystem");
    const Atom root = construct(definition("File", "vantor.filesystem"));
    const Atom volume =
        construct(volumeClass, {root, text("Card"), kTrueAtom, kFalseAtom, text("msdos"), text("E:")});
    EXPECT_EQ(get(volume, "rootDirectory"), root);
    EXPECT_EQ(textOf(get(volume, "name")), "Card");
    EXPECT_EQ(get(volume, "isWritable"), kTrueAtom);
    EXPECT_EQ(get(volume, "isRemovable"), kFalseAtom);
    EXPECT_EQ(textOf(get(volume, "fileSystemType")), "msdos");
    EXPECT_EQ(textOf(get(volume, "drive")), "E:");

    const Atom empty = construct(volumeClass, {kNullObjectAtom, kNullObjectAtom, kFalseAtom, kTrueAtom,
                                               kNullObjectAtom, kNullObjectAtom});
    for (const char* property : {"rootDirectory", "name", "drive", "fileSystemType"})
        EXPECT_TRUE(isNullAtom(get(empty, property))) << property;
    EXPECT_EQ(get(empty, "isWritable"), kFalseAtom);
    EXPECT_EQ(get(empty, "isRemovable"), kTrueAtom);
    EXPECT_EQ(raised([&] { set(volume, "name", text("Other")); }).classId, Toplevel::kReferenceErrorClass)
        << "the getters have no setters";
}

TEST_F(DesktopServicesTest, NoStorageVolumesAreListedHere) {
    const Atom infoClass = definition("StorageVolumeInfo", "vantor.filesystem");
    EXPECT_EQ(get(infoClass, "isSupported"), kFalseAtom);
    EXPECT_EQ(get(infoClass, "storageVolumeInfo"), kNullObjectAtom);
    EXPECT_EQ(call(construct(infoClass), "getStorageVolumes"), kNullObjectAtom);
}

// A subscription keeps only the known style names, in the order given, as a new Vector.
TEST_F(DesktopServicesTest, SubscriptionOptionsKeepOnlyKnownStyles) {
    const Atom options = construct(definition("RemoteNotifierSubscribeOptions", "vantor.notifications"));
    auto stylesOf = [&](Atom value) {
        std::vector<std::string> names;
        ScriptObject* list = atomObject(value);
        for (uint32_t i = 0; i < list->getLengthProperty(); ++i)
            names.push_back(textOf(list->getUintProperty(i)));
        return names;
    };
    EXPECT_TRUE(stylesOf(get(options, "notificationStyles")).empty()) << "a new object asks for none";

    ClassClosure* stringClass = toplevel->builtinClass(Toplevel::kStringClass)->asClassClosure();
    auto* vectors =
        static_cast<ObjectVectorClass*>(VectorClass::of(toplevel)->getTypedVectorClass(stringClass));
    ObjectVectorObject* names = vectors->newVector();
    uint32_t index = 0;
    for (const char* name : {"sound", "blink", "alert", "Badge"}) names->setUintProperty(index++, text(name));
    const Atom asked = keep(names->toAtom());
    set(options, "notificationStyles", asked);
    EXPECT_EQ(stylesOf(get(options, "notificationStyles")), (std::vector<std::string>{"sound", "alert"}));
    EXPECT_NE(get(options, "notificationStyles"), asked) << "a copy";
    set(options, "notificationStyles", kNullObjectAtom);
    EXPECT_TRUE(stylesOf(get(options, "notificationStyles")).empty());
}

}  // namespace
}  // namespace Quenvar
