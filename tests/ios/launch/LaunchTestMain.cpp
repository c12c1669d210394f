// The launch tests play the demo application, whose document class is a block of its
// own: it is registered before any core exists.

#include <gtest/gtest.h>

#include "ios/demo/DemoBlocks.h"

int main(int argc, char** argv) {
    demo::registerDemoBlocks();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
