#pragma once
// The class object of Loader: a plain class object whose prototype is a new empty
// Object, making LoaderObject instances.

#include <string>
#include <vector>

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class LoaderClass : public ClassClosure {
public:
    explicit LoaderClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Registers a ".swf" URL a Loader asks for; whether it was asked for before.
    bool registerSwfUrl(const std::string& url);

    // The class's constants (the error ids of the promise loads), where the block's
    // native-class row places them.
    abcblock::Api::vantor_display_Loader::statics::Slots m_slots{};
    // gcTrace names m_slots.

private:
    // Every ".swf" URL asked for since start, repeats included.
    std::vector<std::string> m_loadedSwfUrls;
};

}  // namespace Quenvar
