#include "host/uikit/UIApplication.h"

namespace host {

UIApplication& UIApplication::sharedApplication() {
    static UIApplication application;
    return application;
}

}  // namespace host
