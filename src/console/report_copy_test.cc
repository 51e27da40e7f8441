// The copy of a report on standard error: the report without the key prompt that the screen showed.
#include <gtest/gtest.h>

#include "console/fatal_report.h"
#include "console/line_input.h"
#include "support/test_session.h"

namespace {

TEST(ReportCopy, CarriesTheReportWithoutTheKeyPrompt) {
  struct Case {
    const char* what;
    std::function<void(Session&)> body;
    std::string copy;
  };
  const Case cases[] = {
      {"fatal", [](Session&) { raise_fatal_error(ERROR_DISK_FULL); }, "Disque saturé dans module VELDRUN  à l'adresse 1A2F:"},
      {"break", [](Session&) { throw BreakRequest{}; }, "*Rupture*\n"},
  };
  for (const Case& c : cases) {
    TestSession t;  // interactive: the key prompt is shown and answered
    t.keys.key('k');
    t.run(c.body);
    EXPECT_TRUE(t.keys.events.empty()) << c.what << ": the key prompt was not shown";
    std::string copy = t.standard_error();
    EXPECT_EQ(copy.find("Appuyez"), std::string::npos) << c.what << ": " << copy;
    EXPECT_EQ(copy.substr(0, c.copy.size()), c.copy) << c.what;
    EXPECT_EQ(copy.back(), '\n');
    EXPECT_EQ(copy.find("\n\n"), std::string::npos) << c.what << ": " << copy;
  }
}

}  // namespace
