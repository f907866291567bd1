// The colour step called from inside a pool worker, as a batch item does.
#include <gtest/gtest.h>

#include <atomic>

#include <tbb/parallel_for.h>

#include "fixtures.hpp"
#include "kiv/color.hpp"

namespace kiv {
namespace {

thread_local bool in_item = false;

TEST(ColorAdjustOnThePool, AWorkerNeverTakesUpASecondImageWhileWaitingForItsRows) {
  // Without isolation a worker that waits for its own rows may steal another outer item and
  // start it on the same thread, so that two images are in flight on one worker.
  std::atomic<int> nested_items{0};
  ColorAdjust adjust;
  adjust.contrast = 40;
  adjust.sharpen = 30;
  tbb::parallel_for(0, 48, [&](int) {
    if (in_item) ++nested_items;
    in_item = true;
    Image out = apply_color_adjust(test::gradient(64, 256, PixelLayout::rgba8), adjust).value();
    EXPECT_EQ(out.height, 256u);
    in_item = false;
  });
  EXPECT_EQ(nested_items.load(), 0);
}

}  // namespace
}  // namespace kiv
