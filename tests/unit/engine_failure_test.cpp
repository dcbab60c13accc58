#include "shell/engine_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::shell {
namespace {

// What the user reads when the web view cannot start: each trouble says what can be done about
// it, and every one but the missing runtime names the system's code, for whoever helps.
TEST(EngineFailure, EachTroubleSaysWhatToDo) {
  struct Case {
    EngineTrouble trouble;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {EngineTrouble::runtime_missing,
       {"ORVANE needs the Microsoft Edge WebView2 Runtime", std::string(RUNTIME_DOWNLOAD),
        "start ORVANE again"}},
      {EngineTrouble::loader_damaged,
       {"ORVANE cannot start its web view", "missing or damaged", "Install ORVANE again"}},
      {EngineTrouble::profile_denied,
       {"ORVANE cannot start its web view", "access", "browsing profile", "0x80070005"}},
      {EngineTrouble::profile_in_use,
       {"ORVANE cannot start its web view", "in use by another session", "0x80070005"}},
      {EngineTrouble::failed, {"ORVANE cannot start its web view (0x80070005)", "reinstall"}},
  };
  for (const auto& c : cases) {
    const std::string text = engine_failure_message("ORVANE", c.trouble, "0x80070005");
    for (const std::string& word : c.words) EXPECT_NE(text.find(word), std::string::npos) << text;
  }
  EXPECT_EQ(engine_failure_message("ORVANE", EngineTrouble::runtime_missing, "0x80070002")
                .find("0x80070002"),
            std::string::npos);
}

}  // namespace
}  // namespace orvane::shell
