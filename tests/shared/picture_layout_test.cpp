// The picture's place in an output of any size: the largest centred 4:3
// rectangle, the bars around it, and the whole-number prescale towards it.
#include "hosts/shared/picture_layout.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
  int width, height;
  PictureRect picture;
};

TEST(PictureLayout, TheLargestCentred4By3PictureAndBarsThatFillTheRest) {
  const LayoutCase cases[] = {
      {960, 720, {0, 0, 960, 720}},    // the default window: no bars
      {1000, 700, {33, 0, 933, 700}},  // wide: bars left and right; 933.3 rounds down
      {1001, 700, {34, 0, 933, 700}},  // an odd width splits the bars 34 / 34
      {640, 700, {0, 110, 640, 480}},  // tall: bars above and below
      {641, 700, {0, 109, 641, 481}},  // 480.75 rounds up; the odd 219 rows split 109 / 110
      {1920, 1080, {240, 0, 1440, 1080}},
      {320, 240, {0, 0, 320, 240}},  // the smallest window
      {3, 1, {1, 0, 1, 1}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const PictureRect p = FitPicture(c.width, c.height);
    EXPECT_EQ(p.x, c.picture.x);
    EXPECT_EQ(p.y, c.picture.y);
    EXPECT_EQ(p.w, c.picture.w);
    EXPECT_EQ(p.h, c.picture.h);
    PictureRect bars[2];
    BarRects(c.width, c.height, p, bars);
    EXPECT_EQ(bars[0].w * bars[0].h + bars[1].w * bars[1].h + p.w * p.h, c.width * c.height)
        << "bars and picture tile the output";
    EXPECT_GE(bars[0].w, 0);
    EXPECT_GE(bars[1].w, 0);
    EXPECT_GE(bars[0].h, 0);
    EXPECT_GE(bars[1].h, 0);
  }
}

TEST(PictureLayout, PrescaleReachesThePictureWithinTheLargestTexture) {
  struct Case {
    int picture, screen, maxTexture, factor;
  } cases[] = {
      {960, 320, 0, 3},  {933, 320, 0, 3},     {961, 320, 0, 4}, {700, 200, 0, 4},
      {2880, 320, 0, 9}, {2880, 320, 2048, 6}, {100, 320, 0, 1}, {5000, 320, 200, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrescaleFactor(c.picture, c.screen, c.maxTexture), c.factor)
        << c.picture << " over " << c.screen << " within " << c.maxTexture;
  }
}

}  // namespace
