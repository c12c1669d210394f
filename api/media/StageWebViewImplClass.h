#pragma once
// The class object of StageWebViewImpl. Scripts cannot construct one (ArgumentError
// 2012); a StageWebView makes its own through `createImpl`, which runs the script
// constructor.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StageWebViewImplObject;

class StageWebViewImplClass : public ClassClosure {
public:
    explicit StageWebViewImplClass(VTable* classVTable);
    StageWebViewImplObject* createImpl();
};

}  // namespace Quenvar
