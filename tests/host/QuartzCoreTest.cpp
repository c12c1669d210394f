/*
 * Checks layer geometry, drawable size and transaction state. A layer's frame is not independent:
 * it is worked out from bounds, position and transform, and setting it changes the bounds size and
 * the position. Transactions nest per thread and carry a flag for disabled actions, while layer
 * changes made inside them can be read back at once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/quartzcore/CAEAGLLayer.h"
#include "host/quartzcore/CALayer.h"
#include "host/quartzcore/CATransaction.h"
#include "host/quartzcore/CATransform3D.h"

using namespace host;

TEST(CALayer, TheFrameIsTheTransformedBoundsAboutTheAnchorAtThePosition) {
    struct Case {
        CGRect bounds;
        CGPoint position;
        CATransform3D transform;
        CGRect frame;
    };
    for (auto [bounds, position, transform, frame] :
         {Case{{{0, 0}, {480, 320}}, {240, 160}, CATransform3DIdentity, {{0, 0}, {480, 320}}},
          // A stage of 480 x 320 scaled to fill 960 x 640 points, centred.
          {{{0, 0}, {480, 320}},
           {480, 320},
           CATransform3DScale(CATransform3DIdentity, 2, 2, 1),
           {{0, 0}, {960, 640}}},
          {{{0, 0}, {100, 50}},
           {100, 100},
           CATransform3DScale(CATransform3DIdentity, 0.5, 3, 1),
           {{75, 25}, {50, 150}}},
          // The bounds origin moves the content, not the frame.
          {{{30, 40}, {10, 20}}, {5, 10}, CATransform3DIdentity, {{0, 0}, {10, 20}}}}) {
        // The anchor is left at its default, the middle of the bounds. In the third case 100 x 50
        // scaled by 0.5 and 3 becomes 50 x 150, and centring that on (100, 100) puts the origin at
        // (100 - 25, 100 - 75), which is (75, 25).
        CALayer layer;
        layer.setBounds(bounds);
        layer.setPosition(position);
        layer.setTransform(transform);
        EXPECT_EQ(layer.frame(), frame) << bounds.size.width << " at " << position.x;
    }
}

TEST(CALayer, SettingTheFrameSetsTheBoundsSizeAndThePosition) {
    CALayer layer;
    layer.setBounds({{7, 9}, {1, 1}});
    // The position becomes the middle of the new frame, 10 + 50 and 20 + 20, while the bounds keep
    // their own origin of (7, 9).
    layer.setFrame({{10, 20}, {100, 40}});
    EXPECT_EQ(layer.bounds(), (CGRect{{7, 9}, {100, 40}}));
    EXPECT_EQ(layer.position(), (CGPoint{60, 40}));
    EXPECT_EQ(layer.frame(), (CGRect{{10, 20}, {100, 40}}));
}

TEST(CALayer, ScalingComposesWithTheTransform) {
    // The factors multiply along each axis: 2 * 5 = 10 and 3 * 7 = 21.
    CATransform3D twice = CATransform3DScale(CATransform3DScale(CATransform3DIdentity, 2, 3, 1), 5, 7, 1);
    EXPECT_EQ(twice.m11, 10);
    EXPECT_EQ(twice.m22, 21);
    EXPECT_EQ(twice.m33, 1);
    EXPECT_FALSE(CATransform3DIsIdentity(twice));
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DScale(CATransform3DIdentity, 1, 1, 1)));
}

TEST(CALayer, StartsTransparentAtScaleOneWithoutADisplayRequest) {
    CALayer layer;
    EXPECT_FALSE(layer.isOpaque());
    EXPECT_EQ(layer.contentsScale(), 1);
    EXPECT_FALSE(layer.needsDisplay());
    EXPECT_TRUE(CATransform3DIsIdentity(layer.transform()));
    layer.setNeedsDisplay();
    EXPECT_TRUE(layer.needsDisplay());
}

TEST(CAEAGLLayer, ItsDrawableIsItsBoundsInPixelsWithThePropertiesSetLast) {
    CAEAGLLayer layer;
    EXPECT_EQ(layer.drawableProperties(), (EAGLDrawableProperties{false, EAGLColorFormat::RGBA8}));
    // At scale 2 this is 321.5 by 181 pixels. The expected width of 321 shows that a part of a
    // pixel is dropped, not rounded up.
    layer.setBounds({{0, 0}, {160.75, 90.5}});
    layer.setContentsScale(2);
    EAGLDrawablePixelSize size = layer.drawablePixelSize();
    EXPECT_EQ(size.width, 321);
    EXPECT_EQ(size.height, 181);
    layer.setDrawableProperties({true, EAGLColorFormat::RGB565});
    EXPECT_EQ(layer.drawableProperties(), (EAGLDrawableProperties{true, EAGLColorFormat::RGB565}));
}

TEST(CATransaction, DisablingActionsHoldsForTheTransactionAndThoseInsideIt) {
    EXPECT_EQ(CATransaction::nestingDepth(), 0);
    // With no transaction open there is nothing to hold the flag, so the setting has no effect.
    CATransaction::setDisableActions(true);
    EXPECT_FALSE(CATransaction::disableActions());
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    // The inner transaction sets nothing itself and takes the flag from the one around it.
    CATransaction::begin();
    EXPECT_TRUE(CATransaction::disableActions());
    // Changes the inner transaction only; after its commit the outer one still answers true.
    CATransaction::setDisableActions(false);
    EXPECT_EQ(CATransaction::nestingDepth(), 2);
    // Starts as true so that the false expected below can only have been written by the other
    // thread, which has no open transaction.
    bool otherThreadDisabled = true;
    std::thread([&] { otherThreadDisabled = CATransaction::disableActions(); }).join();
    EXPECT_FALSE(otherThreadDisabled);
    CATransaction::commit();
    EXPECT_TRUE(CATransaction::disableActions());
    CATransaction::commit();
    EXPECT_FALSE(CATransaction::disableActions());
    // One commit more than there were begins; the depth must stay at 0 and not go negative.
    CATransaction::commit();
    CATransaction::flush();
    EXPECT_EQ(CATransaction::nestingDepth(), 0);
}

TEST(CATransaction, LayerChangesInsideATransactionApplyAtOnce) {
    CALayer layer;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer.setBounds({{0, 0}, {480, 320}});
    layer.setPosition({240, 160});
    // Read before the commit, so a layer that held changes back until then would fail here.
    EXPECT_EQ(layer.frame(), (CGRect{{0, 0}, {480, 320}}));
    CATransaction::commit();
    EXPECT_EQ(layer.frame(), (CGRect{{0, 0}, {480, 320}}));
}
