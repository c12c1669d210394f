#pragma once
// The class object of TextRenderer: static switches of anti-aliased text, kept per root
// movie (`ScriptPlayer::antiAliasOverride`, `antiAliasMaxLevel`) and the movie's CSM
// table (`ScriptPlayer::getCSMTable`), whose entry for a font and style a table set here
// replaces. The display mode is always "crt".
//
// Errors: TypeError 2007 for a null `antiAliasType` ("antialiasType") and for a null
// font name, style or colour type of `setAdvancedAntiAliasingTable`; TypeError 2005
// for a table element that is no CSMSettings.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class ScriptPlayer;
}

namespace Quenvar {

class String;

class TextRendererClass : public ClassClosure {
public:
    explicit TextRendererClass(VTable* classVTable);

    // ----- natives
    void setAdvancedAntiAliasingTable(String* fontName, String* fontStyle, String* colorType,
                                      ScriptObject* advancedAntiAliasingTable);
    String* get_antiAliasType();
    void set_antiAliasType(String* value);
    int32_t get_maxLevel();
    void set_maxLevel(int32_t value);
    String* get_displayMode();
    void set_displayMode(String* value);

private:
    coreplayer::ScriptPlayer* rootMovie() const;
    // Every display list's root is marked changed, so that all text is drawn again.
    void redrawAllText();
};

}  // namespace Quenvar
