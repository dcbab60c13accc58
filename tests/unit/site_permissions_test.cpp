#include "shell/site_permissions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

using K = PermissionKind;
using V = PermissionVerdict;

struct DecisionCase {
  const char* what;
  std::vector<K> kinds;
  bool from_service_page;
  PermissionAnswers answers;
  V verdict;
};

TEST(SitePermissions, WhoMayHaveWhat) {
  const PermissionAnswers allowed{
      {K::microphone, true}, {K::camera, true}, {K::clipboard_read, true}};
  const DecisionCase cases[] = {
      {"the service's notifications", {K::notifications}, true, {}, V::allow},
      {"an unanswered microphone", {K::microphone}, true, {}, V::ask},
      {"an unanswered camera", {K::camera}, true, {}, V::ask},
      {"an unanswered clipboard", {K::clipboard_read}, true, {}, V::ask},
      {"an allowed microphone", {K::microphone}, true, allowed, V::allow},
      {"a refused microphone", {K::microphone}, true, {{K::microphone, false}}, V::refuse},
      {"both, one allowed", {K::microphone, K::camera}, true, {{K::microphone, true}}, V::ask},
      {"both, one refused",
       {K::microphone, K::camera},
       true,
       {{K::microphone, true}, {K::camera, false}},
       V::refuse},
      {"both, both allowed", {K::microphone, K::camera}, true, allowed, V::allow},
      {"the clipboard's answer is not the microphone's",
       {K::microphone},
       true,
       {{K::clipboard_read, true}},
       V::ask},
      // Never asked, whoever asks and whatever was answered.
      {"geolocation", {K::geolocation}, true, allowed, V::refuse},
      {"pointer lock", {K::pointer_lock}, true, allowed, V::refuse},
      {"MIDI", {K::midi}, true, allowed, V::refuse},
      {"anything else", {K::other}, true, allowed, V::refuse},
      {"a microphone with the screen", {K::microphone, K::other}, true, allowed, V::refuse},
      {"nothing named", {}, true, allowed, V::refuse},
      // Not the service's own top page: a frame, another site, the sign-in path, own pages.
      {"another's notifications", {K::notifications}, false, {}, V::refuse},
      {"another's microphone", {K::microphone}, false, allowed, V::refuse},
      {"another's unanswered clipboard", {K::clipboard_read}, false, {}, V::refuse},
      {"another's pointer lock", {K::pointer_lock}, false, {}, V::refuse},
  };
  for (const DecisionCase& c : cases)
    EXPECT_EQ(decide_permission({c.kinds, c.from_service_page}, c.answers), c.verdict) << c.what;
}

TEST(SitePermissions, TheQuestionNamesTheProgramAndWhatItWouldUse) {
  EXPECT_EQ(permission_question("ORVANE", {K::microphone}), "ORVANE wants to use your microphone");
  EXPECT_EQ(permission_question("ORVANE", {K::camera}), "ORVANE wants to use your camera");
  EXPECT_EQ(permission_question("ORVANE", {K::camera, K::microphone}),
            "ORVANE wants to use your microphone and camera");
  EXPECT_EQ(permission_question("ORVANE", {K::clipboard_read}),
            "ORVANE wants to read your clipboard");
  EXPECT_EQ(capture_title("ORVANE", true, false), "ORVANE \u2014 using your microphone");
  EXPECT_EQ(capture_title("ORVANE", false, true), "ORVANE \u2014 using your camera");
  EXPECT_EQ(capture_title("ORVANE", true, true), "ORVANE \u2014 using your microphone and camera");
  EXPECT_EQ(capture_title("ORVANE", false, false), "ORVANE");
}

TEST(SitePermissions, AnswersSurviveTheirFileAndWhatCannotBeReadIsLeftOut) {
  const PermissionAnswers answers{
      {K::microphone, true}, {K::camera, false}, {K::clipboard_read, true}};
  EXPECT_EQ(permission_answers_from_text(permission_answers_text(answers)), answers);
  // Kinds that are never asked about are never written, so never read back as allowed.
  EXPECT_EQ(permission_answers_text({{K::geolocation, true}, {K::notifications, true}}), "{}\n");
  EXPECT_EQ(permission_answers_from_text("{}\n"), PermissionAnswers{});

  const std::pair<const char*, std::optional<PermissionAnswers>> files[] = {
      {"", std::nullopt},
      {"{", std::nullopt},
      {"null", std::nullopt},
      {"[\"microphone\"]", std::nullopt},
      {"\"allow\"", std::nullopt},
      {"{\"microphone\": \"allow\", \"camera\": 1}", PermissionAnswers{{K::microphone, true}}},
      {"{\"microphone\": \"yes\", \"camera\": \"refuse\"}", PermissionAnswers{{K::camera, false}}},
      {"{\"geolocation\": \"allow\", \"pointer-lock\": \"allow\", \"notifications\": \"allow\"}",
       PermissionAnswers{}},
      {"{\"Microphone\": \"allow\", \"microphone \": \"allow\"}", PermissionAnswers{}},
      {"{\"clipboard-read\": \"allow\", \"other\": {\"deep\": [1, 2]}}",
       PermissionAnswers{{K::clipboard_read, true}}},
      {"{\"microphone\": \"allow\"} trailing", std::nullopt},
      {"\xff\xfe{", std::nullopt},
  };
  for (const auto& [text, expected] : files)
    EXPECT_EQ(permission_answers_from_text(text), expected) << text;
}

TEST(SitePermissions, OnlyTheServicesOwnOriginIsTheServicePage) {
  const std::pair<const char*, bool> pages[] = {
      {"https://orvane.example/app", true},
      {"https://orvane.example/", true},
      {"https://orvane.example:443/app", true},
      {"https://ORVANE.example/app", true},
      {"https://orvane.example:8443/app", false},
      {"http://orvane.example/app", false},
      {"https://user@orvane.example/app", false},
      {"https://orvane.example.evil.test/app", false},
      {"https://evil.test/orvane.example", false},
      {"orvane://localhost/offline.html", false},
      {"about:blank", false},
      {"", false},
      {"not a url", false},
  };
  for (const auto& [url, expected] : pages)
    EXPECT_EQ(is_service_page(url, "orvane.example"), expected) << url;
  EXPECT_FALSE(is_service_page("https://orvane.example/app", ""));
}

TEST(SitePermissions, AnnouncementsNameOnlyKnownKindsOnce) {
  EXPECT_EQ(permission_kinds_from_words("microphone camera"),
            (std::vector<K>{K::microphone, K::camera}));
  EXPECT_EQ(permission_kinds_from_words("microphone "), (std::vector<K>{K::microphone}));
  EXPECT_EQ(permission_kinds_from_words("clipboard-read clipboard-read"),
            (std::vector<K>{K::clipboard_read}));
  EXPECT_EQ(permission_kinds_from_words("notifications"), (std::vector<K>{K::notifications}));
  EXPECT_EQ(permission_kinds_from_words("geolocation pointer-lock  midi"), (std::vector<K>{}));
  EXPECT_EQ(permission_kinds_from_words(""), (std::vector<K>{}));
}

// Each step: who speaks (the service's main frame or another frame) of which kinds, or a
// request of which kinds, at a time in milliseconds; for a request, whether it counts as the
// service's.
struct Step {
  enum { service, frame, request } what;
  std::vector<K> kinds;
  int at_ms;
  bool service_request = false;
};

TEST(SitePermissions, OnlyAFreshWordOfTheServicesPageMakesARequestItsOwn) {
  const std::pair<const char*, std::vector<Step>> stories[] = {
      {"announced, then asked",
       {{Step::service, {K::microphone}, 0}, {Step::request, {K::microphone}, 10, true}}},
      {"asked without a word", {{Step::request, {K::microphone}, 0, false}}},
      {"one word serves one request",
       {{Step::service, {K::microphone}, 0},
        {Step::request, {K::microphone}, 10, true},
        {Step::request, {K::microphone}, 20, false}}},
      {"a word of another kind",
       {{Step::service, {K::clipboard_read}, 0}, {Step::request, {K::microphone}, 10, false}}},
      {"both kinds must be said",
       {{Step::service, {K::microphone}, 0},
        {Step::request, {K::microphone, K::camera}, 10, false},
        {Step::request, {K::microphone}, 20, true}}},
      {"a stale word",
       {{Step::service, {K::microphone}, 0}, {Step::request, {K::microphone}, 2001, false}}},
      {"a frame asking in between takes the service's word back",
       {{Step::service, {K::microphone}, 0},
        {Step::frame, {K::microphone}, 5},
        {Step::request, {K::microphone}, 6, false},
        {Step::request, {K::microphone}, 7, false}}},
      {"a frame's word of another kind leaves the service's",
       {{Step::service, {K::microphone}, 0},
        {Step::frame, {K::clipboard_read}, 5},
        {Step::request, {K::microphone}, 10, true}}},
      {"a frame's word alone",
       {{Step::frame, {K::microphone}, 0}, {Step::request, {K::microphone}, 10, false}}},
      {"two words, two requests",
       {{Step::service, {K::microphone}, 0},
        {Step::service, {K::microphone}, 1},
        {Step::request, {K::microphone}, 10, true},
        {Step::request, {K::microphone}, 11, true}}},
      {"a request of nothing",
       {{Step::service, {K::microphone}, 0}, {Step::request, {}, 10, false}}},
  };
  const auto start = PermissionAnnouncements::Clock::now();
  for (const auto& [story, steps] : stories) {
    PermissionAnnouncements said;
    for (const Step& step : steps) {
      const auto at = start + std::chrono::milliseconds(step.at_ms);
      if (step.what == Step::request)
        EXPECT_EQ(said.take(step.kinds, at), step.service_request) << story << " at " << step.at_ms;
      else
        said.heard(step.what == Step::service, step.kinds, at);
    }
  }
}

}  // namespace
}  // namespace orvane::shell
