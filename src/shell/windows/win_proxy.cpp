#include "shell/windows/win_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <optional>

#include "platform/windows/text.h"

namespace orvane::shell::windows {

namespace {

using Clock = std::chrono::steady_clock;

// WinHTTP hands its strings over for the caller to free.
struct OwnedText {
  LPWSTR text = nullptr;
  ~OwnedText() {
    if (text) ::GlobalFree(text);
  }
  std::string utf8() const { return text ? platform::utf8_from_utf16(text) : std::string(); }
};

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 0x7fffffff));
}

std::optional<AutomaticProxyAnswer> ask_automatic(const std::wstring& url, bool detect,
                                                  LPCWSTR script, Clock::time_point deadline) {
  HINTERNET session = ::WinHttpOpen(L"ORVANE", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return std::nullopt;
  // Fetching the script is bounded like the rest of the check.
  const int left = milliseconds_left(deadline);
  ::WinHttpSetTimeouts(session, left, left, left, left);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (script) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script;
  }
  WINHTTP_PROXY_INFO info{};
  // As Microsoft advises: without the Windows account first, and with it only when the server
  // of the script asks for it.
  BOOL answered = ::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
  if (!answered && ::GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    options.fAutoLogonIfChallenged = TRUE;
    answered = ::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
  }
  ::WinHttpCloseHandle(session);
  if (!answered) return std::nullopt;
  const OwnedText proxies{info.lpszProxy}, bypass{info.lpszProxyBypass};
  return AutomaticProxyAnswer{info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxies.utf8(),
                              bypass.utf8()};
}

}  // namespace

std::vector<ProxyRoute> proxy_routes_to(const std::string& host, std::uint16_t port,
                                        Clock::time_point deadline) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&settings)) return routes_to(host, port, {}, "", "");
  const OwnedText script{settings.lpszAutoConfigUrl}, proxies{settings.lpszProxy},
      bypass{settings.lpszProxyBypass};
  std::optional<AutomaticProxyAnswer> automatic;
  // When detection finds nothing and no script answers, the manual setting holds, as it does for
  // the web view.
  if (settings.fAutoDetect || script.text) {
    const std::string authority = (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                                  ":" + std::to_string(port);
    automatic = ask_automatic(platform::utf16_or_empty("https://" + authority + "/"),
                              settings.fAutoDetect != FALSE, script.text, deadline);
  }
  return routes_to(host, port, automatic, proxies.utf8(), bypass.utf8());
}

}  // namespace orvane::shell::windows
