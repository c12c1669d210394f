#pragma once
// The hooks of the classic text field of a display node: lines laid out through the
// field's text device, and the user's edits and scrolls sent as "change" and "scroll"
// events of the field's TextField object. They keep no state, so every field shares them.

namespace textclassic {
class RichEditHooks;
}

namespace Quenvar {

textclassic::RichEditHooks& textFieldHooks();

}  // namespace Quenvar
