#pragma once
// The class object of Loader: a plain class object whose prototype is a new empty
// Object, making LoaderObject instances.

#include <string>
#include <vector>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class LoaderClass : public ClassClosure {
public:
    explicit LoaderClass(VTable* classVTable);

    // Registers a ".swf" URL a Loader asks for; whether it was asked for before.
    bool registerSwfUrl(const std::string& url);

private:
    // Every ".swf" URL asked for since start, repeats included.
    std::vector<std::string> m_loadedSwfUrls;
};

}  // namespace Quenvar
