#include "shell/windows/win_webview2.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/windows/text.h"

namespace orvane::shell::windows {

namespace {

// The SDK version this program is built against; the loader picks a runtime at least as new.
constexpr const wchar_t* TARGET_RUNTIME_VERSION = L"156.0.4314.35";

// Text that COM hands out must be allocated with CoTaskMemAlloc: the caller frees it.
HRESULT hand_out(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

// A COM object of reference-counted lifetime, for the two option objects below.
template <class Self>
class Counted {
 protected:
  ULONG add_reference() { return ++references_; }
  ULONG release_reference() {
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration,
                                 Counted<SchemeRegistration> {
 public:
  explicit SchemeRegistration(std::wstring scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_ICoreWebView2CustomSchemeRegistration) ||
        IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return release_reference(); }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    return hand_out(scheme_, name);
  }
  // Secure, as https is: the pages may use what browsers keep for secure contexts, and a page
  // of the service can still not be framed by them nor frame them without the engine's checks.
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (!secure) return E_POINTER;
    *secure = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // No other origin may fetch from the program's pages: only they themselves.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
    if (!has) return E_POINTER;
    *has = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  friend class Counted<SchemeRegistration>;
  ~SchemeRegistration() = default;
  std::wstring scheme_;
};

// The options are read by the loader and the runtime; everything but the scheme is left at the
// engine's defaults, and nothing can be changed afterwards.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 Counted<EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring scheme, bool windows_account)
      : windows_account_(windows_account) {
    registration_ =
        adopt<ICoreWebView2CustomSchemeRegistration>(new SchemeRegistration(std::move(scheme)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions) || IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    add_reference();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return release_reference(); }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return hand_out(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return hand_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return hand_out(TARGET_RUNTIME_VERSION, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = windows_account_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    windows_account_ = allow != FALSE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (!count || !registrations) return E_POINTER;
    auto** list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!list) return E_OUTOFMEMORY;
    list[0] = registration_.Get();
    list[0]->AddRef();
    *count = 1;
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  friend class Counted<EnvironmentOptions>;
  ~EnvironmentOptions() = default;
  bool windows_account_ = false;
  ComPtr<ICoreWebView2CustomSchemeRegistration> registration_;
};

std::filesystem::path executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::filesystem::path(buffer.data()).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string describe_hresult(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string narrow = platform::utf8_from_utf16(text);
  ::CoTaskMemFree(text);
  return narrow;
}

Result<WebView2Loader> load_webview2_loader() {
  // The loader ships beside the executable. A full path, searched nowhere else: a DLL of the
  // same name in the current folder or on PATH must never be the one that runs.
  const std::filesystem::path path = executable_folder() / L"WebView2Loader.dll";
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module)
    return Error{"cannot load " + platform::utf8_from_utf16(path.native()) + " (error " +
                 std::to_string(::GetLastError()) + ")"};
  WebView2Loader loader;
  // The DLL stays loaded for the life of the process, as the engine's objects come from it.
  loader.create_environment =
      reinterpret_cast<decltype(loader.create_environment)>(reinterpret_cast<void*>(
          ::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  loader.runtime_version =
      reinterpret_cast<decltype(loader.runtime_version)>(reinterpret_cast<void*>(
          ::GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!loader.create_environment || !loader.runtime_version)
    return Error{"WebView2Loader.dll lacks the functions this program needs"};
  return loader;
}

EngineFailure engine_failure(HRESULT result) {
  switch (result) {
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
      return {EngineTrouble::runtime_missing, describe_hresult(result)};
    case E_ACCESSDENIED:
      return {EngineTrouble::profile_denied, describe_hresult(result)};
    case HRESULT_FROM_WIN32(ERROR_INVALID_STATE):
      return {EngineTrouble::profile_in_use, describe_hresult(result)};
    default:
      return {EngineTrouble::failed, describe_hresult(result)};
  }
}

Result<std::string> installed_runtime(const WebView2Loader& loader) {
  LPWSTR version = nullptr;
  const HRESULT result = loader.runtime_version(nullptr, &version);
  std::string text = take_text(version);
  if (FAILED(result)) return Error{"no WebView2 runtime (" + describe_hresult(result) + ")"};
  if (text.empty()) return Error{"no WebView2 runtime is installed"};
  return text;
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring_view scheme,
                                                                 bool windows_account) {
  return adopt<ICoreWebView2EnvironmentOptions>(
      new EnvironmentOptions(std::wstring(scheme), windows_account));
}

}  // namespace orvane::shell::windows
