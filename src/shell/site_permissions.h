#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

// What a page may ask the engine for. Only the service's own page may have any of it, and of
// that only what the service's work needs: its reminders, dictation, video calls and the Paste
// button.
enum class PermissionKind {
  notifications,
  microphone,
  camera,
  clipboard_read,
  geolocation,
  pointer_lock,
  midi,
  other,
};

// Who asks: the service's own top page (its main frame, at the service's origin), or anyone
// else, which is every other site, every frame, the sign-in path and the program's own pages.
struct PermissionAsk {
  std::vector<PermissionKind> kinds;
  bool from_service_page = false;
};

enum class PermissionVerdict { allow, refuse, ask };

// The user's remembered answers, one a kind; a kind not in it has not been answered.
using PermissionAnswers = std::map<PermissionKind, bool>;

// Whether the engine's request is granted, refused, or put to the user. A request of several
// kinds is granted only when all may be, refused when one may not.
PermissionVerdict decide_permission(const PermissionAsk& ask, const PermissionAnswers& answers);

// Whether the user is asked about this kind at all, and its words in the question.
bool asks_user(PermissionKind kind);
// "ORVANE wants to use your microphone", "... your microphone and camera", "ORVANE wants to read
// your clipboard", for the kinds given (those of a request not yet answered).
std::string permission_question(std::string_view product, const std::vector<PermissionKind>& kinds);

// The window's title while its page uses the microphone or the camera: "ORVANE — using your
// microphone", and the title alone when it uses neither.
std::string capture_title(std::string_view title, bool microphone, bool camera);

// The answers as they are kept in the program's state file, and back. What cannot be read in a
// file (another program's writing, a kind this version does not know) is left out; what can, is
// kept. Nothing at all when the file is not one of answers (broken, cut short, not JSON).
std::string permission_answers_text(const PermissionAnswers& answers);
std::optional<PermissionAnswers> permission_answers_from_text(std::string_view text);

// Whether a page at `url` is the service's own: https on the service's host and its default
// port, which is the one origin whose main frame may be granted anything.
bool is_service_page(std::string_view url, std::string_view service_host);

// The engine does not say which frame asks for a permission. So each frame says so itself just
// before it asks, through a function only its own script can reach (no frame of another site
// can touch another's objects), whose message says whether it is the service's main frame; a
// request that the service's main frame did not announce is another's.
inline constexpr const char* PERMISSION_ASKED_MESSAGE = "orvane-permission-asked";
// A script whose value is a function taking that announcing function, which it puts in front of
// the page's ways to ask.
std::string permission_announcer_script();

// What the page's frames said they were about to ask for, and no request has used yet.
class PermissionAnnouncements {
 public:
  using Clock = std::chrono::steady_clock;
  // The engine's request follows the word at once, after its look for a device at most; a word
  // that no request took (the engine answered the page itself) soon stands for nothing, so that
  // it cannot serve a frame's request that comes later.
  static constexpr std::chrono::seconds LIFE{2};

  // A frame's word takes back the service's words of the same kinds: the next request of that
  // kind may be the frame's, and is refused, the service's own with it.
  void heard(bool service_page, const std::vector<PermissionKind>& kinds, Clock::time_point at);
  // Whether the service's main frame announced every one of these kinds lately; if so, the
  // words are used up.
  bool take(const std::vector<PermissionKind>& kinds, Clock::time_point now);

 private:
  std::map<PermissionKind, std::vector<Clock::time_point>> said_;
};

// The kinds a page's announcement names ("microphone camera"), unknown words left out.
std::vector<PermissionKind> permission_kinds_from_words(std::string_view words);

}  // namespace orvane::shell
