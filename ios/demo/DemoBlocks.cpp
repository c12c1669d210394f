/*
 * Passes the demo's registration on to the records of its blocks.
 */
#include "ios/demo/DemoBlocks.h"

#include "DemoBlocksRecords.h"

namespace demo {

void registerDemoBlocks() {
    abcblocks::DemoBlocks::registerRecords();
}

}  // namespace demo
