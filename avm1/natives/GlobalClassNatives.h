#pragma once
// The natives the global object's build binds itself: the NetConnection and
// SharedObject constructors and the System.privateBytes accessor. Every other method
// of those classes is reached through the native dispatch table.

#include "avm1/core/AuxiliaryData.h"

namespace avm1 {

// A plain receiver becomes a connection: kind 15, isConnected false (hidden, fixed and
// read-only), contentType
// "application/x-ztq".
void netConnectionConstructor(NativeCallInfo& call);
// Gives the object the NetConnection kind and its "contentType".
void makeNetConnectionObject(ScriptObject* object);
void sharedObjectConstructor(NativeCallInfo& call);
// Method 0 answers the process's private memory in bytes; method 1 does nothing.
void privateBytesAccessor(NativeCallInfo& call);

}  // namespace avm1
