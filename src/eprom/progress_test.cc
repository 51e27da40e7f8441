/*
 * Checks that the percentage climbs one whole step at a time to 100 and goes on past a full build,
 * and that show_progress writes its text right after row 7's announcement, counts one byte and
 * leaves the cursor at row 8, column 1.
 */
#include "eprom/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/test_session.h"

namespace {

TEST(ProgressPercent, EachValueFirstShowsAtItsCount) {
  // q first shows at byte_counter = q x 10,485.76 rounded up, and never goes back.
  int64_t shown = 0;
  for (int32_t counter = 1; counter <= PROGRESS_TOTAL; ++counter) {
    int64_t q = progress_percent(counter);
    // The value never falls, and each change is a single step, so no percentage is skipped.
    ASSERT_GE(q, shown) << counter;
    if (q != shown) {
      ASSERT_EQ(q, shown + 1) << counter;
      // A value q first appears where counter x 100 reaches q x PROGRESS_TOTAL; for q = 1 that is
      // 10,486, the ceiling of 10,485.76.
      ASSERT_EQ(counter, static_cast<int32_t>(std::ceil(static_cast<double>(q) * 10485.76))) << "q " << q;
    }
    shown = q;
  }
  EXPECT_EQ(shown, 100);
  // Nothing caps the result: one percent's worth past a full build gives 101.
  EXPECT_EQ(progress_percent(PROGRESS_TOTAL + 10486), 101);
}

TEST(ShowProgress, TextsOnRowSevenBehindTheAnnouncement) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "( 0 %)"},          {10485, "( 0 %)"},     {10486, "( 1 %)"},     {104857, "( 9 %)"},
      {104858, "( 10 %)"},    {513802, "( 48 %)"},   {513803, "( 49 %)"},   {524287, "( 49 %)"},
      {524288, "( 50 %)"},    {524289, "( 50 %)"},   {534773, "( 50 %)"},   {534774, "( 51 %)"},
      {1038090, "( 98 %)"},   {1038091, "( 99 %)"},  {1048575, "( 99 %)"},  {1048576, "( 100 %)"},
      {1048577, "( 100 %)"},
  };
  for (auto [counter, text] : cases) {
    TestSession session;
    move_cursor(session->console, 7, 1);
    print_text(session->console, "conversion ", false);
    BuildState state;
    state.byte_counter = counter;
    show_progress(session->console, state);
    EXPECT_EQ(session.trimmed_row(7), std::string("conversion ") + text) << counter;
    EXPECT_EQ(state.byte_counter, counter + 1);
    EXPECT_EQ(session->console.cursor_row, 8);
    EXPECT_EQ(session->console.cursor_column, 1);
  }
}

TEST(ShowProgress, AGrowingTextLeavesNothingBehind) {
  TestSession session;
  BuildState state;
  for (int32_t counter : {1, 104858, 1048576}) {
    state.byte_counter = counter;
    show_progress(session->console, state);
  }
  // The widest text, from column 12 behind 11 blanks, covers the shorter ones written before it.
  EXPECT_EQ(session.row(7), std::string(11, ' ') + "( 100 %)" + std::string(80 - 19, ' '));
}

}  // namespace
