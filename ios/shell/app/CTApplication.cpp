/*
 * The cast is checked at run time, so callers must test for null.
 */
#include "ios/shell/app/CTApplication.h"

namespace ios {

CTApplication* CTApplication::sharedCTApplication() {
    return dynamic_cast<CTApplication*>(&host::UIApplication::sharedApplication());
}

}  // namespace ios
