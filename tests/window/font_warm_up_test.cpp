// The fonts' head start: it never holds the program up, wherever it is let
// go, and the families it looks up are those fontconfig draws with.

#include <QString>

#include <gtest/gtest.h>

#include "window/fonts.h"

namespace {

// A hang fails it at the test's timeout.
TEST(FontWarmUp, EndsWhereverItIsLetGo) {
  { FontWarmUp warmUp({"Times New Roman"}); }  // before the application is ready
  {
    FontWarmUp warmUp({"Times New Roman"});
    warmUp.ApplicationReady();  // and at once released
  }
  FontWarmUp warmUp({"Times New Roman"});
  warmUp.ApplicationReady();
  warmUp.ApplicationReady();  // a second call starts nothing more
  warmUp.Wait();
  warmUp.Wait();
}

TEST(FontWarmUp, AFamilyIsDrawnInItselfOrInItsMetricStandIn) {
  struct Case {
    const char* family;
    const char* drawn;
  };
  for (const Case& c : {Case{"Times New Roman", "Liberation Serif"}, Case{"Liberation Serif", "Liberation Serif"}}) {
    EXPECT_EQ(DrawnFamily(c.family), QString::fromLatin1(c.drawn)) << c.family;
    EXPECT_EQ(DrawnFamily(c.family), QString::fromLatin1(c.drawn)) << c.family << ", looked up again";
  }
}

}  // namespace
