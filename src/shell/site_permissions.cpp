/*
 * Decides whether a page's request for a permission is allowed, refused or put to the user, and
 * turns the user's answers into JSON text and back. The script announces kinds as words separated
 * by spaces, the form permission_kinds_from_words reads; PermissionAnnouncements holds such kinds
 * with their times until a request takes them or they expire. One table of names serves both the
 * words and the stored answers, so renaming an entry there breaks the script's announcements and
 * loses answers already saved.
 */
#include "shell/site_permissions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "shell/url.h"
#include "shell/web_content.h"

namespace orvane::shell {

namespace {

struct KindName {
  PermissionKind kind;
  std::string_view name;  // in announcements and in the state file
};

// Only the kinds the user may be asked about are ever written down.
constexpr KindName KIND_NAMES[] = {
    {PermissionKind::notifications, "notifications"},
    {PermissionKind::microphone, "microphone"},
    {PermissionKind::camera, "camera"},
    {PermissionKind::clipboard_read, "clipboard-read"},
};

std::optional<PermissionKind> kind_named(std::string_view name) {
  for (const KindName& k : KIND_NAMES)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

// Empty for a kind without an entry in the table. A kind that asks_user accepts therefore needs an
// entry, or its answer would be written under an empty key.
std::string_view name_of(PermissionKind kind) {
  for (const KindName& k : KIND_NAMES)
    if (k.kind == kind) return k.name;
  return {};
}

}  // namespace

bool asks_user(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::microphone:
    case PermissionKind::camera:
    case PermissionKind::clipboard_read:
      return true;
    // The service's notifications are allowed from the start; its request only hears so.
    case PermissionKind::notifications:
    // A page that takes the pointer can freeze the window's picture here, and can make a fake
    // window of its own inside it; nothing of the service needs a position or MIDI.
    case PermissionKind::pointer_lock:
    case PermissionKind::geolocation:
    case PermissionKind::midi:
    case PermissionKind::other:
      return false;
  }
  return false;
}

PermissionVerdict decide_permission(const PermissionAsk& ask, const PermissionAnswers& answers) {
  // A request naming no kind has to be refused here, since the loop would find nothing against it
  // and the result would be allow.
  if (!ask.from_service_page || ask.kinds.empty()) return PermissionVerdict::refuse;
  bool unanswered = false;
  for (PermissionKind kind : ask.kinds) {
    // This has to come before asks_user, which says false for notifications and would refuse the
    // request. A request for notifications alone thus ends as allow, without a question.
    if (kind == PermissionKind::notifications) continue;
    if (!asks_user(kind)) return PermissionVerdict::refuse;
    const auto answer = answers.find(kind);
    // A missing answer does not end the loop, because a later kind may still be refused: with the
    // microphone unanswered and the camera refused, the verdict is refuse and the user is not
    // asked.
    if (answer == answers.end())
      unanswered = true;
    else if (!answer->second)
      return PermissionVerdict::refuse;
  }
  return unanswered ? PermissionVerdict::ask : PermissionVerdict::allow;
}

std::string permission_question(std::string_view product,
                                const std::vector<PermissionKind>& kinds) {
  const bool microphone =
      std::find(kinds.begin(), kinds.end(), PermissionKind::microphone) != kinds.end();
  const bool camera = std::find(kinds.begin(), kinds.end(), PermissionKind::camera) != kinds.end();
  std::string question(product);
  if (microphone && camera) return question + " wants to use your microphone and camera";
  if (microphone) return question + " wants to use your microphone";
  if (camera) return question + " wants to use your camera";
  return question + " wants to read your clipboard";
}

std::string capture_title(std::string_view title, bool microphone, bool camera) {
  std::string out(title);
  if (microphone && camera) return out + " \u2014 using your microphone and camera";
  if (microphone) return out + " \u2014 using your microphone";
  if (camera) return out + " \u2014 using your camera";
  return out;
}

std::string permission_answers_text(const PermissionAnswers& answers) {
  // Starting from an object makes an empty set of answers come out as "{}", which reads back as no
  // answers; a default JSON value would be written as "null" and be rejected on reading.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [kind, allowed] : answers)
    if (asks_user(kind)) out[std::string(name_of(kind))] = allowed ? "allow" : "refuse";
  return out.dump(2) + "\n";
}

std::optional<PermissionAnswers> permission_answers_from_text(std::string_view text) {
  PermissionAnswers answers;
  // With exceptions turned off, broken text gives a discarded value, which is not an object and so
  // ends in nullopt.
  const nlohmann::json in = nlohmann::json::parse(text, nullptr, false);
  if (!in.is_object()) return std::nullopt;
  for (const auto& [name, value] : in.items()) {
    const auto kind = kind_named(name);
    // The string test must precede get_ref, which throws on a value of another type. A string
    // other than the two known words leaves its kind unanswered.
    if (!kind || !asks_user(*kind) || !value.is_string()) continue;
    const auto& word = value.get_ref<const std::string&>();
    if (word == "allow")
      answers[*kind] = true;
    else if (word == "refuse")
      answers[*kind] = false;
  }
  return answers;
}

bool is_service_page(std::string_view url, std::string_view service_host) {
  const auto parsed = parse_url(url);
  // A port, user name or password left in the parsed address disqualifies the page, even where
  // is_service_document accepts it.
  return parsed && is_service_document(*parsed, service_host) && !parsed->port &&
         parsed->username.empty() && parsed->password.empty();
}

// A failure while announcing is swallowed, so the page's own call still goes ahead. Asking for
// audio alone announces "microphone " with a trailing space, which the reader of the words
// tolerates.
std::string permission_announcer_script() {
  // Each way to ask names what it asks for, then asks as the page meant to; the announcer is
  // reached only through this closure. What it announces is consumed by the next request of
  // that kind, or expires.
  return R"JS((function (announce) {
  'use strict';
  const wrap = (holder, name, kinds) => {
    const original = holder && holder[name];
    if (typeof original !== 'function') return;
    const wrapped = {
      [name](...args) {
        try { announce(kinds(args)); } catch (e) {}
        return original.apply(this, args);
      }
    }[name];
    Object.defineProperty(holder, name, { value: wrapped, writable: true, configurable: true });
  };
  if (typeof MediaDevices === 'function')
    wrap(MediaDevices.prototype, 'getUserMedia', (args) => {
      const wanted = args[0] || {};
      return (wanted.audio ? 'microphone ' : '') + (wanted.video ? 'camera' : '');
    });
  if (typeof Clipboard === 'function') {
    wrap(Clipboard.prototype, 'read', () => 'clipboard-read');
    wrap(Clipboard.prototype, 'readText', () => 'clipboard-read');
  }
  // The engine answers "denied" to the service's own request, while Notification.permission
  // says "granted" as the program allows the service from the start: the request hears what
  // the page already has, and asks for nothing more.
  if (typeof Notification === 'function') {
    const original = Notification.requestPermission;
    const answered = {
      requestPermission(callback) {
        if (Notification.permission !== 'granted') {
          try { announce('notifications'); } catch (e) {}
          return original.apply(this, arguments);
        }
        const answer = Promise.resolve('granted');
        if (typeof callback === 'function') answer.then(callback);
        return answer;
      }
    }.requestPermission;
    if (typeof original === 'function')
      Object.defineProperty(Notification, 'requestPermission',
                            { value: answered, writable: true, configurable: true });
  }
}))JS";
}

void PermissionAnnouncements::heard(bool service_page, const std::vector<PermissionKind>& kinds,
                                    Clock::time_point at) {
  for (PermissionKind kind : kinds) {
    // Each word from the service's page adds one time, good for one request. A word from elsewhere
    // empties the kind's whole list, however many were waiting.
    if (service_page)
      said_[kind].push_back(at);
    else
      said_[kind].clear();
  }
}

bool PermissionAnnouncements::take(const std::vector<PermissionKind>& kinds,
                                   Clock::time_point now) {
  // Expired words go first, so the checks below see only live ones. A word exactly LIFE old still
  // counts.
  for (auto& [kind, times] : said_)
    std::erase_if(times, [&](Clock::time_point t) { return t > now || now - t > LIFE; });
  if (kinds.empty()) return false;
  // All kinds are checked before any word is used up: if the microphone was announced but the
  // camera was not, the request fails and the microphone's word stays.
  for (PermissionKind kind : kinds)
    if (said_[kind].empty()) return false;
  // Times are appended as they are heard, so the front one is the earliest heard.
  for (PermissionKind kind : kinds) said_[kind].erase(said_[kind].begin());
  return true;
}

std::vector<PermissionKind> permission_kinds_from_words(std::string_view words) {
  std::vector<PermissionKind> kinds;
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    if (const auto kind = kind_named(word))
      if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
    // Without this break the last word would loop for ever: npos + 1 wraps to 0, and nothing would
    // be removed.
    if (space == std::string_view::npos) break;
    words.remove_prefix(space + 1);
  }
  return kinds;
}

}  // namespace orvane::shell
