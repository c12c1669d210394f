// The compiled bodies of TextSnapshot and StaticText, constructors that run their bases,
// and DisplayObjectContainer's textSnapshot, a snapshot over the container's static text
// found again by instance names from the top of its tree.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.text.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/display/ContainerObject.h"
#include "api/text/StaticTextObject.h"
#include "api/text/TextSnapshotClass.h"
#include "api/text/TextSnapshotObject.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "text/classic/TextSnapshotCore.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_text_TextSnapshot_iinit(TextSnapshotObject* self, MethodEnv* env) {
    vantor_text_TextSnapshot::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_text_StaticText_iinit(StaticTextObject* self, MethodEnv* env) {
    vantor_text_StaticText::constructBase(self, env);
    return kUndefinedAtom;
}

ScriptObject* vantor_display_DisplayObjectContainer_instance_get_textSnapshot(ContainerObject* self,
                                                                              MethodEnv* env) {
    coreplayer::SObject* clip = self->sobject();
    coreplayer::CorePlayer* player = self->player();
    if (!clip || !player) return nullptr;
    coreplayer::SObject* root = clip;
    while (root->parent) root = root->parent;
    coreplayer::TextSnapshotCore* snapshot = coreplayer::TextSnapshotCore::create(
        player, clip, coreplayer::TextSnapshotCore::PathMode::kByName, root);
    return snapshot ? TextSnapshotClass::create(self->toplevel(), snapshot) : nullptr;
}

}  // namespace abcblock::Api::code
