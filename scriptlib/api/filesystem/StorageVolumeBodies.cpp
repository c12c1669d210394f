// The compiled halves of StorageVolume and StorageVolumeInfo: a volume's constructor
// keeps its six arguments as they are (the File is shared with the caller, null strings
// stay null) and each getter answers one of them; this platform lists no volumes.

#include "ApiCallsPackage.vantor.filesystem.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Volume = vantor_filesystem_StorageVolume;

// Moves a volume's description from the constructor call into private slots and back out through
// one getter per slot, with no check, conversion or copy on the way. The constructor is the only
// code here that writes the slots, so a getter's answer stays what the caller passed in. The
// StorageVolumeInfo half holds no state: its answers are constants, false for support and null for
// both the shared object and the volume list.
Atom vantor_filesystem_StorageVolume_iinit(ScriptObject* self, ScriptObject* p_rootDir,
                                           ::Quenvar::String* p_name, bool p_isWritable, bool p_isRemovable,
                                           ::Quenvar::String* p_fileSystemType, ::Quenvar::String* p_drive,
                                           MethodEnv* env) {
    namespace I = Volume::instance;
    // Defaults go in before the arguments are stored; run later, this step would overwrite the
    // values the caller gave.
    I::storeSlotDefaults(self, env);
    Volume::constructBase(self, env);
    // Only the reference is stored, so a change made to that object elsewhere shows through this
    // volume too. Null is accepted and comes back as null.
    I::set_private_rootDir_(self, p_rootDir);
    I::set_private_name_(self, p_name);
    I::set_private_isWritable_(self, p_isWritable);
    I::set_private_isRemovable_(self, p_isRemovable);
    I::set_private_fileSystemType_(self, p_fileSystemType);
    I::set_private_drive_(self, p_drive);
    return kUndefinedAtom;
}

// Hands out the stored object itself, so two reads give the same object, and a caller must be
// ready for null.
ScriptObject* vantor_filesystem_StorageVolume_instance_get_rootDirectory(ScriptObject* self, MethodEnv*) {
    return Volume::instance::get_private_rootDir_(self);
}

::Quenvar::String* vantor_filesystem_StorageVolume_instance_get_name(ScriptObject* self, MethodEnv*) {
    return Volume::instance::get_private_name_(self);
}

::Quenvar::String* vantor_filesystem_StorageVolume_instance_get_drive(ScriptObject* self, MethodEnv*) {
    return Volume::instance::get_private_drive_(self);
}

bool vantor_filesystem_StorageVolume_instance_get_isWritable(ScriptObject* self, MethodEnv*) {
    return Volume::instance::get_private_isWritable_(self);
}

bool vantor_filesystem_StorageVolume_instance_get_isRemovable(ScriptObject* self, MethodEnv*) {
    return Volume::instance::get_private_isRemovable_(self);
}

::Quenvar::String* vantor_filesystem_StorageVolume_instance_get_fileSystemType(ScriptObject* self,
                                                                               MethodEnv*) {
    return Volume::instance::get_private_fileSystemType_(self);
}

// This platform lists no volumes and reports no volume changes.
bool vantor_filesystem_StorageVolumeInfo_statics_get_isSupported(ClassClosure*, MethodEnv*) {
    return false;
}

EventDispatcherObject* vantor_filesystem_StorageVolumeInfo_statics_get_storageVolumeInfo(ClassClosure*,
                                                                                         MethodEnv*) {
    // A caller has to test isSupported or check for null before using the result, since there is
    // no object to listen on.
    return nullptr;
}

ScriptObject* vantor_filesystem_StorageVolumeInfo_instance_getStorageVolumes(EventDispatcherObject*,
                                                                             MethodEnv*) {
    // The answer is null and not an empty list, so code that loops over the volumes must check it
    // first.
    return nullptr;
}

}  // namespace abcblock::Api::code
