/*
 * Works out what to say and how long to wait when a page, a link, the profile or the service
 * fails, and leaves acting on it to the caller. Nothing here reads a clock or keeps anything
 * between calls: the present time, the attempt number and the test for used names all come in as
 * arguments. The wait for a retry takes two steps: retry_after turns the header into seconds,
 * through http_date when it is not a plain number, and stand_in_retry_delay brings such a value
 * within bounds.
 */
#include "shell/bad_days.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "shell/recovery.h"
#include "shell/url.h"

namespace orvane::shell {

std::string profile_not_kept_text(std::string_view folder, std::string_view reason) {
  std::string text =
      "Sign-ins and site data will not be kept after ORVANE closes: it cannot write to ";
  text += folder;
  if (!reason.empty()) {
    text += " (";
    text += reason;
    text += ")";
  }
  text += ".";
  return text;
}

bool shows_not_responding(bool responsive,
                          std::optional<std::chrono::steady_clock::time_point> waited_at,
                          std::chrono::steady_clock::time_point now) {
  if (responsive) return false;
  // With no earlier "Wait" the bar shows at once; after one it stays away for 9 s and is back at
  // exactly 10 s.
  return !waited_at || now - *waited_at >= NOT_RESPONDING_WAIT;
}

std::string link_not_opened_text(std::string_view url) {
  std::string text = "The link could not be opened: no program on this computer opens ";
  // Only the address as the parser reads it, without what a user name or password would add.
  auto parsed = parse_url(url);
  // An address without a host, such as a mailto: one, is named by its scheme alone: "mailto
  // links".
  if (parsed && parsed->has_host && !parsed->host.empty())
    text += parsed->scheme + "://" + parsed->host;
  else if (parsed)
    text += parsed->scheme + " links";
  else
    text += "it";
  text += ".";
  return text;
}

WindowNotice notice_for(const Notification& notification,
                        std::function<void(const Notification::Button&)> act) {
  WindowNotice notice;
  // The prefix keeps a notification's id from replacing a notice with a fixed id such as
  // "profile".
  notice.id = "notification:" + notification.id;
  notice.text = notification.title;
  if (!notification.body.empty())
    notice.text += (notice.text.empty() ? "" : ": ") + notification.body;
  // Each action holds its own copies of `act` and the button, as it may run after `notification`
  // is gone.
  for (const Notification::Button& button : notification.buttons)
    notice.buttons.push_back({button.label, [act, button] {
                                if (act) act(button);
                              }});
  return notice;
}

bool is_bare_failure(unsigned status, std::optional<std::uint64_t> content_length, bool showable) {
  // An unknown length does not count as empty: a showable 503 without one stays on screen.
  return status >= 500 && status <= 599 && ((content_length && *content_length == 0) || !showable);
}

namespace {

std::optional<std::time_t> http_date(std::string_view text) {
  // The one form that servers send (RFC 9110's IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
  static constexpr std::array<std::string_view, 12> months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length is tested first, so that every fixed position read below lies inside the text.
  if (text.size() != 29 || text[3] != ',' || text.substr(25) != " GMT") return std::nullopt;
  auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    auto part = text.substr(at, length);
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
  };
  auto month = std::find(months.begin(), months.end(), text.substr(8, 3));
  auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
       second = number(23, 2);
  if (month == months.end() || !day || !year || !hour || !minute || !second || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || *hour > 23 || *minute > 59 || *second > 60 ||
      *day < 1 || *day > 31)
    return std::nullopt;
  // Days since the epoch by the civil calendar, without the time zone of this machine.
  int y = *year;
  const int m = static_cast<int>(month - months.begin()) + 1;
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 lead from 1 March of year 0 to 1 January 1970. For
  // 6 Nov 1994: era 4, yoe 394, doy 250, doe 144155, so day 9075.
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
  return static_cast<std::time_t>(days * 86400 + *hour * 3600 + *minute * 60 + *second);
}

}  // namespace

std::optional<std::chrono::seconds> retry_after(std::string_view header, std::time_t now) {
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
    header.remove_prefix(1);
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
    header.remove_suffix(1);
  if (header.empty()) return std::nullopt;
  if (std::all_of(header.begin(), header.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // A number too large to read is as good as "a very long time".
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), value);
    // The later clamp turns this into the longest wait allowed, 300 s.
    if (error == std::errc::result_out_of_range) return std::chrono::seconds::max();
    if (error != std::errc() || end != header.data() + header.size()) return std::nullopt;
    // The cap keeps a huge value from turning negative in the signed count.
    return std::chrono::seconds(
        static_cast<std::chrono::seconds::rep>(std::min<unsigned long long>(value, 1ull << 40)));
  }
  auto when = http_date(header);
  if (!when) return std::nullopt;
  // A date already past means no wait, not a negative one.
  return std::chrono::seconds(*when > now ? *when - now : 0);
}

std::chrono::seconds stand_in_retry_delay(std::optional<std::chrono::seconds> asked,
                                          unsigned attempt) {
  // `attempt` matters only here; a wait asked for ignores it, so 0 s becomes 2 s and 120 s stays.
  if (!asked) return retry_delay(attempt);
  // A service that asks for no wait at all would be asked again as fast as it answers; one that
  // asks for hours would leave the user waiting long after it is back.
  return std::clamp(*asked, LEAST_RETRY_AFTER, MOST_RETRY_AFTER);
}

std::string set_aside_name(std::string_view file_name, int year, int month, int day,
                           const std::function<bool(const std::string&)>& taken) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
  const std::string base = std::string(file_name) + ".damaged-" + date;
  if (!taken(base)) return base;
  // The first name carries no number, so the second of a day ends in "-2". The name is not
  // reserved, and the loop ends only once `taken` answers false.
  for (unsigned n = 2;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace orvane::shell
