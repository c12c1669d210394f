#pragma once
// The checks that FileReference and FileReferenceList share before a dialog or a
// transfer: the calling content, the player's networking mode, the transfer settings of
// the configuration, the user's action, and the dialog filters of a FileFilter array.
// Each refusal throws its script error.

#include <string>
#include <vector>

#include "host/uikit/FileDialogs.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
class FileReference;
}

namespace Quenvar {

class ArrayObject;
class Toplevel;

namespace filecheck {

// The content whose code calls, or the root's outside any code.
coreplayer::SecurityContext* callerContext(Toplevel* toplevel);
// SecurityError 2146 naming `apiName` while the player's networking is off.
void requireNetworking(Toplevel* toplevel, const char* apiName);
// IllegalOperationError 2086 when the configuration refuses the caller's uploads (or
// downloads): transfers disabled, or a domain list on that does not name the caller;
// `anyList` refuses whenever the list is on. Application and runtime content is never
// refused.
void requireTransferAllowed(Toplevel* toplevel, bool upload, bool anyList = false);
// Whether the configuration lets `caller` upload (or download); see requireTransferAllowed.
bool transferAllowed(coreplayer::CorePlayer& player, const coreplayer::SecurityContext* caller, bool upload,
                     bool anyList = false);
// Whether an action of `caller` counts as the user's.
bool userActionAllowed(coreplayer::CorePlayer& player, const coreplayer::SecurityContext* caller);
// The URL policy check of the upload that `fileReference` holds (its URL set), for
// `caller`: its answer starts the upload or refuses it. The answer finds the file
// reference again by the upload's number, so one that has gone, or has started another
// transfer since, hears nothing.
void startUploadPolicyCheck(coreplayer::CorePlayer& player, net::FileReference& fileReference,
                            coreplayer::SecurityContext* caller);
// IllegalOperationError 2176 unless the caller's action counts as the user's.
void requireUserAction(Toplevel* toplevel);
// The dialog filters of a FileFilter array: the first entry that is not a FileFilter
// with a description and an extension refuses the array (ArgumentError 2097), a later one
// ends the list; the type list is used by every accepted filter or by none, and is not
// passed on.
std::vector<host::FileDialogFilter> dialogFiltersOf(ArrayObject* array, Toplevel* toplevel);

}  // namespace filecheck
}  // namespace Quenvar
