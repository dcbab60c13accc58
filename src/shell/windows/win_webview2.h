#pragma once

// WebView2 as the Windows backend uses it: its loader, the runtime check, the environment's
// options and the small COM objects that every event and completion of the engine takes.

#include <windows.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "shell/engine_failure.h"

namespace orvane::shell::windows {

using Microsoft::WRL::ComPtr;

// A COM object that was just made, with the one reference it was born with, owned from now on
// by the ComPtr alone. mingw-w64's ComPtr::Attach adds a reference of its own where Microsoft's
// takes over the one given, so neither is used: with Attach here, every object made this way
// stayed alive to the end of the process.
template <class Interface>
ComPtr<Interface> adopt(Interface* fresh) {
  ComPtr<Interface> owned = fresh;
  if (fresh) fresh->Release();
  return owned;
}

// A COM object whose one method calls a function. WebView2 takes one of these for every event
// and every completion; each interface differs only in the arguments of Invoke.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static ComPtr<Interface> make(const IID& iid, Function function) {
    return adopt<Interface>(new Handler(iid, std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // No exception may cross into the engine: a handler that throws reports a failure instead.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  Handler(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
  ~Handler() = default;

  const IID& iid_;
  Function function_;
  std::atomic<ULONG> references_{1};
};

// The interface `iid` of a COM object, or null. ComPtr::As would need every interface's uuid
// declared the way mingw-w64 reads it, which the SDK's header does not do.
template <class To, class From>
ComPtr<To> query(const ComPtr<From>& from, const IID& iid) {
  ComPtr<To> to;
  if (from) from->QueryInterface(iid, reinterpret_cast<void**>(to.GetAddressOf()));
  return to;
}

// The two functions of WebView2Loader.dll that the program calls, loaded at run time.
struct WebView2Loader {
  decltype(&::CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&::GetAvailableCoreWebView2BrowserVersionString) runtime_version = nullptr;
};

// Loads WebView2Loader.dll from the executable's own folder, and from nowhere else.
Result<WebView2Loader> load_webview2_loader();

// Why the engine cannot start: what the user is told, and the code or reason named in it.
struct EngineFailure {
  EngineTrouble trouble;
  std::string code;
};

// What an HRESULT of the loader or the runtime means for the user, as Microsoft documents them:
// no runtime (ERROR_FILE_NOT_FOUND), a profile folder that cannot be used (E_ACCESSDENIED), a
// profile used by another environment with other settings (ERROR_INVALID_STATE).
EngineFailure engine_failure(HRESULT result);

// The version of the WebView2 runtime that the loader would use, or why there is none.
Result<std::string> installed_runtime(const WebView2Loader& loader);

// The environment's options: the program's own scheme, under which it serves its pages,
// registered as secure and with a host, so that its addresses read "orvane://localhost/...".
// `windows_account`: whether the engine may sign in to Microsoft's identity platform with the
// account the user is signed in to Windows with (AllowSingleSignOnUsingOSPrimaryAccount).
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring_view scheme,
                                                                 bool windows_account);

// Text that WebView2 hands over in memory of its own, freed here.
std::string take_text(LPWSTR text);

// The HRESULT as text for an error message.
std::string describe_hresult(HRESULT result);

}  // namespace orvane::shell::windows
