// A stand-in for the WebView2 runtime, for the tests under Wine: a WebView2Loader.dll that is
// put beside the very orvane.exe that ships and answers it as the loader and the runtime would,
// going by Microsoft's reference and the SDK's header. The runtime cannot run here; this DLL
// lets the program's Win32 half meet the engine's objects, events and HRESULTs for real.
//
// It fires the events listed in the file named by WEBVIEW2_STANDIN_SCRIPT and writes every call
// the program makes, and every answer it gives to an event, to the file named by
// WEBVIEW2_STANDIN_LOG, one JSON object a line. README.md beside this file is the contract.
//
// The interfaces are used in their C form (CINTERFACE): each object has a table of every slot of
// the interface it stands for; the slots the program calls are filled with the methods below,
// every other one answers E_NOTIMPL and is written down, so that a test sees a call it did not
// expect.

#define CINTERFACE
#include <windows.h>

#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <WebView2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Text

std::string narrow(const wchar_t* text) {
  // Null and empty text both give an empty string, so an optional COM argument such as a reason
  // phrase, a user agent or a folder can be passed in without a check.
  if (!text || !*text) return {};
  // With -1 as the length, the count includes the closing null: three ASCII letters give 4, and
  // the string is made 3 long. The second call writes 4 bytes, the last of them onto the string's
  // own terminator. If the conversion fails the count is 0, and max(0, 1) - 1 keeps the size at 0
  // instead of wrapping round.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(length, 1) - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  // Returned early because MultiByteToWideChar treats an input length of zero as an error.
  if (text.empty()) return {};
  // The size is passed explicitly here, unlike in narrow, so no closing null is counted and the
  // result is exactly as long as the converted text.
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

// What the runtime hands out is allocated with CoTaskMemAlloc, and the caller frees it.
HRESULT hand_out(const std::string& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // The caller's UTF-8 text is widened first. An empty string still allocates one character for
  // the null, so the program receives an empty string that it must free, not a null pointer.
  const std::wstring w = wide(text);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  std::copy(w.begin(), w.end(), copy);
  copy[w.size()] = L'\0';
  *out = copy;
  return S_OK;
}

std::string hex(HRESULT result) {
  // Ten characters and a null are needed, as in 0x80004005 for E_FAIL. The cast to unsigned keeps
  // a negative HRESULT from being formatted as a negative number.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

HRESULT parse_hresult(const Json& value) {
  // A number goes through 64 bits, so a failure code written in decimal, such as 2147500037, keeps
  // its bit pattern 0x80004005 when it is narrowed. A string is read with base 0, so "0x80004005"
  // is taken as hexadecimal. A value of another type, including the null that stands where the
  // script's line gives no hresult, becomes E_FAIL.
  if (value.is_number_integer()) return static_cast<HRESULT>(value.get<std::int64_t>());
  if (value.is_string())
    return static_cast<HRESULT>(std::stoul(value.get<std::string>(), nullptr, 0));
  return E_FAIL;
}

std::string sha256(const std::string& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // Starts as zeros, so if the algorithm cannot be opened the result is still 64 hexadecimal
  // digits, all of them 0, and the log line keeps its shape.
  unsigned char digest[32] = {};
  if (BCRYPT_SUCCESS(
          ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    ::BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                 static_cast<ULONG>(bytes.size()), digest, sizeof digest);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  std::string out;
  // Two hexadecimal digits and the null that snprintf adds.
  char two[3];
  for (unsigned char byte : digest) {
    std::snprintf(two, sizeof two, "%02x", byte);
    out += two;
  }
  return out;
}

// The engine reports addresses as the URL standard serialises them: scheme and host in lower
// case, international host names as A-labels, "/" for an empty path of a URL with a host, and
// spaces and non-ASCII bytes of the path and query percent-encoded. The program must recognise
// its own loads in that form.
std::string normalise(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return url;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string rest = url.substr(colon + 1);
  // An address without an authority, such as about:blank, has its scheme lower-cased and nothing
  // else changed. The search for the host below relies on the two slashes being there.
  if (rest.rfind("//", 0) != 0) return scheme + ":" + rest;
  const std::size_t end = rest.find_first_of("/?#", 2);
  std::string host = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
  std::string tail = end == std::string::npos ? "" : rest.substr(end);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : c; });
  // Bytes from 0x80 up belong to UTF-8 sequences. The lower-casing above leaves them alone,
  // because changing one byte of a sequence would spoil the character, and the whole host is
  // converted here instead.
  if (std::any_of(host.begin(), host.end(), [](unsigned char c) { return c >= 0x80; })) {
    const std::wstring w = wide(host);
    // One character more than the 511 offered to IdnToAscii, and zeroed, so the text is terminated
    // when narrow reads it. If the conversion fails, the host stays in its UTF-8 form.
    wchar_t ascii[512] = {};
    if (::IdnToAscii(0, w.c_str(), static_cast<int>(w.size()), ascii, 511) > 0)
      host = narrow(ascii);
  }
  // Covers a tail that is empty and one that starts with "?" or "#". It has to come before the
  // search for the fragment, whose position would otherwise be one too small.
  if (tail.empty() || tail[0] != '/') tail = "/" + tail;
  std::string encoded;
  // When there is no "#", find gives npos, the largest size_t, so the test i < fragment below
  // holds for the whole tail. From the "#" on, bytes are copied unchanged. A "%" is copied too, so
  // an address that is already escaped is not escaped twice.
  const std::size_t fragment = tail.find('#');
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(tail[i]);
    if (i < fragment && (c >= 0x80 || c == ' ')) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    } else {
      encoded += static_cast<char>(c);
    }
  }
  return scheme + "://" + host + encoded;
}

// ---------------------------------------------------------------------------------------------
// The log

struct State;
State& state();

// Declared ahead of its definition because the refusing slots below log through it, while its body
// needs the complete State.
void write_line(const Json& line);

// ---------------------------------------------------------------------------------------------
// Objects

// Every object this DLL makes starts with its table of methods, as a COM object does, followed
// by its count of references. What the program still holds at exit shows in the count of live
// objects the log ends with.
struct Registration {
  // The event's name in this DLL's own spelling, such as "navigation-starting". It is compared as
  // text, so the add and remove methods and the call of fire for one event must use the same
  // string; with a different spelling the handlers would simply not be called.
  std::string event;
  // Taken from the counter in State, so a token is unique over all objects of the run and not just
  // within this one.
  std::int64_t token;
  // Holds one reference, taken in add_handler and given back by remove_handler or, if the program
  // left the handler registered, when the object itself is destroyed.
  IUnknown* handler;
};

// The table pointer must stay the first member and the struct must have no virtual function: a COM
// caller reads its table at offset zero, and a virtual function would put the compiler's own
// pointer there. That is also why destruction goes through the destroy pointer and not through a
// virtual destructor. Types derived from it share its address, on which the casts between
// interface pointers and objects rely.
struct Object {
  const void* vtable;
  // One from the start: whoever calls make owns that reference and must hand it on or release it.
  std::atomic<ULONG> references{1};
  // Given as a string literal, since the pointer is stored and read again when the object dies. It
  // labels the object in the log and is its key in the counts of live objects.
  const char* type;
  // The interface ids QueryInterface says yes to. They are set for each object as it is made, so
  // two objects with the same table can offer different interfaces, which is how the script takes
  // a newer interface away.
  std::vector<const IID*> interfaces;
  // Called once the count reaches zero. make sets it to a plain delete of the real type; a type
  // that must do more on its way out gets another function after it is made.
  void (*destroy)(Object*);
  // The program's handlers for this object's events, each held with a reference.
  std::vector<Registration> handlers;
};

// Keyed by the type label: make adds one and the last release takes one off. live_objects turns
// what is left into the closing line of the log.
std::map<std::string, long>& live_by_kind() {
  // Never freed: the count is read as the DLL is unloaded.
  static auto* counts = new std::map<std::string, long>;
  return *counts;
}

// Deletes through the real type, so that the destructors that release held members run. Deleting
// through Object would skip them, as its destructor is not virtual.
template <class T>
void destroy_as(Object* object) {
  delete static_cast<T*>(object);
}

// Makes an object with one reference, which belongs to the caller. The caller lists the interfaces
// by id and IUnknown is added here. The table passed in must be the one written for T, since its
// methods cast back to T unchecked.
template <class T>
T* make(const void* vtable, const char* type, std::vector<const IID*> interfaces) {
  auto* object = new T;
  object->vtable = vtable;
  object->type = type;
  object->interfaces = std::move(interfaces);
  object->interfaces.push_back(&IID_IUnknown);
  object->destroy = &destroy_as<T>;
  ++live_by_kind()[type];
  return object;
}

// Works for an interface pointer as well as for an object's own, because the two are the same
// address.
Object* as_object(void* self) {
  return static_cast<Object*>(self);
}

ULONG add_ref_object(Object* object) {
  return ++object->references;
}

ULONG release_object(Object* object) {
  // The decremented value is kept in a local: after the destroy call below the object is gone and
  // its count can no longer be read.
  const ULONG left = --object->references;
  if (left == 0) {
    --live_by_kind()[object->type];
    // Handlers the program did not remove are released here, before the object's memory goes. The
    // type label is read above for the same reason.
    for (Registration& r : object->handlers) r.handler->lpVtbl->Release(r.handler);
    object->handlers.clear();
    object->destroy(object);
  }
  return left;
}

// One pointer serves all the ids an object lists. That works because a later version of a COM
// interface begins with the slots of the version before it, so the one table, laid out for the
// newest version used, can be read as an older one.
template <class I>
HRESULT STDMETHODCALLTYPE query_interface(I* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  Object* object = as_object(self);
  for (const IID* known : object->interfaces) {
    // Success returns the same pointer with a reference added for the caller; a refusal below
    // clears the caller's pointer, as COM asks of QueryInterface.
    if (IsEqualIID(iid, *known)) {
      *out = self;
      add_ref_object(object);
      return S_OK;
    }
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

template <class I>
ULONG STDMETHODCALLTYPE add_ref(I* self) {
  return add_ref_object(as_object(self));
}

template <class I>
ULONG STDMETHODCALLTYPE release(I* self) {
  return release_object(as_object(self));
}

// Slots nobody filled: the call is written down and refused.
template <std::size_t N>
HRESULT STDMETHODCALLTYPE not_implemented(void* self) {
  // N is the slot's position in the table, counted from 0. IUnknown takes 0 to 2, so slot 3 in the
  // log is the interface's first method of its own. Because the line has a "call" field, a script
  // event can also wait for it.
  write_line({{"call", "not-implemented"}, {"object", as_object(self)->type}, {"slot", N}});
  return E_NOTIMPL;
}

// Expands to one function for each index, so a slot knows its own number although it receives
// nothing but the object.
template <std::size_t... N>
constexpr auto make_stubs(std::index_sequence<N...>) {
  return std::array<void*, sizeof...(N)>{reinterpret_cast<void*>(&not_implemented<N>)...};
}

const auto& stubs() {
  // Built on first use and shared by the method tables. The 256 here is the limit that fresh_table
  // checks its interfaces against.
  static const auto table = make_stubs(std::make_index_sequence<256>());
  return table;
}

// A table for interface I with every slot refusing, and IUnknown's three methods in place.
template <class Vtbl, class I>
Vtbl* fresh_table() {
  // Stops the build if an interface has more slots than there are refusing functions, instead of
  // reading past the end of that array.
  static_assert(sizeof(Vtbl) / sizeof(void*) <= 256);
  auto* table = new Vtbl;
  void** slots = reinterpret_cast<void**>(table);
  // Each slot is filled with a refusal first, then the three methods of IUnknown are put over
  // slots 0 to 2. In the other order the loop would overwrite them. The callers then replace the
  // slots they support.
  for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) slots[i] = stubs()[i];
  table->QueryInterface = &query_interface<I>;
  table->AddRef = &add_ref<I>;
  table->Release = &release<I>;
  return table;
}

// Declared here because the method tables below refer to it; the definition follows the tables.
HRESULT add_handler(void* self, const char* event, void* handler, EventRegistrationToken* token);
HRESULT remove_handler(void* self, const char* event, EventRegistrationToken token);

// Calls every handler of `event` on `target`, holding each for the call: a handler may remove
// itself, or others, while it runs.
template <class Handler, class Sender, class Args>
void fire(Object* target, const std::string& event, Sender* sender, Args* args) {
  // The handlers are copied out, each with a reference, before the first one is called. A handler
  // that adds or removes registrations changes the target's list, which is not read again here, so
  // a handler added during the event is not called for it, and one removed during it still is.
  std::vector<IUnknown*> called;
  for (Registration& r : target->handlers)
    if (r.event == event) {
      r.handler->lpVtbl->AddRef(r.handler);
      called.push_back(r.handler);
    }
  for (IUnknown* handler : called) {
    // The event's name decides the handler's type: the caller names the handler interface that
    // belongs to the event, and nothing at run time checks it. What Invoke returns is ignored.
    auto* typed = reinterpret_cast<Handler*>(handler);
    typed->lpVtbl->Invoke(typed, sender, args);
    handler->lpVtbl->Release(handler);
  }
}

// ---------------------------------------------------------------------------------------------
// The engine's state

struct Environment;
struct Controller;
struct View;

// One address filter of a view. The resource context the program passes with a filter is written
// to the log but not kept, so it plays no part in matching.
struct Filter {
  std::string pattern;
  // A set of bits from the SDK's source kinds. request_resource accepts the filter if it shares a
  // bit with the kind of the request.
  std::uint32_t source_kinds;
};

struct State {
  // Empty when no log was asked for. write_line then writes nothing, but still remembers the
  // program's calls for the script.
  std::wstring log_path;
  // The events in the order they were read, fired ones included. Lines that set a standing
  // condition are not kept here.
  std::vector<Json> script;
  // Index of the next event to fire. The distance from here to the end of the script is reported
  // at exit as the events left over.
  std::size_t next = 0;
  std::wstring script_path;
  // How many bytes of the script file have been taken in, up to the end of the last whole line.
  std::uint64_t script_read = 0;
  unsigned ticks = 0;
  // Standing conditions of the run, read from the script as it is loaded.
  bool no_runtime = false;
  // Holding a value means that the creation fails with that code, whatever else would have
  // happened.
  std::optional<HRESULT> environment_fails, controller_fails;
  // Names of interfaces the run's runtime does not have. They are looked up when an environment or
  // a view is made, so an object already made keeps the interfaces it has.
  std::vector<std::string> lacking;
  // Addresses whose next requests fail, whoever navigates to them: the web error status, and
  // how many requests are left to fail.
  std::map<std::string, std::pair<int, int>> failing;
  // Documents whose server answers with a redirect to another address, and how many more times.
  std::map<std::string, std::pair<std::string, int>> redirecting;
  // Documents whose server answers with this HTTP status and these headers, and how many more
  // times; every other network document is answered 200 with no headers.
  struct Answer {
    // These defaults are also the answer for an address the script says nothing about.
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    int times = 1;
  };
  std::map<std::string, Answer> answering;
  // The program's calls since the last event was fired, which an event may wait for.
  std::vector<Json> calls_since_event;
  DWORD last_fired = 0;
  // Work waiting for the next timer turn. later adds to it and tick takes the whole queue at once.
  std::deque<std::function<void()>> tasks;
  // Zero until the first call of later. The script is run from the timer as well, so no event
  // fires before the program has asked for something that is answered later, such as an
  // environment.
  UINT_PTR timer = 0;
  std::vector<View*> views;  // every view made, live or not, in order; not holding them
  // Shared by handler tokens, the names of added scripts and the command ids of custom menu items,
  // so their numbers are distinct but not consecutive.
  std::int64_t next_token = 1;
  // Starts at 1 because a view uses 0 for having no navigation under way.
  std::uint64_t next_navigation = 1;
  int environments = 0;
  // The first view is number 1. This is the number the script and the log use to name a view.
  int next_view = 1;
  // Deferrals the program took and has not completed: the script waits for them.
  int deferrals_pending = 0;
};

State& state() {
  // Allocated and not freed, for the same reason as the counts of live objects: the last log line
  // is written as the DLL is unloaded, and it reads this state.
  static auto* s = new State;
  return *s;
}

void write_line(const Json& line) {
  State& s = state();
  // Recorded before the check for a log file, because events that wait for a call must work
  // without a log too. The list is emptied when the next event is fired.
  if (line.contains("call")) s.calls_since_event.push_back(line);
  if (s.log_path.empty()) return;
  // The file is opened and closed for each line, so a test can read the log while the program
  // runs. Append access puts the line at the end of the file, and the sharing flags let a reader
  // have it open at the same time.
  HANDLE file =
      ::CreateFileW(s.log_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A line that cannot be written is dropped without a word, so that a problem with the log does
  // not change what the program sees.
  if (file == INVALID_HANDLE_VALUE) return;
  // The dump has no indentation, which keeps one object on one line. The replace handler turns
  // invalid UTF-8 into the replacement character; the strict default would throw, here in the
  // middle of a COM call.
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

bool lacks(const char* name) {
  const auto& l = state().lacking;
  // An exact comparison with the names from the script, so the callers must spell an interface as
  // the SDK does, without the IID prefix.
  return std::find(l.begin(), l.end(), name) != l.end();
}

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
void read_script();

// Work the engine does later, on the UI thread, as the runtime's answers arrive through the
// thread's message loop.
void later(std::function<void()> task) {
  State& s = state();
  // Queued tasks run in the order they were added, and not inside the call that queued them: the
  // program gets its return value first. What a task needs must therefore be held by reference
  // count or looked up again when it runs.
  s.tasks.push_back(std::move(task));
  // One timer serves the whole run. With no window given, Windows picks the id and calls tick when
  // the thread that made the timer dispatches its messages, so the thread that asks first must
  // keep a message loop going. The interval is 10 milliseconds.
  if (!s.timer) s.timer = ::SetTimer(nullptr, 0, 10, &tick);
}

struct Environment : Object {
  // Set when the script makes the browser process fail. Calls that would create a controller or
  // list the processes are then refused, and the host needs a new environment.
  bool dead = false;
  int number = 0;
  // The browser process, once the program asked for the list of processes (see start_process).
  HANDLE browser = nullptr;
  DWORD browser_id = 0;
};

struct Controller : Object {
  Environment* environment = nullptr;  // held
  View* view = nullptr;                // held
  // Checked to be a window when the controller is asked for and again when it is made, a timer
  // turn later.
  HWND parent = nullptr;
  RECT bounds{};
  BOOL visible = TRUE;
  double zoom = 1.0;
  // Set by Close. The object itself stays until its last reference goes, so later calls still
  // arrive, are logged and are refused.
  bool closed = false;
};

struct View : Object {
  // Deferred work keeps this number and not the pointer, then looks the view up again, as the view
  // may have been destroyed in between.
  int number = 0;
  Controller* controller = nullptr;  // not held: the controller holds the view
  // Not held here: the controller has the reference. It is compared to find which views share a
  // browser process.
  Environment* environment = nullptr;
  // The address of the last document that was committed, not of a navigation still on its way. It
  // is what Reload navigates to and the default address of several events.
  std::string source = "about:blank";
  std::uint64_t navigation = 0;  // the one under way, 0 for none
  std::vector<Filter> filters;
  // Two ways a view stops working: closed is the host's doing, through the controller, and dead is
  // the engine's, when the browser process fails. usable wants both to be false.
  bool closed = false;
  bool dead = false;
  // The settings' AreDefaultScriptDialogsEnabled: while true the engine shows its own dialogs
  // and raises no ScriptDialogOpening.
  bool default_dialogs = true;
  // The document shown has a beforeunload handler that asks (until a new document replaces it).
  bool guards_unload = false;
  // The page's process does not answer: navigations never start.
  bool hung = false;
  // The engine's own context menu on screen, as the host left it (held), until an item of it
  // is chosen, another opens or the view closes.
  Object* menu_shown = nullptr;
  // The process of the page, once the program asked for the list of processes, and the id of
  // the view's main frame.
  HANDLE renderer = nullptr;
  DWORD renderer_id = 0;
  UINT32 frame_id = 0;
};

bool usable(const View* view) {
  // Accepts null, so what view_by_number returns can be tested directly. A navigation or a
  // handler's call may close the view, so the check is repeated after events have been fired.
  return view && !view->closed && !view->dead;
}

HRESULT invalid_state() {
  // The answer to calls on something closed or dead, as distinct from E_NOTIMPL, which stands for
  // a method this DLL does not provide.
  return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

// ---------------------------------------------------------------------------------------------
// Event arguments

struct RequestHeaders : Object {
  std::map<std::string, std::string> values;
};
struct NavigationStartingArgs : Object {
  std::string uri;
  std::map<std::string, std::string> headers;
  // The host writes cancel through put_Cancel while its handler runs. The value is read as soon as
  // the handlers have returned, so a change made later has no effect.
  BOOL user = FALSE, redirected = FALSE, cancel = FALSE;
  std::uint64_t id = 0;
};
struct NavigationCompletedArgs : Object {
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  std::uint64_t id = 0;
  // The document's HTTP status: 0 where no HTTP answer came (see the reference's HttpStatusCode).
  int http_status = 0;
};
struct ContentLoadingArgs : Object {
  BOOL error_page = FALSE;
  std::uint64_t id = 0;
};
struct SourceChangedArgs : Object {
  // Stays TRUE, since this DLL raises SourceChanged only when a new document is committed.
  BOOL new_document = TRUE;
};
struct Deferral;
struct NewWindowArgs : Object {
  std::string uri;
  BOOL user = FALSE, handled = FALSE;
  // Held with a reference that put_NewWindow takes and the destructor gives back.
  ICoreWebView2* new_window = nullptr;
  Deferral* deferral = nullptr;  // held, once taken
  // Defined further down, because Deferral is only declared at this point and must be complete
  // before it can be released as an Object.
  ~NewWindowArgs();
};
struct WebMessageArgs : Object {
  std::string source;
  // Kept as parsed JSON, from which both forms the host may ask for are made.
  Json message;
};
struct ResourceRequest : Object {
  std::string uri, method = "GET";
};
struct ResourceResponse : Object {
  // Holds a reference to the program's stream. The destroy function set in
  // CreateWebResourceResponse releases it.
  IStream* content = nullptr;
  int status = 0;
  // The headers are the raw text the program passed, with lines separated by CR LF. headers_of
  // splits them for the log.
  std::string reason, headers;
};
// This type has no destructor for its two members, so request_resource releases both itself before
// it lets go of the arguments.
struct ResourceRequestedArgs : Object {
  ResourceRequest* request = nullptr;    // held
  ResourceResponse* response = nullptr;  // held
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
};
// What the network answered to a request (WebResourceResponseReceived), as the host may read it.
using HeaderList = std::vector<std::pair<std::string, std::string>>;
struct ResponseHeaders : Object {
  // A list and not a map, so it keeps the order of the headers and a name that occurs twice.
  HeaderList values;
};
struct ResponseView : Object {
  int status = 200;
  std::string reason;
  HeaderList headers;
};
struct ResponseReceivedArgs : Object {
  ResourceRequest* request = nullptr;  // held
  ResponseView* response = nullptr;    // held
  ~ResponseReceivedArgs();
};
struct Download : Object {
  // The path stays empty until the host has answered DownloadStarting; then it is the path the
  // host settled on.
  std::string uri, mime, disposition, path;
  std::int64_t total = 0;
  COREWEBVIEW2_DOWNLOAD_STATE download_state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
};
struct DownloadStartingArgs : Object {
  Download* operation = nullptr;  // held
  BOOL cancel = FALSE, handled = FALSE;
  std::string path;
};
struct AcceleratorArgs : Object {
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT key = 0;
  BOOL handled = FALSE;
};
struct ProcessFailedArgs : Object {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
};
struct Settings : Object {
  // Not held. get_Settings makes a new object at each call, so what has to last is stored in the
  // view.
  View* view = nullptr;
};
struct Deferral;
struct AuthenticationResponse : Object {
  std::string user, password;
};
struct AuthenticationArgs : Object {
  std::string uri, challenge;
  BOOL cancel = FALSE;
  AuthenticationResponse* response = nullptr;  // held
  Deferral* deferral = nullptr;                // held, once taken
  ~AuthenticationArgs();
};
struct PermissionArgs : Object {
  std::string uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  BOOL user = FALSE;
  // Remains at the engine's default unless the host puts another state, and is logged as "default"
  // in that case.
  COREWEBVIEW2_PERMISSION_STATE permission_state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  Deferral* deferral = nullptr;  // held, once taken
  ~PermissionArgs();
};
struct CertificateErrorArgs : Object {
  std::string uri;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action =
      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
  Deferral* deferral = nullptr;  // held, once taken
  ~CertificateErrorArgs();
};
struct Deferral : Object {
  // The function holds a reference to the event's arguments, which in turn hold this deferral.
  // Complete breaks the circle by moving the function out; a deferral that is not completed keeps
  // both alive, and they show in the count at exit.
  std::function<void()> on_complete;  // run once, in a later turn of the loop
  // Lets when_answered tell a deferral completed inside the handler, which needs no waiting, from
  // one still open.
  bool completed = false;
};
struct ScriptDialogArgs : Object {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  std::string uri, message, default_text, result_text;
  // False until the host calls Accept, so a host that does nothing has dismissed the dialog, or
  // has chosen to stay on the page for a beforeunload.
  bool accepted = false;
  Deferral* deferral = nullptr;  // held, once taken
  ~ScriptDialogArgs() {
    if (deferral) release_object(deferral);
  }
};
// The context menu: its items, the list of them the event hands over, what was clicked.
struct ContextMenuItem : Object {
  std::string name, label;
  INT32 command_id = 0;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  BOOL enabled = TRUE, checked = FALSE;
  // True for an item the host had the environment make. It decides whether the host may enable or
  // disable the item and whether choosing it raises an event.
  bool custom = false;
};
struct ContextMenuItems : Object {
  // The order of the vector is the order of the menu. The host changes it through the collection's
  // insert and remove methods, and what is left is what gets shown.
  std::vector<ContextMenuItem*> items;  // held
  ~ContextMenuItems() {
    for (ContextMenuItem* item : items) release_object(item);
  }
};
struct ContextMenuTarget : Object {
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
  BOOL editable = FALSE, main_frame = TRUE;
  // An empty string means that there was no such thing under the pointer: the Has flags of the
  // target are derived from these strings.
  std::string page_uri, frame_uri, link_uri, link_text, source_uri, selection;
};
struct ContextMenuArgs : Object {
  ContextMenuItems* items = nullptr;    // held
  ContextMenuTarget* target = nullptr;  // held
  POINT location{};
  // Minus one means that the host has chosen nothing. Command ids start at 100, so they cannot be
  // confused with it.
  INT32 selected = -1;
  BOOL handled = FALSE;
  Deferral* deferral = nullptr;  // held, once taken
  ~ContextMenuArgs();
};
struct MoveFocusArgs : Object {
  COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
  BOOL handled = FALSE;
};
ContextMenuArgs::~ContextMenuArgs() {
  if (items) release_object(items);
  if (target) release_object(target);
  if (deferral) release_object(deferral);
}
NewWindowArgs::~NewWindowArgs() {
  if (new_window) new_window->lpVtbl->Release(new_window);
  if (deferral) release_object(deferral);
}
AuthenticationArgs::~AuthenticationArgs() {
  if (response) release_object(response);
  if (deferral) release_object(deferral);
}
ResponseReceivedArgs::~ResponseReceivedArgs() {
  if (request) release_object(request);
  if (response) release_object(response);
}
PermissionArgs::~PermissionArgs() {
  if (deferral) release_object(deferral);
}
CertificateErrorArgs::~CertificateErrorArgs() {
  if (deferral) release_object(deferral);
}

// An unchecked cast: each method names the type that its table was written for. A table given to
// an object of another type would read the wrong members.
template <class T>
T* self_of(void* self) {
  return static_cast<T*>(as_object(self));
}

// Releases a reference that may be null, which release_object does not allow for.
template <class T>
void drop(T* object) {
  if (object) release_object(object);
}

// Names of the event arguments' own types, which a handler receives through its Invoke.
using NavStartIface = ICoreWebView2NavigationStartingEventArgs;

// ---------------------------------------------------------------------------------------------
// Method tables. Each is built once, with the methods the program calls.

#define SELF(T) auto* me = self_of<T>(This)

// The pattern of the tables that follow: a lambda run on first use takes a table of refusals,
// fills in the methods the program calls and returns it, and the static keeps it for the objects
// made later. The methods are lambdas without captures, which is what lets them convert to plain
// function pointers. A method that should be supported is added here.
const ICoreWebView2HttpRequestHeadersVtbl* request_headers_table() {
  static auto* t = [] {
    using I = ICoreWebView2HttpRequestHeaders;
    auto* t = fresh_table<ICoreWebView2HttpRequestHeadersVtbl, I>();
    t->Contains = [](I* This, LPCWSTR name, BOOL* v) -> HRESULT {
      SELF(RequestHeaders);
      if (!name || !v) return E_POINTER;
      *v = me->values.count(narrow(name)) ? TRUE : FALSE;
      return S_OK;
    };
    t->GetHeader = [](I* This, LPCWSTR name, LPWSTR* v) -> HRESULT {
      SELF(RequestHeaders);
      if (!name || !v) return E_POINTER;
      auto it = me->values.find(narrow(name));
      if (it == me->values.end()) {
        *v = nullptr;
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      }
      return hand_out(it->second, v);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2NavigationStartingEventArgsVtbl* navigation_starting_table() {
  static auto* t = [] {
    using I = ICoreWebView2NavigationStartingEventArgs;
    auto* t = fresh_table<ICoreWebView2NavigationStartingEventArgsVtbl, I>();
    t->get_Uri = [](I* This, LPWSTR* uri) -> HRESULT {
      SELF(NavigationStartingArgs);
      return hand_out(me->uri, uri);
    };
    t->get_IsUserInitiated = [](I* This, BOOL* v) -> HRESULT {
      SELF(NavigationStartingArgs);
      if (!v) return E_POINTER;
      *v = me->user;
      return S_OK;
    };
    t->get_IsRedirected = [](I* This, BOOL* v) -> HRESULT {
      SELF(NavigationStartingArgs);
      if (!v) return E_POINTER;
      *v = me->redirected;
      return S_OK;
    };
    t->get_Cancel = [](I* This, BOOL* v) -> HRESULT {
      SELF(NavigationStartingArgs);
      if (!v) return E_POINTER;
      *v = me->cancel;
      return S_OK;
    };
    // Only records the wish. navigate_view reads it after the handlers have returned and then ends
    // the navigation.
    t->put_Cancel = [](I* This, BOOL v) -> HRESULT {
      SELF(NavigationStartingArgs);
      me->cancel = v;
      return S_OK;
    };
    t->get_NavigationId = [](I* This, UINT64* v) -> HRESULT {
      SELF(NavigationStartingArgs);
      if (!v) return E_POINTER;
      *v = me->id;
      return S_OK;
    };
    t->get_RequestHeaders = [](I* This, ICoreWebView2HttpRequestHeaders** v) -> HRESULT {
      SELF(NavigationStartingArgs);
      if (!v) return E_POINTER;
      // A new object with a copy of the headers for each call. Its first reference belongs to the
      // caller, so there is no extra AddRef.
      auto* headers = make<RequestHeaders>(request_headers_table(), "HttpRequestHeaders",
                                           {&IID_ICoreWebView2HttpRequestHeaders});
      headers->values = me->headers;
      *v = reinterpret_cast<ICoreWebView2HttpRequestHeaders*>(headers);
      return S_OK;
    };
    return t;
  }();
  return t;
}

// The table of the second version of the interface. It also serves callers that ask for the first,
// whose slots it begins with.
const ICoreWebView2NavigationCompletedEventArgs2Vtbl* navigation_completed_table() {
  static auto* t = [] {
    using I = ICoreWebView2NavigationCompletedEventArgs2;
    auto* t = fresh_table<ICoreWebView2NavigationCompletedEventArgs2Vtbl, I>();
    t->get_HttpStatusCode = [](I* This, int* v) -> HRESULT {
      SELF(NavigationCompletedArgs);
      if (!v) return E_POINTER;
      *v = me->http_status;
      return S_OK;
    };
    t->get_IsSuccess = [](I* This, BOOL* v) -> HRESULT {
      SELF(NavigationCompletedArgs);
      if (!v) return E_POINTER;
      *v = me->success;
      return S_OK;
    };
    t->get_WebErrorStatus = [](I* This, COREWEBVIEW2_WEB_ERROR_STATUS* v) -> HRESULT {
      SELF(NavigationCompletedArgs);
      if (!v) return E_POINTER;
      *v = me->status;
      return S_OK;
    };
    t->get_NavigationId = [](I* This, UINT64* v) -> HRESULT {
      SELF(NavigationCompletedArgs);
      if (!v) return E_POINTER;
      *v = me->id;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ContentLoadingEventArgsVtbl* content_loading_table() {
  static auto* t = [] {
    using I = ICoreWebView2ContentLoadingEventArgs;
    auto* t = fresh_table<ICoreWebView2ContentLoadingEventArgsVtbl, I>();
    t->get_IsErrorPage = [](I* This, BOOL* v) -> HRESULT {
      SELF(ContentLoadingArgs);
      if (!v) return E_POINTER;
      *v = me->error_page;
      return S_OK;
    };
    t->get_NavigationId = [](I* This, UINT64* v) -> HRESULT {
      SELF(ContentLoadingArgs);
      if (!v) return E_POINTER;
      *v = me->id;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2SourceChangedEventArgsVtbl* source_changed_table() {
  static auto* t = [] {
    using I = ICoreWebView2SourceChangedEventArgs;
    auto* t = fresh_table<ICoreWebView2SourceChangedEventArgsVtbl, I>();
    t->get_IsNewDocument = [](I* This, BOOL* v) -> HRESULT {
      SELF(SourceChangedArgs);
      if (!v) return E_POINTER;
      *v = me->new_document;
      return S_OK;
    };
    return t;
  }();
  return t;
}

// Declared ahead because it needs the deferral's own table, which is built further down.
HRESULT give_deferral(Deferral*& deferral, ICoreWebView2Deferral** out);

const ICoreWebView2NewWindowRequestedEventArgsVtbl* new_window_table() {
  static auto* t = [] {
    using I = ICoreWebView2NewWindowRequestedEventArgs;
    auto* t = fresh_table<ICoreWebView2NewWindowRequestedEventArgsVtbl, I>();
    t->get_Uri = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(NewWindowArgs);
      return hand_out(me->uri, v);
    };
    t->get_IsUserInitiated = [](I* This, BOOL* v) -> HRESULT {
      SELF(NewWindowArgs);
      if (!v) return E_POINTER;
      *v = me->user;
      return S_OK;
    };
    t->get_Handled = [](I* This, BOOL* v) -> HRESULT {
      SELF(NewWindowArgs);
      if (!v) return E_POINTER;
      *v = me->handled;
      return S_OK;
    };
    t->put_Handled = [](I* This, BOOL v) -> HRESULT {
      SELF(NewWindowArgs);
      me->handled = v;
      return S_OK;
    };
    t->GetDeferral = [](I* This, ICoreWebView2Deferral** out) -> HRESULT {
      SELF(NewWindowArgs);
      return give_deferral(me->deferral, out);
    };
    t->put_NewWindow = [](I* This, ICoreWebView2* v) -> HRESULT {
      SELF(NewWindowArgs);
      // The new view is referenced before the old one is released, so that setting the same view
      // twice cannot destroy it in between. Passing null just clears the choice.
      if (v) v->lpVtbl->AddRef(v);
      if (me->new_window) me->new_window->lpVtbl->Release(me->new_window);
      me->new_window = v;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2WebMessageReceivedEventArgsVtbl* web_message_table() {
  static auto* t = [] {
    using I = ICoreWebView2WebMessageReceivedEventArgs;
    auto* t = fresh_table<ICoreWebView2WebMessageReceivedEventArgsVtbl, I>();
    t->get_Source = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(WebMessageArgs);
      return hand_out(me->source, v);
    };
    // The JSON form keeps the quotes of a string: for the message hi this method gives "hi" with
    // its quotes, while the method below gives the two letters alone.
    t->get_WebMessageAsJson = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(WebMessageArgs);
      return hand_out(me->message.dump(), v);
    };
    // Only a message that is a string has its text; anything else is refused, as documented.
    t->TryGetWebMessageAsString = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(WebMessageArgs);
      if (!v) return E_POINTER;
      if (!me->message.is_string()) {
        *v = nullptr;
        return E_INVALIDARG;
      }
      return hand_out(me->message.get<std::string>(), v);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2WebResourceRequestVtbl* request_table() {
  static auto* t = [] {
    using I = ICoreWebView2WebResourceRequest;
    auto* t = fresh_table<ICoreWebView2WebResourceRequestVtbl, I>();
    t->get_Uri = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ResourceRequest);
      return hand_out(me->uri, v);
    };
    t->get_Method = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ResourceRequest);
      return hand_out(me->method, v);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2WebResourceResponseVtbl* response_table() {
  static auto* t = [] {
    using I = ICoreWebView2WebResourceResponse;
    auto* t = fresh_table<ICoreWebView2WebResourceResponseVtbl, I>();
    t->get_StatusCode = [](I* This, int* v) -> HRESULT {
      SELF(ResourceResponse);
      if (!v) return E_POINTER;
      *v = me->status;
      return S_OK;
    };
    t->get_ReasonPhrase = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ResourceResponse);
      return hand_out(me->reason, v);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2WebResourceRequestedEventArgsVtbl* resource_requested_table() {
  static auto* t = [] {
    using I = ICoreWebView2WebResourceRequestedEventArgs;
    auto* t = fresh_table<ICoreWebView2WebResourceRequestedEventArgsVtbl, I>();
    t->get_Request = [](I* This, ICoreWebView2WebResourceRequest** v) -> HRESULT {
      SELF(ResourceRequestedArgs);
      if (!v) return E_POINTER;
      add_ref_object(me->request);
      *v = reinterpret_cast<ICoreWebView2WebResourceRequest*>(me->request);
      return S_OK;
    };
    // With no response set, the pointer is null and the result is still S_OK.
    t->get_Response = [](I* This, ICoreWebView2WebResourceResponse** v) -> HRESULT {
      SELF(ResourceRequestedArgs);
      if (!v) return E_POINTER;
      if (me->response) add_ref_object(me->response);
      *v = reinterpret_cast<ICoreWebView2WebResourceResponse*>(me->response);
      return S_OK;
    };
    // Only a response this environment made can be given: the runtime reads its own objects.
    t->put_Response = [](I* This, ICoreWebView2WebResourceResponse* v) -> HRESULT {
      SELF(ResourceRequestedArgs);
      // The table's address serves as the type check: objects that share it were made by
      // CreateWebResourceResponse, and only then is the cast to ResourceResponse below valid.
      if (v && as_object(v)->vtable != response_table()) return E_INVALIDARG;
      // Referenced before the earlier response is dropped, so that putting the same one again does
      // not destroy it.
      if (v) add_ref_object(as_object(v));
      drop(me->response);
      me->response = v ? self_of<ResourceResponse>(v) : nullptr;
      return S_OK;
    };
    t->get_ResourceContext = [](I* This, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* v) -> HRESULT {
      SELF(ResourceRequestedArgs);
      if (!v) return E_POINTER;
      *v = me->context;
      return S_OK;
    };
    return t;
  }();
  return t;
}

// HTTP's header names are the same in any case.
bool same_name(const std::string& a, const std::string& b) {
  // The lengths are compared first because std::equal reads as many characters from b as a has.
  // The casts are needed because tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const ICoreWebView2HttpResponseHeadersVtbl* response_headers_table() {
  static auto* t = [] {
    using I = ICoreWebView2HttpResponseHeaders;
    auto* t = fresh_table<ICoreWebView2HttpResponseHeadersVtbl, I>();
    // Compares with same_name, so "content-type" finds "Content-Type".
    t->Contains = [](I* This, LPCWSTR name, BOOL* v) -> HRESULT {
      SELF(ResponseHeaders);
      if (!name || !v) return E_POINTER;
      const std::string wanted = narrow(name);
      *v = std::any_of(me->values.begin(), me->values.end(),
                       [&](const auto& h) { return same_name(h.first, wanted); })
               ? TRUE
               : FALSE;
      return S_OK;
    };
    // The first value of that name, as the reference says.
    t->GetHeader = [](I* This, LPCWSTR name, LPWSTR* v) -> HRESULT {
      SELF(ResponseHeaders);
      if (!name || !v) return E_POINTER;
      const std::string wanted = narrow(name);
      for (const auto& header : me->values)
        if (same_name(header.first, wanted)) return hand_out(header.second, v);
      *v = nullptr;
      return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2WebResourceResponseViewVtbl* response_view_table() {
  static auto* t = [] {
    using I = ICoreWebView2WebResourceResponseView;
    auto* t = fresh_table<ICoreWebView2WebResourceResponseViewVtbl, I>();
    t->get_Headers = [](I* This, ICoreWebView2HttpResponseHeaders** v) -> HRESULT {
      SELF(ResponseView);
      if (!v) return E_POINTER;
      // The host gets its own copy of the list, which stays valid after the view of the response
      // is released.
      auto* headers = make<ResponseHeaders>(response_headers_table(), "HttpResponseHeaders",
                                            {&IID_ICoreWebView2HttpResponseHeaders});
      headers->values = me->headers;
      *v = reinterpret_cast<ICoreWebView2HttpResponseHeaders*>(headers);
      return S_OK;
    };
    t->get_StatusCode = [](I* This, int* v) -> HRESULT {
      SELF(ResponseView);
      if (!v) return E_POINTER;
      *v = me->status;
      return S_OK;
    };
    t->get_ReasonPhrase = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ResponseView);
      return hand_out(me->reason, v);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2WebResourceResponseReceivedEventArgsVtbl* response_received_table() {
  static auto* t = [] {
    using I = ICoreWebView2WebResourceResponseReceivedEventArgs;
    auto* t = fresh_table<ICoreWebView2WebResourceResponseReceivedEventArgsVtbl, I>();
    t->get_Request = [](I* This, ICoreWebView2WebResourceRequest** v) -> HRESULT {
      SELF(ResponseReceivedArgs);
      if (!v) return E_POINTER;
      add_ref_object(me->request);
      *v = reinterpret_cast<ICoreWebView2WebResourceRequest*>(me->request);
      return S_OK;
    };
    t->get_Response = [](I* This, ICoreWebView2WebResourceResponseView** v) -> HRESULT {
      SELF(ResponseReceivedArgs);
      if (!v) return E_POINTER;
      add_ref_object(me->response);
      *v = reinterpret_cast<ICoreWebView2WebResourceResponseView*>(me->response);
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2DownloadOperationVtbl* download_table() {
  static auto* t = [] {
    using I = ICoreWebView2DownloadOperation;
    auto* t = fresh_table<ICoreWebView2DownloadOperationVtbl, I>();
    // Handlers for the state are registered on the download itself and not on the view, so
    // fire_download has to keep the operation alive until the state has changed.
    t->add_StateChanged = [](I* This, ICoreWebView2StateChangedEventHandler* h,
                             EventRegistrationToken* token) -> HRESULT {
      return add_handler(This, "download-state-changed", h, token);
    };
    t->remove_StateChanged = [](I* This, EventRegistrationToken token) -> HRESULT {
      return remove_handler(This, "download-state-changed", token);
    };
    t->get_Uri = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(Download);
      return hand_out(me->uri, v);
    };
    t->get_MimeType = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(Download);
      return hand_out(me->mime, v);
    };
    t->get_ContentDisposition = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(Download);
      return hand_out(me->disposition, v);
    };
    t->get_TotalBytesToReceive = [](I* This, INT64* v) -> HRESULT {
      SELF(Download);
      if (!v) return E_POINTER;
      *v = me->total;
      return S_OK;
    };
    t->get_ResultFilePath = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(Download);
      return hand_out(me->path, v);
    };
    t->get_State = [](I* This, COREWEBVIEW2_DOWNLOAD_STATE* v) -> HRESULT {
      SELF(Download);
      if (!v) return E_POINTER;
      *v = me->download_state;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2DownloadStartingEventArgsVtbl* download_starting_table() {
  static auto* t = [] {
    using I = ICoreWebView2DownloadStartingEventArgs;
    auto* t = fresh_table<ICoreWebView2DownloadStartingEventArgsVtbl, I>();
    t->get_DownloadOperation = [](I* This, ICoreWebView2DownloadOperation** v) -> HRESULT {
      SELF(DownloadStartingArgs);
      if (!v) return E_POINTER;
      add_ref_object(me->operation);
      *v = reinterpret_cast<ICoreWebView2DownloadOperation*>(me->operation);
      return S_OK;
    };
    t->get_Cancel = [](I* This, BOOL* v) -> HRESULT {
      SELF(DownloadStartingArgs);
      if (!v) return E_POINTER;
      *v = me->cancel;
      return S_OK;
    };
    t->put_Cancel = [](I* This, BOOL v) -> HRESULT {
      SELF(DownloadStartingArgs);
      me->cancel = v;
      return S_OK;
    };
    t->get_Handled = [](I* This, BOOL* v) -> HRESULT {
      SELF(DownloadStartingArgs);
      if (!v) return E_POINTER;
      *v = me->handled;
      return S_OK;
    };
    t->put_Handled = [](I* This, BOOL v) -> HRESULT {
      SELF(DownloadStartingArgs);
      me->handled = v;
      return S_OK;
    };
    t->get_ResultFilePath = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(DownloadStartingArgs);
      return hand_out(me->path, v);
    };
    // The host's way of moving the file. The path is read once the handlers have returned, and the
    // download is then written there.
    t->put_ResultFilePath = [](I* This, LPCWSTR v) -> HRESULT {
      SELF(DownloadStartingArgs);
      if (!v) return E_INVALIDARG;
      me->path = narrow(v);
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2AcceleratorKeyPressedEventArgsVtbl* accelerator_table() {
  static auto* t = [] {
    using I = ICoreWebView2AcceleratorKeyPressedEventArgs;
    auto* t = fresh_table<ICoreWebView2AcceleratorKeyPressedEventArgsVtbl, I>();
    t->get_KeyEventKind = [](I* This, COREWEBVIEW2_KEY_EVENT_KIND* v) -> HRESULT {
      SELF(AcceleratorArgs);
      if (!v) return E_POINTER;
      *v = me->kind;
      return S_OK;
    };
    t->get_VirtualKey = [](I* This, UINT* v) -> HRESULT {
      SELF(AcceleratorArgs);
      if (!v) return E_POINTER;
      *v = me->key;
      return S_OK;
    };
    t->get_Handled = [](I* This, BOOL* v) -> HRESULT {
      SELF(AcceleratorArgs);
      if (!v) return E_POINTER;
      *v = me->handled;
      return S_OK;
    };
    t->put_Handled = [](I* This, BOOL v) -> HRESULT {
      SELF(AcceleratorArgs);
      me->handled = v;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ProcessFailedEventArgsVtbl* process_failed_table() {
  static auto* t = [] {
    using I = ICoreWebView2ProcessFailedEventArgs;
    auto* t = fresh_table<ICoreWebView2ProcessFailedEventArgsVtbl, I>();
    t->get_ProcessFailedKind = [](I* This, COREWEBVIEW2_PROCESS_FAILED_KIND* v) -> HRESULT {
      SELF(ProcessFailedArgs);
      if (!v) return E_POINTER;
      *v = me->kind;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2DeferralVtbl* deferral_table() {
  static auto* t = [] {
    using I = ICoreWebView2Deferral;
    auto* t = fresh_table<ICoreWebView2DeferralVtbl, I>();
    t->Complete = [](I* This) -> HRESULT {
      SELF(Deferral);
      // The reference allows one Complete; a second is a fault of the host.
      if (me->completed) {
        write_line({{"error", "deferral completed twice"}});
        return E_UNEXPECTED;
      }
      // Marked before the continuation is queued. A deferral completed while the handler still
      // runs has no continuation yet, so nothing is queued, and when_answered finds the mark and
      // goes on at once.
      me->completed = true;
      // Taking the function out leaves the deferral without it, which ends the circle of
      // references with the arguments. It runs in a later turn, so the host's call to Complete
      // returns before the engine acts on the answer.
      if (auto done = std::exchange(me->on_complete, nullptr)) later(std::move(done));
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ScriptDialogOpeningEventArgsVtbl* script_dialog_table() {
  static auto* t = [] {
    using I = ICoreWebView2ScriptDialogOpeningEventArgs;
    auto* t = fresh_table<ICoreWebView2ScriptDialogOpeningEventArgsVtbl, I>();
    t->get_Uri = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ScriptDialogArgs);
      return hand_out(me->uri, v);
    };
    t->get_Kind = [](I* This, COREWEBVIEW2_SCRIPT_DIALOG_KIND* v) -> HRESULT {
      SELF(ScriptDialogArgs);
      if (!v) return E_POINTER;
      *v = me->kind;
      return S_OK;
    };
    t->get_Message = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ScriptDialogArgs);
      return hand_out(me->message, v);
    };
    // Only sets the mark. The page goes on when the handler returns or its deferral is completed,
    // so the host can still set the prompt's text after accepting.
    t->Accept = [](I* This) -> HRESULT {
      SELF(ScriptDialogArgs);
      me->accepted = true;
      return S_OK;
    };
    t->get_DefaultText = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ScriptDialogArgs);
      return hand_out(me->default_text, v);
    };
    t->get_ResultText = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ScriptDialogArgs);
      return hand_out(me->result_text, v);
    };
    t->put_ResultText = [](I* This, LPCWSTR v) -> HRESULT {
      SELF(ScriptDialogArgs);
      if (!v) return E_INVALIDARG;
      me->result_text = narrow(v);
      return S_OK;
    };
    t->GetDeferral = [](I* This, ICoreWebView2Deferral** out) -> HRESULT {
      SELF(ScriptDialogArgs);
      if (!out) return E_POINTER;
      // The same deferral is given out however often it is asked for, with one more reference for
      // each caller.
      if (!me->deferral)
        me->deferral = make<Deferral>(deferral_table(), "Deferral", {&IID_ICoreWebView2Deferral});
      add_ref_object(me->deferral);
      *out = reinterpret_cast<ICoreWebView2Deferral*>(me->deferral);
      return S_OK;
    };
    return t;
  }();
  return t;
}

// The deferral of an event's arguments, made when first asked for.
HRESULT give_deferral(Deferral*& deferral, ICoreWebView2Deferral** out) {
  if (!out) return E_POINTER;
  // Takes the arguments' own pointer by reference and fills it the first time, so the arguments
  // keep one reference and the host gets another. A second request returns the same deferral,
  // which can be completed once.
  if (!deferral)
    deferral = make<Deferral>(deferral_table(), "Deferral", {&IID_ICoreWebView2Deferral});
  add_ref_object(deferral);
  *out = reinterpret_cast<ICoreWebView2Deferral*>(deferral);
  return S_OK;
}

// Runs `done` once the host has answered an event with these arguments: now, or when it
// completes the deferral it took. `done` gets whether it was deferred.
template <class Args>
void when_answered(Args* args, std::function<void(bool)> done) {
  // Three cases: with no deferral, done runs now with false; with one completed inside the
  // handler, it runs now with true; with one still open, it runs after Complete, also with true.
  if (args->deferral && !args->deferral->completed) {
    // Counted so that busy holds back the next event of the script until the host has answered
    // this one.
    ++state().deferrals_pending;
    // The callers drop their own reference right after this call, so the waiting function needs
    // one of its own. It is given back once done has run.
    add_ref_object(args);
    args->deferral->on_complete = [args, done] {
      --state().deferrals_pending;
      done(true);
      drop(args);
    };
  } else {
    done(args->deferral != nullptr);
  }
}

const ICoreWebView2BasicAuthenticationResponseVtbl* authentication_response_table() {
  static auto* t = [] {
    using I = ICoreWebView2BasicAuthenticationResponse;
    auto* t = fresh_table<ICoreWebView2BasicAuthenticationResponseVtbl, I>();
    t->get_UserName = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(AuthenticationResponse);
      return hand_out(me->user, v);
    };
    // Replaces the user name in the response object that belongs to the event's arguments. Nothing
    // is sent; the name is logged when the event has been answered.
    t->put_UserName = [](I* This, LPCWSTR v) -> HRESULT {
      SELF(AuthenticationResponse);
      if (!v) return E_INVALIDARG;
      me->user = narrow(v);
      return S_OK;
    };
    t->get_Password = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(AuthenticationResponse);
      return hand_out(me->password, v);
    };
    t->put_Password = [](I* This, LPCWSTR v) -> HRESULT {
      SELF(AuthenticationResponse);
      if (!v) return E_INVALIDARG;
      me->password = narrow(v);
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2BasicAuthenticationRequestedEventArgsVtbl* authentication_table() {
  static auto* t = [] {
    using I = ICoreWebView2BasicAuthenticationRequestedEventArgs;
    auto* t = fresh_table<ICoreWebView2BasicAuthenticationRequestedEventArgsVtbl, I>();
    t->get_Uri = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(AuthenticationArgs);
      return hand_out(me->uri, v);
    };
    t->get_Challenge = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(AuthenticationArgs);
      return hand_out(me->challenge, v);
    };
    t->get_Response = [](I* This, ICoreWebView2BasicAuthenticationResponse** v) -> HRESULT {
      SELF(AuthenticationArgs);
      if (!v) return E_POINTER;
      add_ref_object(me->response);
      *v = reinterpret_cast<ICoreWebView2BasicAuthenticationResponse*>(me->response);
      return S_OK;
    };
    t->get_Cancel = [](I* This, BOOL* v) -> HRESULT {
      SELF(AuthenticationArgs);
      if (!v) return E_POINTER;
      *v = me->cancel;
      return S_OK;
    };
    t->put_Cancel = [](I* This, BOOL v) -> HRESULT {
      SELF(AuthenticationArgs);
      me->cancel = v;
      return S_OK;
    };
    t->GetDeferral = [](I* This, ICoreWebView2Deferral** out) -> HRESULT {
      SELF(AuthenticationArgs);
      return give_deferral(me->deferral, out);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2PermissionRequestedEventArgsVtbl* permission_table() {
  static auto* t = [] {
    using I = ICoreWebView2PermissionRequestedEventArgs;
    auto* t = fresh_table<ICoreWebView2PermissionRequestedEventArgsVtbl, I>();
    t->get_Uri = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(PermissionArgs);
      return hand_out(me->uri, v);
    };
    t->get_PermissionKind = [](I* This, COREWEBVIEW2_PERMISSION_KIND* v) -> HRESULT {
      SELF(PermissionArgs);
      if (!v) return E_POINTER;
      *v = me->kind;
      return S_OK;
    };
    t->get_IsUserInitiated = [](I* This, BOOL* v) -> HRESULT {
      SELF(PermissionArgs);
      if (!v) return E_POINTER;
      *v = me->user;
      return S_OK;
    };
    t->get_State = [](I* This, COREWEBVIEW2_PERMISSION_STATE* v) -> HRESULT {
      SELF(PermissionArgs);
      if (!v) return E_POINTER;
      *v = me->permission_state;
      return S_OK;
    };
    t->put_State = [](I* This, COREWEBVIEW2_PERMISSION_STATE v) -> HRESULT {
      SELF(PermissionArgs);
      me->permission_state = v;
      return S_OK;
    };
    t->GetDeferral = [](I* This, ICoreWebView2Deferral** out) -> HRESULT {
      SELF(PermissionArgs);
      return give_deferral(me->deferral, out);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl* certificate_error_table() {
  static auto* t = [] {
    using I = ICoreWebView2ServerCertificateErrorDetectedEventArgs;
    auto* t = fresh_table<ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl, I>();
    t->get_ErrorStatus = [](I* This, COREWEBVIEW2_WEB_ERROR_STATUS* v) -> HRESULT {
      SELF(CertificateErrorArgs);
      if (!v) return E_POINTER;
      *v = me->status;
      return S_OK;
    };
    t->get_RequestUri = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(CertificateErrorArgs);
      return hand_out(me->uri, v);
    };
    t->get_Action = [](I* This, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* v) -> HRESULT {
      SELF(CertificateErrorArgs);
      if (!v) return E_POINTER;
      *v = me->action;
      return S_OK;
    };
    t->put_Action = [](I* This, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION v) -> HRESULT {
      SELF(CertificateErrorArgs);
      me->action = v;
      return S_OK;
    };
    t->GetDeferral = [](I* This, ICoreWebView2Deferral** out) -> HRESULT {
      SELF(CertificateErrorArgs);
      return give_deferral(me->deferral, out);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ContextMenuItemVtbl* context_menu_item_table() {
  static auto* t = [] {
    using I = ICoreWebView2ContextMenuItem;
    auto* t = fresh_table<ICoreWebView2ContextMenuItemVtbl, I>();
    t->get_Name = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ContextMenuItem);
      return hand_out(me->name, v);
    };
    t->get_Label = [](I* This, LPWSTR* v) -> HRESULT {
      SELF(ContextMenuItem);
      return hand_out(me->label, v);
    };
    t->get_CommandId = [](I* This, INT32* v) -> HRESULT {
      SELF(ContextMenuItem);
      if (!v) return E_POINTER;
      *v = me->command_id;
      return S_OK;
    };
    t->get_Kind = [](I* This, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* v) -> HRESULT {
      SELF(ContextMenuItem);
      if (!v) return E_POINTER;
      *v = me->kind;
      return S_OK;
    };
    t->get_IsEnabled = [](I* This, BOOL* v) -> HRESULT {
      SELF(ContextMenuItem);
      if (!v) return E_POINTER;
      *v = me->enabled;
      return S_OK;
    };
    // The reference: only a custom item's enabled state is the host's to set.
    t->put_IsEnabled = [](I* This, BOOL v) -> HRESULT {
      SELF(ContextMenuItem);
      if (!me->custom) return E_INVALIDARG;
      me->enabled = v;
      return S_OK;
    };
    t->add_CustomItemSelected = [](I* This, ICoreWebView2CustomItemSelectedEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
      return add_handler(This, "custom-item-selected", h, token);
    };
    t->remove_CustomItemSelected = [](I* This, EventRegistrationToken token) -> HRESULT {
      return remove_handler(This, "custom-item-selected", token);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ContextMenuItemCollectionVtbl* context_menu_items_table() {
  static auto* t = [] {
    using I = ICoreWebView2ContextMenuItemCollection;
    auto* t = fresh_table<ICoreWebView2ContextMenuItemCollectionVtbl, I>();
    t->get_Count = [](I* This, UINT32* v) -> HRESULT {
      SELF(ContextMenuItems);
      if (!v) return E_POINTER;
      *v = static_cast<UINT32>(me->items.size());
      return S_OK;
    };
    t->GetValueAtIndex = [](I* This, UINT32 index, ICoreWebView2ContextMenuItem** v) -> HRESULT {
      SELF(ContextMenuItems);
      if (!v) return E_POINTER;
      // Reading and removing need an index of an existing item. Inserting, below, also accepts an
      // index equal to the count, which appends.
      if (index >= me->items.size()) return E_INVALIDARG;
      add_ref_object(me->items[index]);
      *v = reinterpret_cast<ICoreWebView2ContextMenuItem*>(me->items[index]);
      return S_OK;
    };
    t->RemoveValueAtIndex = [](I* This, UINT32 index) -> HRESULT {
      SELF(ContextMenuItems);
      if (index >= me->items.size()) return E_INVALIDARG;
      // Gives up the collection's reference. The item lives on if the host still holds it, for
      // example to insert it again elsewhere.
      release_object(me->items[index]);
      me->items.erase(me->items.begin() + index);
      return S_OK;
    };
    t->InsertValueAtIndex = [](I* This, UINT32 index, ICoreWebView2ContextMenuItem* v) -> HRESULT {
      SELF(ContextMenuItems);
      if (!v) return E_POINTER;
      if (index > me->items.size()) return E_INVALIDARG;
      // Only items of this engine: the engine's own, or one the environment made.
      auto* item = self_of<ContextMenuItem>(v);
      // The collection takes its own reference, so the host may release the item it inserted and
      // the item still works when the user chooses it.
      add_ref_object(item);
      me->items.insert(me->items.begin() + index, item);
      return S_OK;
    };
    return t;
  }();
  return t;
}

#define TARGET_TEXT(Name, member)                     \
  t->get_##Name = [](I* This, LPWSTR* v) -> HRESULT { \
    SELF(ContextMenuTarget);                          \
    return hand_out(me->member, v);                   \
  }
// Takes an expression over me, not just a member, so that the flags for a link, a source or a
// selection can be derived from whether their text is empty.
#define TARGET_FLAG(Name, expression)               \
  t->get_##Name = [](I* This, BOOL* v) -> HRESULT { \
    SELF(ContextMenuTarget);                        \
    if (!v) return E_POINTER;                       \
    *v = (expression) ? TRUE : FALSE;               \
    return S_OK;                                    \
  }

const ICoreWebView2ContextMenuTargetVtbl* context_menu_target_table() {
  static auto* t = [] {
    using I = ICoreWebView2ContextMenuTarget;
    auto* t = fresh_table<ICoreWebView2ContextMenuTargetVtbl, I>();
    t->get_Kind = [](I* This, COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* v) -> HRESULT {
      SELF(ContextMenuTarget);
      if (!v) return E_POINTER;
      *v = me->kind;
      return S_OK;
    };
    TARGET_FLAG(IsEditable, me->editable);
    TARGET_FLAG(IsRequestedForMainFrame, me->main_frame);
    TARGET_TEXT(PageUri, page_uri);
    TARGET_TEXT(FrameUri, frame_uri);
    TARGET_FLAG(HasLinkUri, !me->link_uri.empty());
    TARGET_TEXT(LinkUri, link_uri);
    TARGET_FLAG(HasLinkText, !me->link_text.empty());
    TARGET_TEXT(LinkText, link_text);
    TARGET_FLAG(HasSourceUri, !me->source_uri.empty());
    TARGET_TEXT(SourceUri, source_uri);
    TARGET_FLAG(HasSelection, !me->selection.empty());
    TARGET_TEXT(SelectionText, selection);
    return t;
  }();
  return t;
}

const ICoreWebView2ContextMenuRequestedEventArgsVtbl* context_menu_args_table() {
  static auto* t = [] {
    using I = ICoreWebView2ContextMenuRequestedEventArgs;
    auto* t = fresh_table<ICoreWebView2ContextMenuRequestedEventArgsVtbl, I>();
    t->get_MenuItems = [](I* This, ICoreWebView2ContextMenuItemCollection** v) -> HRESULT {
      SELF(ContextMenuArgs);
      if (!v) return E_POINTER;
      add_ref_object(me->items);
      *v = reinterpret_cast<ICoreWebView2ContextMenuItemCollection*>(me->items);
      return S_OK;
    };
    t->get_ContextMenuTarget = [](I* This, ICoreWebView2ContextMenuTarget** v) -> HRESULT {
      SELF(ContextMenuArgs);
      if (!v) return E_POINTER;
      add_ref_object(me->target);
      *v = reinterpret_cast<ICoreWebView2ContextMenuTarget*>(me->target);
      return S_OK;
    };
    t->get_Location = [](I* This, POINT* v) -> HRESULT {
      SELF(ContextMenuArgs);
      if (!v) return E_POINTER;
      *v = me->location;
      return S_OK;
    };
    t->get_SelectedCommandId = [](I* This, INT32* v) -> HRESULT {
      SELF(ContextMenuArgs);
      if (!v) return E_POINTER;
      *v = me->selected;
      return S_OK;
    };
    // Stores the id without looking for it among the items. It takes effect after the event has
    // been answered, and only if the host also marked the event as handled.
    t->put_SelectedCommandId = [](I* This, INT32 v) -> HRESULT {
      SELF(ContextMenuArgs);
      me->selected = v;
      return S_OK;
    };
    t->get_Handled = [](I* This, BOOL* v) -> HRESULT {
      SELF(ContextMenuArgs);
      if (!v) return E_POINTER;
      *v = me->handled;
      return S_OK;
    };
    t->put_Handled = [](I* This, BOOL v) -> HRESULT {
      SELF(ContextMenuArgs);
      me->handled = v;
      return S_OK;
    };
    t->GetDeferral = [](I* This, ICoreWebView2Deferral** out) -> HRESULT {
      SELF(ContextMenuArgs);
      return give_deferral(me->deferral, out);
    };
    return t;
  }();
  return t;
}

const ICoreWebView2MoveFocusRequestedEventArgsVtbl* move_focus_table() {
  static auto* t = [] {
    using I = ICoreWebView2MoveFocusRequestedEventArgs;
    auto* t = fresh_table<ICoreWebView2MoveFocusRequestedEventArgsVtbl, I>();
    t->get_Reason = [](I* This, COREWEBVIEW2_MOVE_FOCUS_REASON* v) -> HRESULT {
      SELF(MoveFocusArgs);
      if (!v) return E_POINTER;
      *v = me->reason;
      return S_OK;
    };
    t->get_Handled = [](I* This, BOOL* v) -> HRESULT {
      SELF(MoveFocusArgs);
      if (!v) return E_POINTER;
      *v = me->handled;
      return S_OK;
    };
    t->put_Handled = [](I* This, BOOL v) -> HRESULT {
      SELF(MoveFocusArgs);
      me->handled = v;
      return S_OK;
    };
    return t;
  }();
  return t;
}

ContextMenuItem* make_menu_item(const std::string& name, const std::string& label,
                                COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind, INT32 command_id) {
  // For the engine's own items and the host's alike. The item starts enabled and not custom, and
  // its one reference goes to the caller.
  auto* item = make<ContextMenuItem>(context_menu_item_table(), "ContextMenuItem",
                                     {&IID_ICoreWebView2ContextMenuItem});
  item->name = name;
  item->label = label;
  item->kind = kind;
  item->command_id = command_id;
  return item;
}

void log_setting(const char* name, Json value) {
  write_line({{"call", "settings"}, {"name", name}, {"value", std::move(value)}});
}

// Only setters are filled in, so reading a setting back is refused and logged. The values go to
// the log; just one of them changes how this DLL behaves, the one for script dialogs.
const ICoreWebView2Settings2Vtbl* settings_table() {
  static auto* t = [] {
    using I = ICoreWebView2Settings2;
    auto* t = fresh_table<ICoreWebView2Settings2Vtbl, I>();
    t->put_AreDevToolsEnabled = [](I*, BOOL v) -> HRESULT {
      log_setting("AreDevToolsEnabled", v != FALSE);
      return S_OK;
    };
    t->put_AreDefaultScriptDialogsEnabled = [](I* This, BOOL v) -> HRESULT {
      SELF(Settings);
      log_setting("AreDefaultScriptDialogsEnabled", v != FALSE);
      // Stored in the view, where ask_script_dialog reads it: once this is off, dialogs reach the
      // host's handler.
      if (me->view) me->view->default_dialogs = v != FALSE;
      return S_OK;
    };
    t->put_IsStatusBarEnabled = [](I*, BOOL v) -> HRESULT {
      log_setting("IsStatusBarEnabled", v != FALSE);
      return S_OK;
    };
    t->put_AreDefaultContextMenusEnabled = [](I*, BOOL v) -> HRESULT {
      log_setting("AreDefaultContextMenusEnabled", v != FALSE);
      return S_OK;
    };
    t->put_IsBuiltInErrorPageEnabled = [](I*, BOOL v) -> HRESULT {
      log_setting("IsBuiltInErrorPageEnabled", v != FALSE);
      return S_OK;
    };
    t->put_IsZoomControlEnabled = [](I*, BOOL v) -> HRESULT {
      log_setting("IsZoomControlEnabled", v != FALSE);
      return S_OK;
    };
    t->put_AreHostObjectsAllowed = [](I*, BOOL v) -> HRESULT {
      log_setting("AreHostObjectsAllowed", v != FALSE);
      return S_OK;
    };
    t->put_UserAgent = [](I*, LPCWSTR v) -> HRESULT {
      log_setting("UserAgent", narrow(v));
      return S_OK;
    };
    return t;
  }();
  return t;
}

// ---------------------------------------------------------------------------------------------
// Handlers

HRESULT add_handler(void* self, const char* event, void* handler, EventRegistrationToken* token) {
  // Both the handler and the place for its token are required; without either, nothing is
  // registered or logged.
  if (!handler || !token) return E_POINTER;
  Object* object = as_object(self);
  auto* unknown = static_cast<IUnknown*>(handler);
  unknown->lpVtbl->AddRef(unknown);
  // Registering the same handler twice makes two entries with two tokens, and the handler is then
  // called twice for each event.
  const std::int64_t value = state().next_token++;
  object->handlers.push_back({event, value, unknown});
  token->value = value;
  write_line(
      {{"call", "add-handler"}, {"object", object->type}, {"event", event}, {"token", value}});
  return S_OK;
}

HRESULT remove_handler(void* self, const char* event, EventRegistrationToken token) {
  Object* object = as_object(self);
  // The token alone would identify the entry, but the event is compared too, so a token handed to
  // the remove method of a different event is not found.
  auto it = std::find_if(
      object->handlers.begin(), object->handlers.end(),
      [&](const Registration& r) { return r.event == event && r.token == token.value; });
  write_line({{"call", "remove-handler"},
              {"object", object->type},
              {"event", event},
              {"token", token.value},
              {"found", it != object->handlers.end()}});
  // An unknown token still gives S_OK. The mistake shows in the log, in the line just written, as
  // "found": false.
  if (it == object->handlers.end()) return S_OK;
  // The entry is erased before the handler is released. The release may run the program's own
  // destructor, which may call back into this object, and the list must be in order by then.
  IUnknown* handler = it->handler;
  object->handlers.erase(it);
  handler->lpVtbl->Release(handler);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Navigation

View* view_by_number(int number) {
  // A view leaves the list as it is destroyed, so a pointer found here is to a living object,
  // though it may be closed or dead. Null means that the number is unknown or the view is gone.
  for (View* v : state().views)
    if (v->number == number) return v;
  return nullptr;
}

// The view the script's events go to: the one it names, or the first that still works.
View* target_view(const Json& event) {
  // A view that the event names is returned even if it is closed or dead; without a name, closed
  // and dead ones are passed over in the order in which they were made.
  if (event.contains("view")) return view_by_number(event["view"].get<int>());
  for (View* v : state().views)
    if (usable(v)) return v;
  return nullptr;
}

ICoreWebView2* as_core(View* view) {
  // The same address under the SDK's type. No reference is added, so whoever hands it to the
  // program for keeping must add one.
  return reinterpret_cast<ICoreWebView2*>(view);
}

bool matches(const std::string& pattern, const std::string& text) {
  // The filter's wildcard: '*' for any run of characters, as the reference describes.
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  // On a mismatch the search goes back to the last star and lets it take one more character. With
  // "a*c" on "abcc": the a matches, the star first takes nothing, then the b; the first c matches
  // but text is left over, so the star also takes that c, and the second one ends both strings.
  while (t < text.size()) {
    // Tested before the plain comparison, so that a star in the pattern is a wildcard even where
    // the text has a star as well. mark remembers where in the text the star's run may still be
    // extended.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A name that is not one of the two worker kinds counts as a document, which is also the default
// of the script's events.
std::uint32_t source_kind(const std::string& name) {
  if (name == "shared-worker") return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
  if (name == "service-worker")
    return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
  return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
}

std::string read_stream(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  LARGE_INTEGER zero{};
  // The program may have left its stream at the end after writing to it. Without the seek back to
  // the start, the body would then be read as empty.
  stream->lpVtbl->Seek(stream, zero, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  for (;;) {
    ULONG read = 0;
    const HRESULT result = stream->lpVtbl->Read(stream, buffer, sizeof buffer, &read);
    // The bytes are kept before the result is looked at, so a last read that delivers something
    // and also reports an error is not lost.
    if (read) bytes.append(buffer, read);
    if (FAILED(result) || read == 0) break;
  }
  return bytes;
}

Json headers_of(const std::string& text) {
  Json headers = Json::object();
  std::size_t start = 0;
  // From "Content-Type: text/html" CR LF "X: 1" this makes two members, "text/html" and "1". The
  // last line needs no CR LF, lines without a colon are skipped, and where a name comes twice the
  // later value replaces the earlier one.
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // Takes off the spaces after the colon. For a value made of nothing but spaces the search
      // gives npos, and the erase then empties it.
      value.erase(0, value.find_first_not_of(' '));
      headers[line.substr(0, colon)] = value;
    }
    start = end + 2;
  }
  return headers;
}

// Asks the program's handler for a resource, if one of its filters covers it. The answer: the
// response it gave, or null when it gave none or no filter covers the address.
Json request_resource(View* view, const std::string& uri, const std::string& kind,
                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, bool* served) {
  *served = false;
  const std::uint32_t wanted = source_kind(kind);
  // A filter counts if it names the kind of source and its pattern matches the whole address. The
  // kind matters for workers: a filter added through the older method covers documents alone.
  const bool covered = std::any_of(
      view->filters.begin(), view->filters.end(),
      [&](const Filter& f) { return (f.source_kinds & wanted) && matches(f.pattern, uri); });
  Json line = {{"event", "web-resource-requested"},
               {"view", view->number},
               {"uri", uri},
               {"source_kind", kind},
               {"filtered", covered}};
  // Without a matching filter the program is not asked at all. The log line says so, which tells
  // this case from a handler that ran and gave no response.
  if (!covered) {
    line["response"] = nullptr;
    write_line(line);
    return line;
  }
  auto* request = make<ResourceRequest>(request_table(), "WebResourceRequest",
                                        {&IID_ICoreWebView2WebResourceRequest});
  request->uri = uri;
  auto* args =
      make<ResourceRequestedArgs>(resource_requested_table(), "WebResourceRequestedEventArgs",
                                  {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  // The reference that make returned passes to the arguments here. It is given back at the end of
  // the function.
  args->request = request;
  args->context = context;
  fire<ICoreWebView2WebResourceRequestedEventHandler>(
      view, "web-resource-requested", as_core(view),
      reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
  if (ResourceResponse* response = args->response) {
    // The log gets a hash and a size instead of the body, so a test can compare what was served
    // without the log holding whole documents.
    const std::string body = read_stream(response->content);
    line["response"] = {{"status", response->status},
                        {"reason", response->reason},
                        {"headers", headers_of(response->headers)},
                        {"sha256", sha256(body)},
                        {"bytes", body.size()}};
    *served = true;
  } else {
    line["response"] = nullptr;
  }
  write_line(line);
  drop(args->request);
  drop(args->response);
  // The references have just been given back, so the pointers are cleared before the arguments are
  // released in turn.
  args->request = nullptr;
  args->response = nullptr;
  drop(args);
  return line;
}

// Ends a navigation in the eyes of the program. The log line is written before the handlers run,
// so calls they make in response come after it in the log. The view's own record of the navigation
// is not touched here; navigate_view clears it beforehand.
void fire_completed(View* view, std::uint64_t id, bool success,
                    COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status = 0) {
  auto* args =
      make<NavigationCompletedArgs>(navigation_completed_table(), "NavigationCompletedEventArgs",
                                    {&IID_ICoreWebView2NavigationCompletedEventArgs,
                                     &IID_ICoreWebView2NavigationCompletedEventArgs2});
  args->success = success;
  args->status = status;
  args->id = id;
  args->http_status = http_status;
  write_line({{"event", "navigation-completed"},
              {"view", view->number},
              {"navigation_id", id},
              {"success", success},
              {"web_error_status", static_cast<int>(status)},
              {"http_status", http_status}});
  fire<ICoreWebView2NavigationCompletedEventHandler>(
      view, "navigation-completed", as_core(view),
      reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
  drop(args);
}

const char* dialog_kind_name(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      return "confirm";
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
      return "prompt";
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
      return "beforeunload";
    // A beforeunload and a prompt have names of their own; an alert, or a kind not listed, is
    // "alert".
    default:
      return "alert";
  }
}

// The page opens a dialog: ScriptDialogOpening, raised only when the host turned the engine's
// own dialogs off. The page's script waits for the answer: until the handler returns or, if it
// took a deferral, until it completes it. `answered` then gets whether the host accepted and the
// prompt's text.
void ask_script_dialog(View* view, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& uri,
                       const std::string& message, const std::string& default_text,
                       std::function<void(bool, std::string)> answered) {
  Json line = {{"event", "script-dialog"},
               {"view", view->number},
               {"kind", dialog_kind_name(kind)},
               {"uri", uri}};
  if (view->default_dialogs) {
    // The engine's own dialog, which nobody here answers: taken as OK, and Leave.
    line["default_dialog"] = true;
    write_line(line);
    // Answered within this call, without a turn of the loop, so the caller's function may run
    // before ask_script_dialog returns.
    answered(true, default_text);
    return;
  }
  auto* args = make<ScriptDialogArgs>(script_dialog_table(), "ScriptDialogOpeningEventArgs",
                                      {&IID_ICoreWebView2ScriptDialogOpeningEventArgs});
  args->kind = kind;
  args->uri = uri;
  args->message = message;
  args->default_text = default_text;
  fire<ICoreWebView2ScriptDialogOpeningEventHandler>(
      view, "script-dialog-opening", as_core(view),
      reinterpret_cast<ICoreWebView2ScriptDialogOpeningEventArgs*>(args));
  // Called once, now or from the deferral. It is mutable because it completes its own copy of the
  // log line, so the line is written with the answer and not when the dialog opens.
  auto finish = [args, line, answered](bool deferred) mutable {
    line["deferred"] = deferred;
    line["accepted"] = args->accepted;
    if (args->kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT)
      line["result_text"] = args->result_text;
    write_line(line);
    answered(args->accepted, args->result_text);
  };
  // The same three cases as in when_answered: an open deferral keeps the arguments alive and holds
  // the script; otherwise the dialog is finished now, with "deferred" true if the host took a
  // deferral and completed it in its handler.
  if (args->deferral && !args->deferral->completed) {
    ++state().deferrals_pending;
    add_ref_object(args);
    args->deferral->on_complete = [args, finish]() mutable {
      --state().deferrals_pending;
      finish(true);
      drop(args);
    };
  } else {
    finish(args->deferral != nullptr);
  }
  drop(args);
}

// The web error status of a request to `uri` that the script has made fail, or 0.
int scripted_failure(const std::string& uri) {
  // Found by the exact address in its normalised form; take_line stores it that way. Each failure
  // uses up one of the times: with 2, two requests fail and the third goes through.
  auto it = state().failing.find(uri);
  if (it == state().failing.end() || it->second.second <= 0) return 0;
  --it->second.second;
  return it->second.first;
}

// A top-level navigation from its start: NavigationStarting; unless cancelled, the request (the
// program's resource handler for an address its filters cover); then SourceChanged,
// ContentLoading and NavigationCompleted, as Microsoft's navigation-events page orders them.
// Each step runs in a later turn of the message loop, as the runtime's events arrive.
// Where the script has the server of `uri` redirect it, or nothing.
std::optional<std::string> scripted_redirect(const std::string& uri) {
  auto it = state().redirecting.find(uri);
  // A used-up entry stays in the map with a count of 0 and is treated as if the address had not
  // been listed.
  if (it == state().redirecting.end() || it->second.second <= 0) return std::nullopt;
  --it->second.second;
  return it->second.first;
}

// What the server of the network document `uri` answers: the script's answer while it lasts,
// else 200 with no headers.
State::Answer scripted_answer(const std::string& uri) {
  auto it = state().answering.find(uri);
  // The empty braces give the default Answer, so a network address needs no line in the script to
  // load.
  if (it == state().answering.end() || it->second.times <= 0) return {};
  --it->second.times;
  return it->second;
}

bool network_address(const std::string& uri) {
  // Compares in lower case only, which is enough for addresses that have been through normalise.
  return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

// WebResourceResponseReceived for a document's request that the network answered, the page's or
// a frame's: the reference raises it for every request, with no word of which frame asked.
void fire_response_received(View* view, const std::string& uri, const State::Answer& answer,
                            const char* of) {
  auto* request = make<ResourceRequest>(request_table(), "WebResourceRequest",
                                        {&IID_ICoreWebView2WebResourceRequest});
  request->uri = uri;
  auto* response = make<ResponseView>(response_view_table(), "WebResourceResponseView",
                                      {&IID_ICoreWebView2WebResourceResponseView});
  response->status = answer.status;
  response->headers = answer.headers;
  auto* args =
      make<ResponseReceivedArgs>(response_received_table(), "WebResourceResponseReceivedEventArgs",
                                 {&IID_ICoreWebView2WebResourceResponseReceivedEventArgs});
  // Request and response now belong to the arguments, whose destructor releases them, so the
  // single drop at the end is enough.
  args->request = request;
  args->response = response;
  // A JSON object for the log: of a repeated header it keeps the last value, while the list the
  // host reads keeps them all.
  Json headers = Json::object();
  for (const auto& header : answer.headers) headers[header.first] = header.second;
  write_line({{"event", "web-resource-response-received"},
              {"view", view->number},
              {"uri", uri},
              {"of", of},
              {"status", answer.status},
              {"headers", headers}});
  fire<ICoreWebView2WebResourceResponseReceivedEventHandler>(
      view, "web-resource-response-received", as_core(view),
      reinterpret_cast<ICoreWebView2WebResourceResponseReceivedEventArgs*>(args));
  drop(args);
}

// `continues`: a redirect, which goes on as the same navigation, with its id, as the reference
// says of a redirect's NavigationStarting.
void navigate_view(View* view, const std::string& requested, bool user, bool redirected,
                   const std::string& cause, const std::string& referrer = "", int fails_with = 0,
                   int certificate_error = 0, std::uint64_t continues = 0) {
  // Tasks call this with whatever view_by_number found, so a null, closed or dead view ends the
  // navigation here without an event.
  if (!usable(view)) return;
  if (view->hung) {
    // The page's process does not answer: the navigation never gets as far as starting.
    write_line({{"event", "navigation-held"}, {"view", view->number}, {"uri", requested}});
    return;
  }
  if (view->guards_unload) {
    // The document's beforeunload runs first; the navigation starts only if the page lets go,
    // and otherwise never starts at all.
    const int number = view->number;
    ask_script_dialog(
        view, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, view->source, "", "",
        [=](bool leave, std::string) {
          // The answer may come much later, after a deferral, so the view is looked up again by
          // its number.
          View* v = view_by_number(number);
          if (!usable(v)) return;
          if (!leave) {
            write_line({{"event", "navigation-abandoned"}, {"view", number}, {"uri", requested}});
            return;
          }
          // Cleared before the navigation starts again, or the same question would be asked once
          // more by the call below, without end.
          v->guards_unload = false;
          navigate_view(v, requested, user, redirected, cause, referrer, fails_with,
                        certificate_error);
        });
    return;
  }
  // From here on, events, the script's tables and the program's own comparison work with the
  // normalised address, not with the text that was asked for.
  const std::string uri = normalise(requested);
  // Giving the view a new id is what abandons an earlier navigation: its queued steps compare
  // their own id with the view's and stop when the two differ. A redirect passes its id in and so
  // counts as the same navigation.
  const std::uint64_t id = continues ? continues : state().next_navigation++;
  view->navigation = id;
  auto* args =
      make<NavigationStartingArgs>(navigation_starting_table(), "NavigationStartingEventArgs",
                                   {&IID_ICoreWebView2NavigationStartingEventArgs});
  args->uri = uri;
  args->user = user;
  args->redirected = redirected;
  args->id = id;
  // The header is there only when the script gave a referrer; otherwise Contains says no.
  if (!referrer.empty()) args->headers["Referer"] = referrer;
  fire<ICoreWebView2NavigationStartingEventHandler>(
      view, "navigation-starting", as_core(view),
      reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
  // Copied out, because the arguments may be destroyed by the drop that follows.
  const bool cancelled = args->cancel != FALSE;
  drop(args);
  write_line({{"event", "navigation-starting"},
              {"view", view->number},
              {"uri", uri},
              {"cause", cause},
              {"user_initiated", user},
              {"redirect", redirected},
              {"navigation_id", id},
              {"cancel", cancelled}});
  // The handler may have closed the controller. Nothing more is fired on a view that is closed or
  // dead.
  if (!usable(view)) return;
  if (cancelled) {
    if (view->navigation == id) view->navigation = 0;
    // A cancelled navigation still completes, as unsuccessful with the status for a cancelled
    // operation. There is no SourceChanged or ContentLoading, and the view keeps its old address.
    fire_completed(view, id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    return;
  }
  const int number = view->number;
  if (certificate_error) {
    // The server's certificate cannot be verified: the host decides in
    // ServerCertificateErrorDetected. Cancel fails the navigation with the certificate's status;
    // Default commits the engine's own error page; AlwaysAllow loads the page.
    later([number, id, uri, certificate_error] {
      View* view = view_by_number(number);
      // The guard at the start of each deferred step: the view must still exist and work, and this
      // navigation must still be the one under way.
      if (!usable(view) || view->navigation != id) return;
      auto* args = make<CertificateErrorArgs>(
          certificate_error_table(), "ServerCertificateErrorDetectedEventArgs",
          {&IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs});
      args->uri = uri;
      args->status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(certificate_error);
      fire<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
          view, "server-certificate-error-detected", as_core(view),
          reinterpret_cast<ICoreWebView2ServerCertificateErrorDetectedEventArgs*>(args));
      when_answered(args, [number, id, uri, args, certificate_error](bool deferred) {
        // args is captured as a bare pointer. It is valid here because either the enclosing
        // function still has its reference or when_answered has taken one.
        const auto action = args->action;
        const char* name =
            action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW ? "always-allow"
            : action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL     ? "cancel"
                                                                                : "default";
        write_line({{"event", "server-certificate-error-detected"},
                    {"view", number},
                    {"uri", uri},
                    {"action", name},
                    {"deferred", deferred}});
        View* view = view_by_number(number);
        // Checked once more after the log line, because with a deferral the user may have
        // navigated elsewhere or closed the view in the meantime. The answer is still logged in
        // that case.
        if (!usable(view) || view->navigation != id) return;
        // This navigation is over. If the page is let through, or the error page is shown, the
        // call below begins another with an id of its own and raises NavigationStarting again. It
        // passes no certificate error, so the host is not asked twice.
        view->navigation = 0;
        if (action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL) {
          fire_completed(view, id, false,
                         static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(certificate_error));
          return;
        }
        // Let through, or the engine's own page: the navigation goes on from its request.
        navigate_view(
            view, uri, false, false, "certificate", "",
            action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT ? certificate_error : 0);
      });
      // Gives back the reference from make. With an open deferral the arguments live on through
      // the one that when_answered took.
      drop(args);
    });
    return;
  }
  // A failure given with the event itself comes before one set for the address, which then keeps
  // its remaining times.
  if (!fails_with) fails_with = scripted_failure(uri);
  // A failed request gets no answer from the server, so it does not use up a redirect. Both tables
  // are read now, when the navigation starts, and not when its later steps run.
  const std::optional<std::string> moved = fails_with ? std::nullopt : scripted_redirect(uri);
  later([number, id, uri, fails_with, moved] {
    View* view = view_by_number(number);
    if (!usable(view) || view->navigation != id) return;
    if (moved) {
      // The server answered with a redirect: the same navigation starts again for the new
      // address, before anything of the old one commits.
      write_line({{"event", "server-redirected"}, {"view", number}, {"uri", uri}, {"to", *moved}});
      // The new address goes through the whole function again, including the script's tables, so
      // several redirects can be chained. The id passed last makes the program see one navigation
      // with several NavigationStarting events.
      navigate_view(view, *moved, false, true, "redirect", "", 0, 0, id);
      return;
    }
    bool served = false;
    // A first answer, which the branches below may turn to false. It starts as false only where a
    // failure was given.
    bool success = fails_with == 0;
    int http_status = 0;
    COREWEBVIEW2_WEB_ERROR_STATUS status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(fails_with);
    const bool own_scheme = uri.rfind("orvane:", 0) == 0;
    // Looks at the patterns alone; request_resource then also checks the kind of source and has
    // the last word on whether the program is asked.
    const bool filtered = std::any_of(view->filters.begin(), view->filters.end(),
                                      [&](const Filter& f) { return matches(f.pattern, uri); });
    if (success && uri == "about:blank") {
      // A document of the host's own text: nothing to fetch.
    } else if (!success) {
      // The network failed as the script says: the engine's own error page commits.
    } else if (own_scheme || filtered) {
      const Json answer = request_resource(view, uri, "document",
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, &served);
      if (served) {
        // A status below 400 counts as a success: with 404 the navigation fails although the
        // program did answer, and the web error status stays at 0.
        success = answer["response"]["status"].get<int>() < 400;
      } else if (own_scheme) {
        // Nothing answers for a custom scheme but the program.
        success = false;
        status = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
      }
      // The program's handler has just run and may have closed the view.
      if (!usable(view) || view->navigation != id) return;
    } else if (network_address(uri)) {
      // The server's answer: its status decides whether the navigation succeeds.
      const State::Answer answer = scripted_answer(uri);
      http_status = answer.status;
      // The same limit as for the program's own answers. The response event is fired next, before
      // the document is committed, as the answer arrives first.
      success = answer.status < 400;
      fire_response_received(view, uri, answer, "document");
      if (!usable(view) || view->navigation != id) return;
    }
    // The commit is one more turn of the loop away, which leaves the program time to navigate
    // elsewhere; the ids then differ and nothing is committed.
    later([number, id, uri, success, status, http_status] {
      View* view = view_by_number(number);
      if (!usable(view) || view->navigation != id) return;
      // Set before SourceChanged is fired, so a handler that asks the view for its source gets the
      // new address.
      view->source = uri;
      view->guards_unload = false;
      auto* changed = make<SourceChangedArgs>(source_changed_table(), "SourceChangedEventArgs",
                                              {&IID_ICoreWebView2SourceChangedEventArgs});
      write_line({{"event", "source-changed"}, {"view", number}, {"uri", uri}});
      fire<ICoreWebView2SourceChangedEventHandler>(
          view, "source-changed", as_core(view),
          reinterpret_cast<ICoreWebView2SourceChangedEventArgs*>(changed));
      drop(changed);
      // Repeated after each event, since a handler may close the view.
      if (!usable(view) || view->navigation != id) return;
      auto* loading = make<ContentLoadingArgs>(content_loading_table(), "ContentLoadingEventArgs",
                                               {&IID_ICoreWebView2ContentLoadingEventArgs});
      // An unsuccessful load commits an error page in place of the document, and the program
      // learns it from this flag.
      loading->error_page = !success;
      loading->id = id;
      write_line({{"event", "content-loading"},
                  {"view", number},
                  {"navigation_id", id},
                  {"error_page", !success}});
      fire<ICoreWebView2ContentLoadingEventHandler>(
          view, "content-loading", as_core(view),
          reinterpret_cast<ICoreWebView2ContentLoadingEventArgs*>(loading));
      drop(loading);
      if (!usable(view) || view->navigation != id) return;
      // Cleared before the last event, so that the navigation is over by the time the program
      // hears of it. This is also what lets the script go on, since busy looks at this field.
      view->navigation = 0;
      fire_completed(view, id, success, status, http_status);
    });
  });
}

// ---------------------------------------------------------------------------------------------
// The view

void log_call(View* view, const char* call, Json fields = Json::object()) {
  // The fields come by value, so the caller's extra members and these two end up in one line. With
  // no view, the line has no "view" member.
  fields["call"] = call;
  if (view) fields["view"] = view->number;
  write_line(fields);
}

#define VIEW_EVENT(Name, Handler, event)                                              \
  t->add_##Name = [](I* This, Handler* h, EventRegistrationToken* token) -> HRESULT { \
    return add_handler(This, event, h, token);                                        \
  };                                                                                  \
  t->remove_##Name = [](I* This, EventRegistrationToken token) -> HRESULT {           \
    return remove_handler(This, event, token);                                        \
  }

HRESULT add_filter(View* view, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                   std::uint32_t kinds, const char* api) {
  if (!uri) return E_INVALIDARG;
  // Logged before the check of the view, as in the other methods, so a call made too late on a
  // closed view can still be seen in the log.
  log_call(view, "resource-filter",
           {{"api", api},
            {"uri", narrow(uri)},
            {"context", static_cast<int>(context)},
            {"source_kinds", kinds}});
  if (!usable(view)) return invalid_state();
  view->filters.push_back({narrow(uri), kinds});
  return S_OK;
}

const ICoreWebView2_22Vtbl* view_table() {
  static auto* t = [] {
    using I = ICoreWebView2_22;
    // A table for the twenty-second version, which extends those before it, so one table serves a
    // caller that asked for an older one. Which versions an object admits to is decided by
    // view_interfaces and not here.
    auto* t = fresh_table<ICoreWebView2_22Vtbl, I>();
    t->get_Settings = [](I* This, ICoreWebView2Settings** out) -> HRESULT {
      SELF(View);
      if (!out) return E_POINTER;
      if (!usable(me)) return invalid_state();
      auto* settings = make<Settings>(settings_table(), "Settings",
                                      {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2});
      // A plain pointer without a reference. The settings object itself belongs to the caller, who
      // releases it.
      settings->view = me;
      *out = reinterpret_cast<ICoreWebView2Settings*>(settings);
      return S_OK;
    };
    t->get_Source = [](I* This, LPWSTR* out) -> HRESULT {
      SELF(View);
      return hand_out(me->source, out);
    };
    t->Navigate = [](I* This, LPCWSTR uri) -> HRESULT {
      SELF(View);
      if (!uri) return E_INVALIDARG;
      // The order the methods follow: bad arguments are refused first, the call is logged, then a
      // closed or dead view is refused, and the work is queued last.
      log_call(me, "navigate", {{"uri", narrow(uri)}});
      if (!usable(me)) return invalid_state();
      // The number and a copy of the address are captured, because neither the view nor the
      // caller's string has to exist any more when the task runs.
      const int number = me->number;
      const std::string target = narrow(uri);
      // The navigation starts once the call has returned, as the runtime's does.
      later([number, target] {
        navigate_view(view_by_number(number), target, false, false, "navigate");
      });
      return S_OK;
    };
    // The page's origin is about:blank, as the reference says; nothing is requested.
    t->NavigateToString = [](I* This, LPCWSTR html) -> HRESULT {
      SELF(View);
      if (!html) return E_INVALIDARG;
      const std::string text = narrow(html);
      // The text is written to the log together with its hash. The page itself is not kept: the
      // navigation that follows is one to about:blank.
      log_call(me, "navigate-to-string", {{"html", text}, {"sha256", sha256(text)}});
      if (!usable(me)) return invalid_state();
      const int number = me->number;
      later([number] {
        navigate_view(view_by_number(number), "about:blank", false, false, "navigate-to-string");
      });
      return S_OK;
    };
    t->Reload = [](I* This) -> HRESULT {
      SELF(View);
      log_call(me, "reload");
      if (!usable(me)) return invalid_state();
      const int number = me->number;
      later([number] {
        View* view = view_by_number(number);
        // The address is read when the task runs, not when Reload was called, so a document
        // committed in between is the one that is loaded again.
        if (view) navigate_view(view, view->source, false, false, "reload");
      });
      return S_OK;
    };
    t->ExecuteScript = [](I* This, LPCWSTR script,
                          ICoreWebView2ExecuteScriptCompletedHandler* done) -> HRESULT {
      SELF(View);
      if (!script) return E_INVALIDARG;
      log_call(me, "execute-script", {{"script", narrow(script)}});
      if (!usable(me)) return invalid_state();
      // The script is logged and not run, and the result handed back is the JSON text null. The
      // completion handler is optional; if given, it is held until its turn.
      if (done) {
        done->lpVtbl->AddRef(done);
        later([done] {
          done->lpVtbl->Invoke(done, S_OK, L"null");
          done->lpVtbl->Release(done);
        });
      }
      return S_OK;
    };
    t->AddScriptToExecuteOnDocumentCreated =
        [](I* This, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) -> HRESULT {
      SELF(View);
      if (!script) return E_INVALIDARG;
      log_call(me, "add-script-on-document-created", {{"script", narrow(script)}});
      if (!usable(me)) return invalid_state();
      if (done) {
        done->lpVtbl->AddRef(done);
        // Drawn from the shared counter, so the names of added scripts, such as "script-7", do not
        // repeat within a run.
        const int id = static_cast<int>(state().next_token++);
        later([done, id] {
          const std::wstring name = L"script-" + std::to_wstring(id);
          done->lpVtbl->Invoke(done, S_OK, name.c_str());
          done->lpVtbl->Release(done);
        });
      }
      return S_OK;
    };
    t->PostWebMessageAsJson = [](I* This, LPCWSTR json) -> HRESULT {
      SELF(View);
      if (!json) return E_INVALIDARG;
      // Parsing without exceptions: invalid text gives a discarded value. It is then logged as a
      // plain string with "valid" set to false, and the call is refused with E_INVALIDARG.
      const Json value = Json::parse(narrow(json), nullptr, false);
      log_call(me, "post-web-message",
               {{"json", value.is_discarded() ? Json(narrow(json)) : value},
                {"valid", !value.is_discarded()}});
      if (!usable(me)) return invalid_state();
      return value.is_discarded() ? E_INVALIDARG : S_OK;
    };
    t->PostWebMessageAsString = [](I* This, LPCWSTR text) -> HRESULT {
      SELF(View);
      log_call(me, "post-web-message", {{"string", narrow(text)}});
      return usable(me) ? S_OK : invalid_state();
    };
    t->AddWebResourceRequestedFilter = [](I* This, LPCWSTR uri,
                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
      // The old form covers the documents' own requests, not those of workers.
      return add_filter(self_of<View>(This), uri, context,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT,
                        "AddWebResourceRequestedFilter");
    };
    t->AddWebResourceRequestedFilterWithRequestSourceKinds =
        [](I* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) -> HRESULT {
      return add_filter(self_of<View>(This), uri, context, static_cast<std::uint32_t>(kinds),
                        "AddWebResourceRequestedFilterWithRequestSourceKinds");
    };
    // Answers even on a closed view. The same id appears in the list of processes, which lets the
    // program find the process that belongs to this view.
    t->get_FrameId = [](I* This, UINT32* v) -> HRESULT {
      SELF(View);
      if (!v) return E_POINTER;
      *v = me->frame_id;
      return S_OK;
    };
    // No dialog opens; a test sees the request in the log.
    t->ShowPrintUI = [](I* This, COREWEBVIEW2_PRINT_DIALOG_KIND kind) -> HRESULT {
      SELF(View);
      log_call(me, "show-print-ui", {{"kind", static_cast<int>(kind)}});
      return usable(me) ? S_OK : invalid_state();
    };
    VIEW_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
               "navigation-starting");
    VIEW_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
               "frame-navigation-starting");
    VIEW_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
               "navigation-completed");
    VIEW_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, "content-loading");
    VIEW_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, "source-changed");
    VIEW_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
               "new-window-requested");
    VIEW_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
               "web-message-received");
    VIEW_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
               "web-resource-requested");
    VIEW_EVENT(WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler,
               "web-resource-response-received");
    VIEW_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, "process-failed");
    VIEW_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, "download-starting");
    VIEW_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler,
               "script-dialog-opening");
    VIEW_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
               "window-close-requested");
    VIEW_EVENT(BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler,
               "basic-authentication-requested");
    VIEW_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler,
               "permission-requested");
    VIEW_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler,
               "context-menu-requested");
    VIEW_EVENT(ServerCertificateErrorDetected,
               ICoreWebView2ServerCertificateErrorDetectedEventHandler,
               "server-certificate-error-detected");
    return t;
  }();
  return t;
}

// Worked out as each view is made. Leaving an id out makes QueryInterface refuse it, while the
// table still has the methods.
std::vector<const IID*> view_interfaces() {
  std::vector<const IID*> all = {
      &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
      &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
      &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
      &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
      &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
      &IID_ICoreWebView2_21};
  // A runtime older than the SDK's newest interface: the script can take it away.
  if (!lacks("ICoreWebView2_22")) all.push_back(&IID_ICoreWebView2_22);
  return all;
}

std::vector<const IID*> environment_interfaces() {
  std::vector<const IID*> all = {&IID_ICoreWebView2Environment,   &IID_ICoreWebView2Environment2,
                                 &IID_ICoreWebView2Environment3,  &IID_ICoreWebView2Environment4,
                                 &IID_ICoreWebView2Environment5,  &IID_ICoreWebView2Environment6,
                                 &IID_ICoreWebView2Environment7,  &IID_ICoreWebView2Environment8,
                                 &IID_ICoreWebView2Environment9,  &IID_ICoreWebView2Environment10,
                                 &IID_ICoreWebView2Environment11, &IID_ICoreWebView2Environment12};
  // A runtime from before the list of processes with their frames.
  if (!lacks("ICoreWebView2Environment13")) all.push_back(&IID_ICoreWebView2Environment13);
  return all;
}

// ---------------------------------------------------------------------------------------------
// The controller

const ICoreWebView2ControllerVtbl* controller_table() {
  static auto* t = [] {
    using I = ICoreWebView2Controller;
    auto* t = fresh_table<ICoreWebView2ControllerVtbl, I>();
    t->get_IsVisible = [](I* This, BOOL* v) -> HRESULT {
      SELF(Controller);
      if (!v) return E_POINTER;
      *v = me->visible;
      return S_OK;
    };
    t->put_IsVisible = [](I* This, BOOL v) -> HRESULT {
      SELF(Controller);
      // The setters log the value even on a closed controller and refuse it afterwards, and the
      // stored value then stays as it was.
      log_call(me->view, "is-visible", {{"value", v != FALSE}});
      if (me->closed) return invalid_state();
      me->visible = v;
      return S_OK;
    };
    t->get_Bounds = [](I* This, RECT* v) -> HRESULT {
      SELF(Controller);
      if (!v) return E_POINTER;
      *v = me->bounds;
      return S_OK;
    };
    t->put_Bounds = [](I* This, RECT v) -> HRESULT {
      SELF(Controller);
      log_call(me->view, "bounds", {{"value", {v.left, v.top, v.right, v.bottom}}});
      if (me->closed) return invalid_state();
      me->bounds = v;
      return S_OK;
    };
    t->get_ZoomFactor = [](I* This, double* v) -> HRESULT {
      SELF(Controller);
      if (!v) return E_POINTER;
      *v = me->zoom;
      return S_OK;
    };
    t->put_ZoomFactor = [](I* This, double v) -> HRESULT {
      SELF(Controller);
      log_call(me->view, "zoom-factor", {{"value", v}});
      if (me->closed) return invalid_state();
      me->zoom = v;
      return S_OK;
    };
    t->MoveFocus = [](I* This, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
      SELF(Controller);
      log_call(me->view, "move-focus", {{"reason", static_cast<int>(reason)}});
      return me->closed ? invalid_state() : S_OK;
    };
    // Changes nothing here; the log shows whether the host reports that its window has moved.
    t->NotifyParentWindowPositionChanged = [](I* This) -> HRESULT {
      SELF(Controller);
      log_call(me->view, "notify-parent-window-position-changed");
      return me->closed ? invalid_state() : S_OK;
    };
    t->get_ParentWindow = [](I* This, HWND* v) -> HRESULT {
      SELF(Controller);
      if (!v) return E_POINTER;
      *v = me->parent;
      return S_OK;
    };
    t->add_AcceleratorKeyPressed = [](I* This, ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                      EventRegistrationToken* token) -> HRESULT {
      return add_handler(This, "accelerator-key-pressed", h, token);
    };
    t->remove_AcceleratorKeyPressed = [](I* This, EventRegistrationToken token) -> HRESULT {
      return remove_handler(This, "accelerator-key-pressed", token);
    };
    t->add_MoveFocusRequested = [](I* This, ICoreWebView2MoveFocusRequestedEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
      return add_handler(This, "move-focus-requested", h, token);
    };
    t->remove_MoveFocusRequested = [](I* This, EventRegistrationToken token) -> HRESULT {
      return remove_handler(This, "move-focus-requested", token);
    };
    t->Close = [](I* This) -> HRESULT {
      SELF(Controller);
      // A menu on screen goes with its view.
      if (Object* menu = std::exchange(me->view->menu_shown, nullptr)) release_object(menu);
      // Starts as null and becomes an array with the first push_back, so the log line below puts
      // an empty array in its place when no handler was left.
      Json still;
      // Handlers can be registered on the controller and on its view, so both lists are gathered.
      // A test can see from the line which events the host had not unregistered by the time it
      // closed.
      for (Object* o : {static_cast<Object*>(me), static_cast<Object*>(me->view)})
        for (const Registration& r : o->handlers) still.push_back(r.event);
      log_call(me->view, "close",
               {{"handlers_registered", still.is_null() ? Json::array() : still}});
      // Close only marks the two objects. They are destroyed when their last references go, and
      // the handlers still registered are released at that point.
      me->closed = true;
      me->view->closed = true;
      return S_OK;
    };
    t->get_CoreWebView2 = [](I* This, ICoreWebView2** v) -> HRESULT {
      SELF(Controller);
      if (!v) return E_POINTER;
      if (me->closed) {
        *v = nullptr;
        return invalid_state();
      }
      // The caller owns this reference, so the view may outlive its controller.
      add_ref_object(me->view);
      *v = as_core(me->view);
      return S_OK;
    };
    return t;
  }();
  return t;
}

// Takes the place of the plain delete, because the controller holds references to its view and its
// environment. Either of these may be the last one, in which case the view or the environment is
// destroyed from here.
void destroy_controller(Object* object) {
  auto* controller = static_cast<Controller*>(object);
  drop(controller->view);
  drop(controller->environment);
  delete controller;
}

void end_process(HANDLE& process) {
  // Takes the handle by reference and clears it, so a second call does nothing.
  if (!process) return;
  ::TerminateProcess(process, 0);
  ::CloseHandle(process);
  process = nullptr;
}

// Besides releasing the menu and ending the page's process, it takes the view out of the list in
// State. That list holds no references, so an entry left behind would point to freed memory at the
// next lookup.
void destroy_view(Object* object) {
  auto* view = static_cast<View*>(object);
  if (view->menu_shown) release_object(view->menu_shown);
  end_process(view->renderer);
  auto& views = state().views;
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
  delete view;
}

// ---------------------------------------------------------------------------------------------
// The environment

struct ProcessExtendedInfoCollection;
// Declared here for the environment's table; the types it works with are defined in the section on
// processes.
ProcessExtendedInfoCollection* list_processes(Environment* environment, Json& logged);
void destroy_environment(Object* object);
void fire_process_failed(View* view, const std::string& kind_name);

// One table for the environment and its later interfaces, up to ICoreWebView2Environment13,
// which each extend the one before.
const ICoreWebView2Environment13Vtbl* environment_table() {
  static auto* t = [] {
    using I = ICoreWebView2Environment13;
    auto* t = fresh_table<ICoreWebView2Environment13Vtbl, I>();
    t->CreateCoreWebView2Controller =
        [](I* This, HWND parent,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
      SELF(Environment);
      // Logged ahead of the checks, so that a request refused at once also leaves a trace.
      write_line({{"call", "create-controller"}, {"environment", me->number}});
      if (!done) return E_POINTER;
      if (me->dead) return invalid_state();
      // A parent that is not a window is refused immediately, and the completion handler is not
      // called. The window is checked again in the task, where a failure goes to the handler
      // instead.
      if (!::IsWindow(parent)) return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
      done->lpVtbl->AddRef(done);
      // The handler and the environment are both held for the queued task, since the program may
      // release its own references as soon as this call returns. The task gives both back at its
      // end.
      add_ref_object(me);
      later([me, parent, done] {
        HRESULT result = S_OK;
        Controller* controller = nullptr;
        // The script's failure comes first, before the state of the environment or the window is
        // looked at.
        if (state().controller_fails) {
          result = *state().controller_fails;
        } else if (me->dead || !::IsWindow(parent)) {
          result = invalid_state();
        } else {
          controller =
              make<Controller>(controller_table(), "Controller", {&IID_ICoreWebView2Controller});
          // Replaces the plain delete that make set, so that the view and the environment are
          // released with the controller. The view gets its own destroy function below for a
          // similar reason.
          controller->destroy = &destroy_controller;
          controller->environment = me;
          add_ref_object(me);
          controller->parent = parent;
          auto* view = make<View>(view_table(), "View", view_interfaces());
          view->destroy = &destroy_view;
          view->number = state().next_view++;
          // Derived from the number, so it differs from view to view: view 1 has frame 1001.
          view->frame_id = 1000 + static_cast<UINT32>(view->number);
          view->controller = controller;
          view->environment = me;
          // The view's first reference passes to the controller. The list in State gets the bare
          // pointer, which destroy_view takes out again.
          controller->view = view;
          state().views.push_back(view);
        }
        write_line({{"event", "controller-created"},
                    {"hresult", hex(result)},
                    {"view", controller ? Json(controller->view->number) : Json()}});
        done->lpVtbl->Invoke(done, result, reinterpret_cast<ICoreWebView2Controller*>(controller));
        done->lpVtbl->Release(done);
        // Gives up the reference from make. A program that did not add its own in the handler
        // loses the controller here, and the view with it.
        drop(controller);
        drop(me);
      });
      return S_OK;
    };
    t->CreateWebResourceResponse = [](I* This, IStream* content, int status, LPCWSTR reason,
                                      LPCWSTR headers,
                                      ICoreWebView2WebResourceResponse** out) -> HRESULT {
      SELF(Environment);
      (void)me;
      if (!out) return E_POINTER;
      auto* response = make<ResourceResponse>(response_table(), "WebResourceResponse",
                                              {&IID_ICoreWebView2WebResourceResponse});
      // The stream is optional. If there is one, it is held for the life of the response, as its
      // bytes are read only after the program's handler has returned.
      if (content) content->lpVtbl->AddRef(content);
      response->content = content;
      response->status = status;
      response->reason = narrow(reason);
      response->headers = narrow(headers);
      // The default would delete the response without releasing its stream.
      response->destroy = [](Object* object) {
        auto* r = static_cast<ResourceResponse*>(object);
        if (r->content) r->content->lpVtbl->Release(r->content);
        delete r;
      };
      *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
      return S_OK;
    };
    // The same text as the exported function for the version gives. The two literals are separate,
    // so a change to one needs the same change to the other.
    t->get_BrowserVersionString = [](I*, LPWSTR* out) -> HRESULT {
      return hand_out("156.0.4314.35", out);
    };
    // A custom item, named "custom" as the reference says, with a command id of its own.
    t->CreateContextMenuItem = [](I* This, LPCWSTR label, IStream*,
                                  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                  ICoreWebView2ContextMenuItem** out) -> HRESULT {
      SELF(Environment);
      if (!out) return E_POINTER;
      if (!label) return E_INVALIDARG;
      write_line({{"call", "create-context-menu-item"},
                  {"environment", me->number},
                  {"label", narrow(label)},
                  {"kind", static_cast<int>(kind)}});
      // The id is 60000 plus a number from the shared counter, well apart from the engine's own
      // items, which are numbered from 100 for each menu. The icon's stream is not used.
      ContextMenuItem* item = make_menu_item("custom", narrow(label), kind,
                                             static_cast<INT32>(60000 + state().next_token++));
      item->custom = true;
      *out = reinterpret_cast<ICoreWebView2ContextMenuItem*>(item);
      return S_OK;
    };
    t->GetProcessExtendedInfos =
        [](I* This, ICoreWebView2GetProcessExtendedInfosCompletedHandler* done) -> HRESULT {
      SELF(Environment);
      write_line({{"call", "get-process-extended-infos"}, {"environment", me->number}});
      if (!done) return E_POINTER;
      if (me->dead) return invalid_state();
      done->lpVtbl->AddRef(done);
      add_ref_object(me);
      later([me, done] {
        Json logged = Json::array();
        // Made when the task runs, so it shows the views as they are at that moment. It is also
        // what starts the processes, the first time they are asked for.
        ProcessExtendedInfoCollection* list = list_processes(me, logged);
        write_line({{"event", "process-extended-infos"}, {"processes", logged}});
        done->lpVtbl->Invoke(done, S_OK,
                             reinterpret_cast<ICoreWebView2ProcessExtendedInfoCollection*>(list));
        done->lpVtbl->Release(done);
        // A reinterpret_cast because the collection's type is only declared at this point and the
        // compiler cannot know its base. The address is right, since Object is its first and only
        // base.
        release_object(reinterpret_cast<Object*>(list));
        drop(me);
      });
      return S_OK;
    };
    return t;
  }();
  return t;
}

// ---------------------------------------------------------------------------------------------
// The engine's processes
//
// The program may end a process of the engine's, as the reference allows for a page that does
// not answer. Each is a real process, the host's own program started suspended, so that it never
// runs: ended by the program, its end is noticed as the engine notices a crashed one, and a
// process ended by mistake (another view's, the browser's) shows in the log.

bool start_process(HANDLE& process, DWORD& id) {
  // A process that is already there is kept with its id, so repeated lists name the same
  // processes.
  if (process) return true;
  wchar_t path[MAX_PATH];
  if (!::GetModuleFileNameW(nullptr, path, MAX_PATH)) return false;
  // The path is quoted, as it may contain spaces. It is kept in a string of its own because
  // CreateProcessW may write to the command line and must not be given constant text.
  std::wstring command = L"\"" + std::wstring(path) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &started))
    return false;
  ::CloseHandle(started.hThread);
  // The process handle is kept open, for noticing the end of the process and for ending it. The
  // thread's handle is not needed, as the process is not resumed.
  process = started.hProcess;
  id = started.dwProcessId;
  return true;
}

struct FrameInfo : Object {
  std::string name, source;
  UINT32 id = 0;
  COREWEBVIEW2_FRAME_KIND kind = COREWEBVIEW2_FRAME_KIND_MAIN_FRAME;
};
struct FrameInfoCollection : Object {
  std::vector<FrameInfo*> frames;  // held
  ~FrameInfoCollection() {
    for (FrameInfo* f : frames) release_object(f);
  }
};
struct FrameInfoIterator : Object {
  // The reference keeps the frames alive even if the host releases the collection while it still
  // walks through them.
  FrameInfoCollection* collection = nullptr;  // held
  // Runs from 0 to the number of frames; equal to that number means past the last one.
  std::size_t at = 0;
  ~FrameInfoIterator() { drop(collection); }
};
struct ProcessInfo : Object {
  INT32 id = 0;
  COREWEBVIEW2_PROCESS_KIND kind = COREWEBVIEW2_PROCESS_KIND_BROWSER;
};
struct ProcessExtendedInfo : Object {
  ProcessInfo* info = nullptr;            // held
  FrameInfoCollection* frames = nullptr;  // held
  ~ProcessExtendedInfo() {
    drop(info);
    drop(frames);
  }
};
struct ProcessExtendedInfoCollection : Object {
  std::vector<ProcessExtendedInfo*> processes;  // held
  ~ProcessExtendedInfoCollection() {
    for (ProcessExtendedInfo* p : processes) release_object(p);
  }
};

const ICoreWebView2FrameInfo2Vtbl* frame_info_table() {
  static auto* t = [] {
    using I = ICoreWebView2FrameInfo2;
    auto* t = fresh_table<ICoreWebView2FrameInfo2Vtbl, I>();
    t->get_Name = [](I* This, LPWSTR* v) -> HRESULT {
      return hand_out(self_of<FrameInfo>(This)->name, v);
    };
    t->get_Source = [](I* This, LPWSTR* v) -> HRESULT {
      return hand_out(self_of<FrameInfo>(This)->source, v);
    };
    t->get_ParentFrameInfo = [](I*, ICoreWebView2FrameInfo** v) -> HRESULT {
      if (!v) return E_POINTER;
      *v = nullptr;  // a main frame has none
      return S_OK;
    };
    t->get_FrameId = [](I* This, UINT32* v) -> HRESULT {
      if (!v) return E_POINTER;
      *v = self_of<FrameInfo>(This)->id;
      return S_OK;
    };
    t->get_FrameKind = [](I* This, COREWEBVIEW2_FRAME_KIND* v) -> HRESULT {
      if (!v) return E_POINTER;
      *v = self_of<FrameInfo>(This)->kind;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2FrameInfoCollectionIteratorVtbl* frame_iterator_table() {
  static auto* t = [] {
    using I = ICoreWebView2FrameInfoCollectionIterator;
    auto* t = fresh_table<ICoreWebView2FrameInfoCollectionIteratorVtbl, I>();
    t->get_HasCurrent = [](I* This, BOOL* v) -> HRESULT {
      SELF(FrameInfoIterator);
      if (!v) return E_POINTER;
      *v = me->at < me->collection->frames.size();
      return S_OK;
    };
    t->GetCurrent = [](I* This, ICoreWebView2FrameInfo** v) -> HRESULT {
      SELF(FrameInfoIterator);
      if (!v) return E_POINTER;
      // Past the end there is no current frame, and the caller's pointer is left as it was.
      if (me->at >= me->collection->frames.size()) return E_INVALIDARG;
      FrameInfo* frame = me->collection->frames[me->at];
      add_ref_object(frame);
      *v = reinterpret_cast<ICoreWebView2FrameInfo*>(frame);
      return S_OK;
    };
    t->MoveNext = [](I* This, BOOL* v) -> HRESULT {
      SELF(FrameInfoIterator);
      if (!v) return E_POINTER;
      // Stops at the end instead of running on, so further calls keep answering FALSE. With one
      // frame, the first call moves from 0 to 1 and already gives FALSE.
      if (me->at < me->collection->frames.size()) ++me->at;
      *v = me->at < me->collection->frames.size();
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2FrameInfoCollectionVtbl* frame_collection_table() {
  static auto* t = [] {
    using I = ICoreWebView2FrameInfoCollection;
    auto* t = fresh_table<ICoreWebView2FrameInfoCollectionVtbl, I>();
    t->GetIterator = [](I* This, ICoreWebView2FrameInfoCollectionIterator** v) -> HRESULT {
      SELF(FrameInfoCollection);
      if (!v) return E_POINTER;
      auto* each = make<FrameInfoIterator>(frame_iterator_table(), "FrameInfoCollectionIterator",
                                           {&IID_ICoreWebView2FrameInfoCollectionIterator});
      // Every call gives a new iterator at the first frame, with its own reference to the
      // collection.
      add_ref_object(me);
      each->collection = me;
      *v = reinterpret_cast<ICoreWebView2FrameInfoCollectionIterator*>(each);
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ProcessInfoVtbl* process_info_table() {
  static auto* t = [] {
    using I = ICoreWebView2ProcessInfo;
    auto* t = fresh_table<ICoreWebView2ProcessInfoVtbl, I>();
    t->get_ProcessId = [](I* This, INT32* v) -> HRESULT {
      if (!v) return E_POINTER;
      *v = self_of<ProcessInfo>(This)->id;
      return S_OK;
    };
    t->get_Kind = [](I* This, COREWEBVIEW2_PROCESS_KIND* v) -> HRESULT {
      if (!v) return E_POINTER;
      *v = self_of<ProcessInfo>(This)->kind;
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ProcessExtendedInfoVtbl* process_extended_info_table() {
  static auto* t = [] {
    using I = ICoreWebView2ProcessExtendedInfo;
    auto* t = fresh_table<ICoreWebView2ProcessExtendedInfoVtbl, I>();
    t->get_ProcessInfo = [](I* This, ICoreWebView2ProcessInfo** v) -> HRESULT {
      SELF(ProcessExtendedInfo);
      if (!v) return E_POINTER;
      add_ref_object(me->info);
      *v = reinterpret_cast<ICoreWebView2ProcessInfo*>(me->info);
      return S_OK;
    };
    t->get_AssociatedFrameInfos = [](I* This, ICoreWebView2FrameInfoCollection** v) -> HRESULT {
      SELF(ProcessExtendedInfo);
      if (!v) return E_POINTER;
      add_ref_object(me->frames);
      *v = reinterpret_cast<ICoreWebView2FrameInfoCollection*>(me->frames);
      return S_OK;
    };
    return t;
  }();
  return t;
}

const ICoreWebView2ProcessExtendedInfoCollectionVtbl* process_collection_table() {
  static auto* t = [] {
    using I = ICoreWebView2ProcessExtendedInfoCollection;
    auto* t = fresh_table<ICoreWebView2ProcessExtendedInfoCollectionVtbl, I>();
    t->get_Count = [](I* This, UINT32* v) -> HRESULT {
      if (!v) return E_POINTER;
      *v = static_cast<UINT32>(self_of<ProcessExtendedInfoCollection>(This)->processes.size());
      return S_OK;
    };
    t->GetValueAtIndex = [](I* This, UINT32 i, ICoreWebView2ProcessExtendedInfo** v) -> HRESULT {
      SELF(ProcessExtendedInfoCollection);
      if (!v) return E_POINTER;
      if (i >= me->processes.size()) return E_INVALIDARG;
      add_ref_object(me->processes[i]);
      *v = reinterpret_cast<ICoreWebView2ProcessExtendedInfo*>(me->processes[i]);
      return S_OK;
    };
    return t;
  }();
  return t;
}

// One entry of the list: the process, and the frames it draws.
ProcessExtendedInfo* listed_process(DWORD id, COREWEBVIEW2_PROCESS_KIND kind,
                                    std::vector<FrameInfo*> frames) {
  // Takes over the references of the frames passed in. The returned entry holds the process
  // information and the collection, so releasing the entry releases the whole branch.
  auto* info =
      make<ProcessInfo>(process_info_table(), "ProcessInfo", {&IID_ICoreWebView2ProcessInfo});
  info->id = static_cast<INT32>(id);
  info->kind = kind;
  auto* collection = make<FrameInfoCollection>(frame_collection_table(), "FrameInfoCollection",
                                               {&IID_ICoreWebView2FrameInfoCollection});
  collection->frames = std::move(frames);
  auto* entry = make<ProcessExtendedInfo>(process_extended_info_table(), "ProcessExtendedInfo",
                                          {&IID_ICoreWebView2ProcessExtendedInfo});
  entry->info = info;
  entry->frames = collection;
  return entry;
}

// The list the engine gives: its browser process, then each live view's page process with the
// view's main frame.
ProcessExtendedInfoCollection* list_processes(Environment* environment, Json& logged) {
  auto* list = make<ProcessExtendedInfoCollection>(
      process_collection_table(), "ProcessExtendedInfoCollection",
      {&IID_ICoreWebView2ProcessExtendedInfoCollection});
  // If the process cannot be started, it is left out of both the list and the log, and the list
  // goes on with the views.
  if (start_process(environment->browser, environment->browser_id)) {
    list->processes.push_back(
        listed_process(environment->browser_id, COREWEBVIEW2_PROCESS_KIND_BROWSER, {}));
    logged.push_back({{"pid", environment->browser_id}, {"kind", "browser"}});
  }
  for (View* v : state().views) {
    // The order of the conditions matters: start_process comes last, so no process is started for
    // a view of another environment or for one that is closed or dead.
    if (v->environment != environment || !usable(v) || !start_process(v->renderer, v->renderer_id))
      continue;
    auto* frame = make<FrameInfo>(frame_info_table(), "FrameInfo",
                                  {&IID_ICoreWebView2FrameInfo, &IID_ICoreWebView2FrameInfo2});
    frame->source = v->source;
    frame->id = v->frame_id;
    list->processes.push_back(
        listed_process(v->renderer_id, COREWEBVIEW2_PROCESS_KIND_RENDERER, {frame}));
    // The same entry in the form for the log, with the view's number added, so that a test can
    // tell which process belongs to which view.
    logged.push_back({{"pid", v->renderer_id}, {"kind", "renderer"}, {"view", v->number}});
  }
  return list;
}

// A process the program ended is seen gone, as the engine sees a crashed one: a page's process
// takes its page with it (and its hang); the browser's, here, is only written down.
void watch_processes() {
  // The ended ones are collected first and reported after the loop: a handler may release a view,
  // which changes the list that the loop walks through.
  std::vector<View*> ended;
  for (View* v : state().views) {
    // A wait of zero milliseconds only asks whether the process has ended. It is called at each
    // turn of the timer, so it must not block.
    if (!v->renderer || ::WaitForSingleObject(v->renderer, 0) != WAIT_OBJECT_0) continue;
    DWORD code = 0;
    ::GetExitCodeProcess(v->renderer, &code);
    ::CloseHandle(v->renderer);
    // Clearing the handle makes the end be reported once. The next request for the list starts a
    // new process for the page.
    v->renderer = nullptr;
    v->hung = false;
    write_line({{"event", "renderer-ended"}, {"view", v->number}, {"exit_code", code}});
    ended.push_back(v);
  }
  for (View* v : ended)
    if (usable(v)) fire_process_failed(v, "render-process-exited");
}

void destroy_environment(Object* object) {
  auto* environment = static_cast<Environment*>(object);
  // Asked before end_process, which ends the browser's process itself; afterwards it could no
  // longer be told whether the program had done so earlier.
  if (environment->browser && ::WaitForSingleObject(environment->browser, 0) == WAIT_OBJECT_0)
    write_line({{"event", "browser-process-ended"}, {"environment", environment->number}});
  end_process(environment->browser);
  delete environment;
}

// ---------------------------------------------------------------------------------------------
// The script

UINT virtual_key(const Json& key) {
  // A number is taken as the key code itself. For text, "p" gives the code of P, and "F5" gives
  // VK_F1 + 5 - 1, which is VK_F5.
  if (key.is_number_integer()) return key.get<UINT>();
  const std::string name = key.get<std::string>();
  if (name == "=" || name == "plus") return VK_OEM_PLUS;
  if (name == "-" || name == "minus") return VK_OEM_MINUS;
  if (name == ",") return VK_OEM_COMMA;
  // A single character comes before the function keys, so "F" alone is the letter. Windows uses
  // the upper-case ASCII codes for the letter keys, hence toupper.
  if (name.size() == 1) return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
  if (name.size() > 1 && name[0] == 'F') return VK_F1 + std::stoi(name.substr(1)) - 1;
  return 0;
}

COREWEBVIEW2_PROCESS_FAILED_KIND failure_kind(const std::string& name) {
  if (name == "browser-process-exited")
    return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  if (name == "render-process-unresponsive")
    return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  if (name == "frame-render-process-exited")
    return COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
  // The default for a name not listed above, which matches the default kind of the script's event.
  return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
}

std::string downloads_folder() {
  wchar_t* folder = nullptr;
  std::string path;
  // The text is allocated by the shell and freed below; CoTaskMemFree accepts the null that is
  // left when the call fails. The result is then an empty string.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)))
    path = narrow(folder);
  ::CoTaskMemFree(folder);
  return path;
}

void fire_download(View* view, const Json& event) {
  // This reference stays with the function and then with the task it queues, because the event's
  // arguments do not release the operation. It is given back on either way out: at once if the
  // download is cancelled, otherwise after the state has changed.
  auto* operation =
      make<Download>(download_table(), "DownloadOperation", {&IID_ICoreWebView2DownloadOperation});
  operation->uri = event.value("uri", "");
  operation->mime = event.value("mime", "application/octet-stream");
  operation->disposition = event.value("content_disposition", "");
  const std::string body = event.value("body", "");
  // The size the host is told comes from the body in the script, which is also what is written to
  // the file.
  operation->total = static_cast<std::int64_t>(body.size());
  auto* args = make<DownloadStartingArgs>(download_starting_table(), "DownloadStartingEventArgs",
                                          {&IID_ICoreWebView2DownloadStartingEventArgs});
  args->operation = operation;
  args->path = downloads_folder() + "\\" + event.value("name", "download");
  fire<ICoreWebView2DownloadStartingEventHandler>(
      view, "download-starting", as_core(view),
      reinterpret_cast<ICoreWebView2DownloadStartingEventArgs*>(args));
  // The host's answers are copied out before the arguments are dropped.
  const bool cancelled = args->cancel != FALSE;
  const std::string path = args->path;
  write_line({{"event", "download-starting"},
              {"view", view->number},
              {"uri", operation->uri},
              {"cancel", cancelled},
              {"handled", args->handled != FALSE},
              {"result_file_path", path}});
  drop(args);
  if (cancelled) {
    drop(operation);
    return;
  }
  // Only now does the download have a path of its own; during DownloadStarting the path is in the
  // event's arguments.
  operation->path = path;
  const bool interrupted = event.value("interrupt", false);
  // The end of the download comes in a later turn, after the host has had time to register for
  // changes of state on the operation.
  later([operation, path, body, interrupted] {
    bool overwrote = false;
    if (interrupted) {
      operation->download_state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    } else {
      // As a browser writes what it was told to: a file already there would be replaced.
      const std::wstring w = wide(path);
      // Looked at before the file is opened, because CREATE_ALWAYS replaces what is there. The
      // log's "overwrote" lets a test check that the host chose a free name.
      overwrote = ::GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES;
      HANDLE file = ::CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      if (file != INVALID_HANDLE_VALUE) {
        ::WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
        ::CloseHandle(file);
        operation->download_state = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
      } else {
        // A file that cannot be created, for example in a folder that does not exist, ends the
        // download as interrupted, the same state the script can ask for.
        operation->download_state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
      }
    }
    write_line({{"event", "download-state-changed"},
                {"uri", operation->uri},
                {"state", operation->download_state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED
                              ? "completed"
                              : "interrupted"},
                {"result_file_path", path},
                {"overwrote", overwrote},
                {"handlers", operation->handlers.size()}});
    fire<ICoreWebView2StateChangedEventHandler>(
        operation, "download-state-changed",
        reinterpret_cast<ICoreWebView2DownloadOperation*>(operation),
        static_cast<IUnknown*>(nullptr));
    drop(operation);
  });
}

void fire_accelerator(View* view, const Json& event) {
  Controller* controller = view->controller;
  // The thread's real key state is saved and put back after the handlers have run, so the
  // pretended modifiers last for this one event.
  BYTE keys[256] = {}, before[256] = {};
  ::GetKeyboardState(before);
  std::copy(std::begin(before), std::end(before), keys);
  // The modifiers are held as the key goes down, which the host reads from the thread's state.
  auto hold = [&](int key, bool down) { keys[key] = down ? 0x80 : 0; };
  hold(VK_CONTROL, event.value("ctrl", false));
  hold(VK_LCONTROL, event.value("ctrl", false));
  hold(VK_SHIFT, event.value("shift", false));
  hold(VK_LSHIFT, event.value("shift", false));
  hold(VK_MENU, event.value("alt", false));
  hold(VK_LMENU, event.value("alt", false));
  ::SetKeyboardState(keys);
  auto* args = make<AcceleratorArgs>(accelerator_table(), "AcceleratorKeyPressedEventArgs",
                                     {&IID_ICoreWebView2AcceleratorKeyPressedEventArgs});
  // The one member an accelerator event must have; the others have defaults.
  args->key = virtual_key(event["key"]);
  const std::string kind = event.value("kind", "key-down");
  args->kind = kind == "key-up"            ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP
               : kind == "system-key-down" ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                           : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  // Fired on the controller and not on the view, as that is where the host registers for
  // accelerator keys.
  fire<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      controller, "accelerator-key-pressed", reinterpret_cast<ICoreWebView2Controller*>(controller),
      reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
  ::SetKeyboardState(before);
  write_line({{"event", "accelerator-key"},
              {"view", view->number},
              {"key", args->key},
              {"handled", args->handled != FALSE}});
  drop(args);
}

void fire_process_failed(View* view, const std::string& kind_name) {
  const COREWEBVIEW2_PROCESS_FAILED_KIND kind = failure_kind(kind_name);
  // When a page's process fails, the view is told but stays usable, so the host can load the page
  // again. Only the failure of the browser process marks views as dead.
  std::vector<View*> failed = {view};
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The browser process takes every view of its environment with it, which can no longer be
    // used: the host makes a new environment.
    Environment* environment = view->environment;
    // The environment and all its open views are marked before the first handler is called, so a
    // host that reacts at once cannot go on using a sibling view or make a controller in the dead
    // environment.
    environment->dead = true;
    failed.clear();
    for (View* v : state().views)
      if (v->environment == environment && !v->closed) {
        v->dead = true;
        failed.push_back(v);
      }
  }
  for (View* v : failed) {
    // Held while its handlers run, because closing and releasing the view is a likely reaction to
    // this event.
    add_ref_object(v);
    auto* args = make<ProcessFailedArgs>(process_failed_table(), "ProcessFailedEventArgs",
                                         {&IID_ICoreWebView2ProcessFailedEventArgs});
    args->kind = kind;
    write_line({{"event", "process-failed"}, {"view", v->number}, {"kind", kind_name}});
    fire<ICoreWebView2ProcessFailedEventHandler>(
        v, "process-failed", as_core(v),
        reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    drop(args);
    drop(v);
  }
}

const std::map<std::string, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND>& item_kinds() {
  // One table for both directions: the script's words are looked up in it, and item_kind_name
  // searches it by value for the log.
  static const std::map<std::string, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND> kinds = {
      {"command", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND},
      {"check-box", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX},
      {"radio", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO},
      {"separator", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR},
      {"submenu", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU}};
  return kinds;
}

std::string item_kind_name(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  for (const auto& [name, value] : item_kinds())
    if (value == kind) return name;
  return "unknown";
}

Json describe_items(const ContextMenuItems* items) {
  Json list = Json::array();
  // Describes the items as they are when it is called. After the host has answered, that includes
  // those it added, removed or disabled.
  for (const ContextMenuItem* item : items->items)
    list.push_back({{"name", item->name},
                    {"label", item->label},
                    {"kind", item_kind_name(item->kind)},
                    {"command_id", item->command_id},
                    {"enabled", item->enabled != FALSE},
                    {"custom", item->custom}});
  return list;
}

// An item of the menu is chosen: the engine runs its own command, or raises CustomItemSelected
// on an item the host made.
void choose_menu_item(View* view, ContextMenuItem* item) {
  write_line({{"event", "context-menu-item-selected"},
              {"view", view->number},
              {"name", item->name},
              {"label", item->label},
              {"command_id", item->command_id},
              {"custom", item->custom},
              {"enabled", item->enabled != FALSE}});
  // For one of the engine's own items the log line is all that happens. A custom item raises its
  // event only while it is enabled.
  if (item->custom && item->enabled)
    fire<ICoreWebView2CustomItemSelectedEventHandler>(
        item, "custom-item-selected", reinterpret_cast<ICoreWebView2ContextMenuItem*>(item),
        static_cast<IUnknown*>(nullptr));
}

// The user asks for the page's context menu: ContextMenuRequested with the engine's items and
// what was under the pointer. Answered (the handler returned, or its deferral completed) and not
// handled, the engine shows the items as the host left them; handled, the host showed its own,
// and the command it selected, if any, runs.
void fire_context_menu(View* view, const Json& event) {
  auto* args = make<ContextMenuArgs>(context_menu_args_table(), "ContextMenuRequestedEventArgs",
                                     {&IID_ICoreWebView2ContextMenuRequestedEventArgs});
  args->items = make<ContextMenuItems>(context_menu_items_table(), "ContextMenuItemCollection",
                                       {&IID_ICoreWebView2ContextMenuItemCollection});
  // Ids count up through the whole menu, separators included: for "back", "-", "reload" they are
  // 100, 101 and 102.
  INT32 next_id = 100;
  for (const Json& entry : event.value("items", Json::array())) {
    // An item may be written as plain text: "copy" becomes a command with that name and label, and
    // "-" a separator with an empty label. The long form is an object in which the label defaults
    // to the name and the kind to a command.
    const bool shorthand = entry.is_string();
    const std::string name = shorthand ? entry.get<std::string>() : entry.value("name", "");
    const std::string kind =
        shorthand ? (name == "-" ? "separator" : "command") : entry.value("kind", "command");
    // A kind that is not in the table falls back to a command.
    const auto found = item_kinds().find(kind);
    ContextMenuItem* item = make_menu_item(
        name == "-" ? "separator" : name,
        shorthand ? (name == "-" ? "" : name) : entry.value("label", name),
        found == item_kinds().end() ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND : found->second,
        next_id++);
    if (!shorthand) item->enabled = entry.value("enabled", true);
    args->items->items.push_back(item);
  }
  args->target = make<ContextMenuTarget>(context_menu_target_table(), "ContextMenuTarget",
                                         {&IID_ICoreWebView2ContextMenuTarget});
  const Json target = event.value("target", Json::object());
  static const std::map<std::string, COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND> targets = {
      {"page", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE},
      {"image", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE},
      {"selected-text", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT},
      {"audio", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_AUDIO},
      {"video", COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_VIDEO}};
  const std::string target_kind = target.value("kind", "page");
  if (targets.count(target_kind)) args->target->kind = targets.at(target_kind);
  args->target->page_uri = target.value("page_uri", view->source);
  args->target->frame_uri = target.value("frame_uri", args->target->page_uri);
  // Derived and not given: the menu counts as the main frame's when the frame's address equals the
  // page's, which is so when the script names no frame.
  args->target->main_frame = args->target->frame_uri == args->target->page_uri;
  args->target->editable = target.value("is_editable", false);
  args->target->link_uri = target.value("link_uri", "");
  args->target->link_text = target.value("link_text", "");
  args->target->source_uri = target.value("source_uri", "");
  args->target->selection = target.value("selection", "");
  args->location = {event.value("x", 10), event.value("y", 10)};
  // A new menu replaces one still on screen.
  if (Object* old = std::exchange(view->menu_shown, nullptr)) release_object(old);
  fire<ICoreWebView2ContextMenuRequestedEventHandler>(
      view, "context-menu-requested", as_core(view),
      reinterpret_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args));
  const int number = view->number;
  when_answered(args, [args, number](bool deferred) {
    View* view = view_by_number(number);
    // The engine's menu appears only if the host left the event unhandled, the view still works
    // and the host has not removed all the items.
    const bool shown = !args->handled && !args->items->items.empty() && usable(view);
    write_line({{"event", "context-menu"},
                {"view", number},
                {"items", describe_items(args->items)},
                {"handled", args->handled != FALSE},
                {"selected_command_id", args->selected},
                {"shown", shown},
                {"deferred", deferred}});
    if (shown) {
      // The menu on screen outlives the event, so the view takes its own reference to the items.
      // It is released when an item is chosen, another menu opens or the view closes.
      add_ref_object(args->items);
      view->menu_shown = args->items;
    } else if (args->handled && args->selected >= 0 && view) {
      // The host's chosen command is looked for among the items as they now are; an id that none
      // of them has does nothing.
      for (ContextMenuItem* item : args->items->items)
        if (item->command_id == args->selected) choose_menu_item(view, item);
    }
  });
  drop(args);
}

// The user clicks an item of the menu on screen, by its label or its name.
void select_menu_item(View* view, const Json& event) {
  auto* menu = static_cast<ContextMenuItems*>(view->menu_shown);
  // The loop does not stop at the first match, so of several items with the same label or name the
  // last is chosen.
  ContextMenuItem* chosen = nullptr;
  if (menu)
    for (ContextMenuItem* item : menu->items)
      if ((event.contains("label") && item->label == event.value("label", "")) ||
          (event.contains("name") && item->name == event.value("name", "")))
        chosen = item;
  if (!chosen) {
    write_line({{"event", "context-menu-select"},
                {"view", view->number},
                {"error", menu ? "no such item in the menu" : "no menu on screen"}});
    return;
  }
  // The menu closes as the item is chosen.
  view->menu_shown = nullptr;
  // The item is held on its own. The handler may open another menu or close the view, and the
  // menu's release below may be the last reference to its items.
  add_ref_object(chosen);
  choose_menu_item(view, chosen);
  release_object(chosen);
  // This is the reference the view had. Clearing menu_shown did not release it, so it is given
  // back here.
  release_object(menu);
}

// The user tabs out of the page's first or last element: MoveFocusRequested on the controller.
void fire_move_focus(View* view, const Json& event) {
  Controller* controller = view->controller;
  auto* args = make<MoveFocusArgs>(move_focus_table(), "MoveFocusRequestedEventArgs",
                                   {&IID_ICoreWebView2MoveFocusRequestedEventArgs});
  const std::string reason = event.value("reason", "next");
  // Anything but "previous" is taken as tabbing forward, while the log repeats the word as the
  // script gave it.
  args->reason = reason == "previous" ? COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS
                                      : COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
  fire<ICoreWebView2MoveFocusRequestedEventHandler>(
      controller, "move-focus-requested", reinterpret_cast<ICoreWebView2Controller*>(controller),
      reinterpret_cast<ICoreWebView2MoveFocusRequestedEventArgs*>(args));
  write_line({{"event", "move-focus-requested"},
              {"view", view->number},
              {"reason", reason},
              {"handled", args->handled != FALSE}});
  drop(args);
}

void fire_event(const Json& event) {
  const std::string name = event.value("event", "");
  View* view = target_view(event);
  if (!view) {
    write_line({{"event", name}, {"error", "no view"}});
    return;
  }
  // Held until the end of the function, as a handler may make the program close and release the
  // view in the middle of the event.
  add_ref_object(view);
  if (name == "navigation-starting") {
    // A navigation the page starts by itself. Unlike the program's own Navigate, it is not queued
    // first: NavigationStarting is fired within this call.
    navigate_view(view, event.value("uri", ""), event.value("user_initiated", false),
                  event.value("redirect", false), "page", event.value("referrer", ""),
                  event.value("fails_with", 0), event.value("certificate_error", 0));
  } else if (name == "frame-navigation-starting") {
    auto* args =
        make<NavigationStartingArgs>(navigation_starting_table(), "NavigationStartingEventArgs",
                                     {&IID_ICoreWebView2NavigationStartingEventArgs});
    args->uri = normalise(event.value("uri", ""));
    args->user = event.value("user_initiated", false);
    args->redirected = event.value("redirect", false);
    // A frame's navigation takes an id from the same counter but is not recorded in the view. It
    // neither replaces a navigation of the page nor makes the script wait.
    args->id = state().next_navigation++;
    if (event.contains("referrer")) args->headers["Referer"] = event.value("referrer", "");
    fire<ICoreWebView2NavigationStartingEventHandler>(
        view, "frame-navigation-starting", as_core(view),
        reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
    write_line({{"event", "frame-navigation-starting"},
                {"view", view->number},
                {"uri", args->uri},
                {"cancel", args->cancel != FALSE}});
    // The frame's document, once let through, is answered as any other.
    if (!args->cancel && usable(view) && network_address(args->uri))
      fire_response_received(view, args->uri, scripted_answer(args->uri), "frame");
    drop(args);
  } else if (name == "navigation-completed") {
    // Fires the bare event with what the script gives, without a navigation before it. The id
    // defaults to 0, which no real navigation has.
    fire_completed(view, event.value("navigation_id", std::uint64_t{0}),
                   event.value("success", true),
                   static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(event.value("web_error_status", 0)));
  } else if (name == "new-window-requested") {
    auto* args = make<NewWindowArgs>(new_window_table(), "NewWindowRequestedEventArgs",
                                     {&IID_ICoreWebView2NewWindowRequestedEventArgs});
    args->uri = normalise(event.value("uri", ""));
    args->user = event.value("user_initiated", true);
    fire<ICoreWebView2NewWindowRequestedEventHandler>(
        view, "new-window-requested", as_core(view),
        reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
    // The number is kept for the log and not the pointer, because the answer may come after this
    // view is gone.
    const int number = view->number;
    when_answered(args, [args, number](bool deferred) {
      // The view given is the new window's: the engine loads the request there, with the
      // opener kept.
      View* opened = nullptr;
      // The host gives an interface pointer, and the view is found by comparing addresses. If the
      // host gave none, or one that is not in the list, no navigation follows.
      for (View* v : state().views)
        if (args->new_window && as_core(v) == args->new_window) opened = v;
      write_line({{"event", "new-window-requested"},
                  {"view", number},
                  {"uri", args->uri},
                  {"handled", args->handled != FALSE},
                  {"new_window", args->new_window != nullptr},
                  {"new_view", opened ? opened->number : 0},
                  {"deferred", deferred}});
      // The address is loaded in the new view as a navigation of its own, with the cause
      // "new-window", after the opener's event is finished. It is the engine that loads it, so the
      // host does not need to call Navigate.
      if (opened) {
        const int target = opened->number;
        const std::string uri = args->uri;
        later([target, uri] {
          navigate_view(view_by_number(target), uri, false, false, "new-window");
        });
      }
    });
    drop(args);
  } else if (name == "web-message-received") {
    auto* args = make<WebMessageArgs>(web_message_table(), "WebMessageReceivedEventArgs",
                                      {&IID_ICoreWebView2WebMessageReceivedEventArgs});
    args->source = event.value("source", view->source);
    // An event without a message delivers a JSON null, which TryGetWebMessageAsString refuses
    // because it is not a string.
    args->message = event.contains("message") ? event["message"] : Json();
    // Logged before the handlers run, so that the program's replies come after the message in the
    // log.
    write_line(
        {{"event", "web-message-received"}, {"view", view->number}, {"source", args->source}});
    fire<ICoreWebView2WebMessageReceivedEventHandler>(
        view, "web-message-received", as_core(view),
        reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
    drop(args);
  } else if (name == "web-resource-requested") {
    bool served = false;
    request_resource(view, event.value("uri", ""), event.value("source_kind", "document"),
                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, &served);
  } else if (name == "download-starting") {
    fire_download(view, event);
  } else if (name == "accelerator-key") {
    fire_accelerator(view, event);
  } else if (name == "context-menu-requested") {
    fire_context_menu(view, event);
  } else if (name == "context-menu-select") {
    select_menu_item(view, event);
  } else if (name == "move-focus-requested") {
    fire_move_focus(view, event);
  } else if (name == "process-failed") {
    fire_process_failed(view, event.value("kind", "render-process-exited"));
  } else if (name == "basic-authentication-requested") {
    // The server answered a request of the page with 401 and this WWW-Authenticate.
    auto* args =
        make<AuthenticationArgs>(authentication_table(), "BasicAuthenticationRequestedEventArgs",
                                 {&IID_ICoreWebView2BasicAuthenticationRequestedEventArgs});
    // Made before the event is fired, since get_Response hands it out without a check. It is empty
    // until the host fills in a name and a password.
    args->response =
        make<AuthenticationResponse>(authentication_response_table(), "BasicAuthenticationResponse",
                                     {&IID_ICoreWebView2BasicAuthenticationResponse});
    args->uri = event.value("uri", view->source);
    args->challenge = event.value("challenge", "Basic realm=\"\"");
    fire<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
        view, "basic-authentication-requested", as_core(view),
        reinterpret_cast<ICoreWebView2BasicAuthenticationRequestedEventArgs*>(args));
    const int number = view->number;
    // The host may ask the user and answer later. The line with what was entered is therefore
    // written when the answer is there.
    when_answered(args, [args, number](bool deferred) {
      write_line({{"event", "basic-authentication-requested"},
                  {"view", number},
                  {"uri", args->uri},
                  {"cancel", args->cancel != FALSE},
                  {"user_name", args->response->user},
                  {"password", args->response->password},
                  {"deferred", deferred}});
    });
    drop(args);
  } else if (name == "permission-requested") {
    static const std::map<std::string, COREWEBVIEW2_PERMISSION_KIND> kinds = {
        {"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
        {"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA},
        {"geolocation", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION},
        {"notifications", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS},
        {"clipboard-read", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ},
        {"other-sensors", COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS}};
    auto* args = make<PermissionArgs>(permission_table(), "PermissionRequestedEventArgs",
                                      {&IID_ICoreWebView2PermissionRequestedEventArgs});
    const std::string kind = event.value("kind", "notifications");
    args->uri = event.value("uri", view->source);
    // A kind not in the table is passed on as an unknown permission, which lets a test see how the
    // host treats one. The log still has the script's word for it.
    args->kind =
        kinds.count(kind) ? kinds.at(kind) : COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    args->user = event.value("user_initiated", true);
    fire<ICoreWebView2PermissionRequestedEventHandler>(
        view, "permission-requested", as_core(view),
        reinterpret_cast<ICoreWebView2PermissionRequestedEventArgs*>(args));
    const int number = view->number;
    when_answered(args, [args, number, kind](bool deferred) {
      const auto answer = args->permission_state;
      write_line({{"event", "permission-requested"},
                  {"view", number},
                  {"uri", args->uri},
                  {"kind", kind},
                  {"state", answer == COREWEBVIEW2_PERMISSION_STATE_ALLOW  ? "allow"
                            : answer == COREWEBVIEW2_PERMISSION_STATE_DENY ? "deny"
                                                                           : "default"},
                  {"deferred", deferred}});
    });
    drop(args);
  } else if (name == "window-close-requested") {
    // The page called window.close().
    write_line({{"event", name}, {"view", view->number}});
    fire<ICoreWebView2WindowCloseRequestedEventHandler>(
        view, "window-close-requested", as_core(view), static_cast<IUnknown*>(nullptr));
  } else if (name == "page-guards-unload") {
    // Nothing is fired now. The next navigation of the page asks first, through ask_script_dialog,
    // and the mark goes when the page lets go or a new document is committed.
    view->guards_unload = true;
    write_line({{"event", name}, {"view", view->number}});
  } else if (name == "page-hangs") {
    // Navigations are held from now on. The mark is taken away when the page's process is seen to
    // have ended, so the program has to end that process to use the view again.
    view->hung = true;
    write_line({{"event", name}, {"view", view->number}});
  } else if (name == "script-dialog") {
    const std::string kind = event.value("kind", "alert");
    // The page does nothing with the answer, hence the empty function; the test reads it from the
    // log line that ask_script_dialog writes.
    ask_script_dialog(view,
                      kind == "confirm"  ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM
                      : kind == "prompt" ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT
                                         : COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT,
                      event.value("uri", view->source), event.value("message", ""),
                      event.value("default_text", ""), [](bool, std::string) {});
  } else {
    // An unknown name is reported and the script goes on with its next event.
    write_line({{"event", name}, {"error", "unknown event"}});
  }
  drop(view);
}

bool busy() {
  State& s = state();
  // The script waits while work is queued, while the host holds a deferral, or while a working
  // view is navigating. Events thus meet the program at rest, and a deferral that is not completed
  // stops the script for good.
  if (!s.tasks.empty() || s.deferrals_pending > 0) return true;
  return std::any_of(s.views.begin(), s.views.end(),
                     [](View* v) { return usable(v) && v->navigation; });
}

// Whether the program has made the call an event waits for, since the previous event.
bool waited_for(const Json& event) {
  // An event that names no call does not wait for one.
  if (!event.contains("wait_for")) return true;
  const Json& wanted = event["wait_for"];
  const std::string call = wanted.value("call", "");
  const std::string contains = wanted.value("contains", "");
  // The name of the call must be equal, and "contains" is looked for anywhere in the line's JSON
  // text. With "call": "navigate" and "contains": "help", a Navigate to an address with help in it
  // is enough.
  for (const Json& line : state().calls_since_event)
    if (line.value("call", "") == call &&
        (contains.empty() || line.dump().find(contains) != std::string::npos))
      return true;
  return false;
}

void run_script() {
  State& s = state();
  // At most one event is fired for each turn of the timer, so the work an event queues is done
  // before the next one is considered.
  if (s.next >= s.script.size() || busy()) return;
  const Json& event = s.script[s.next];
  // An event without a view to go to is not skipped: it stays next in line until the program has
  // made a view.
  if (!target_view(event)) return;
  // The subtraction is unsigned, so the time that has passed comes out right even when the tick
  // count wraps round to 0.
  if (::GetTickCount() - s.last_fired < event.value("after_ms", 0u)) return;
  if (!waited_for(event)) return;
  // Both steps come before the event is fired. Calls the program makes from within its handlers
  // thus count for the next event's wait_for; cleared afterwards, they would be lost.
  ++s.next;
  s.calls_since_event.clear();
  fire_event(event);
  // Taken after the handlers have returned, so the delay of the next event is counted from the end
  // of this one.
  s.last_fired = ::GetTickCount();
}

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  State& s = state();
  // The queue is swapped out before it is run. Tasks may queue others, which would disturb the
  // loop; these go into the emptied queue and run in the next turn.
  std::deque<std::function<void()>> now;
  now.swap(s.tasks);
  for (auto& task : now) task();
  watch_processes();
  // The script file is read again at every tenth turn, about every 100 milliseconds with the 10
  // millisecond timer.
  if (++s.ticks % 10 == 0) read_script();
  // Comes last, after the tasks and the check of the processes, so that what they queued or ended
  // is taken into account before an event is fired.
  run_script();
}

// One line of the script: a condition of the whole run, or an event, fired in order.
void take_line(const std::string& line) {
  State& s = state();
  // Lines that are empty or hold only blanks are passed over. The CR is in the set because a file
  // with Windows line ends leaves one at the end of each line.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  Json event = Json::parse(line, nullptr, false);
  // Covers both text that is not JSON and JSON of another type. It is reported in the log, and the
  // rest of the script is still read.
  if (!event.is_object()) {
    write_line({{"error", "not a JSON object"}, {"line", line}});
    return;
  }
  const std::string name = event.value("event", "");
  // The conditions take effect as soon as their line is read, wherever it stands in the file, and
  // do not wait for the events before them.
  if (name == "no-runtime")
    s.no_runtime = true;
  else if (name == "environment-fails")
    s.environment_fails = parse_hresult(event["hresult"]);
  else if (name == "controller-fails")
    s.controller_fails = parse_hresult(event["hresult"]);
  else if (name == "lacks-interface")
    s.lacking.push_back(event.value("interface", ""));
  else if (name == "address-redirects")
    s.redirecting[normalise(event.value("uri", ""))] = {event.value("to", ""),
                                                        event.value("times", 1)};
  else if (name == "address-answers") {
    State::Answer answer;
    answer.status = event.value("status", 200);
    answer.times = event.value("times", 1);
    // Header values that are not strings are written as JSON, so the number 5 becomes the text
    // "5".
    if (event.contains("headers") && event["headers"].is_object())
      for (const auto& [header, value] : event["headers"].items())
        answer.headers.emplace_back(header,
                                    value.is_string() ? value.get<std::string>() : value.dump());
    // Stored under the normalised address, because navigations look it up in that form. Another
    // line for the same address replaces this one along with its remaining times.
    s.answering[normalise(event.value("uri", ""))] = std::move(answer);
  } else if (name == "address-fails")
    s.failing[normalise(event.value("uri", ""))] = {event.value("fails_with", 12),
                                                    event.value("times", 1)};
  else
    s.script.push_back(std::move(event));
}

// Reads the lines added to the script since the last read: a test may add events while the
// program runs. Only whole lines count; a line still being written waits for its end.
void read_script() {
  State& s = state();
  if (s.script_path.empty()) return;
  // Shared for writing, so that a test can add to the file while it is open here.
  HANDLE file =
      ::CreateFileW(s.script_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that is not there yet is not an error: the next read tries again.
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER offset{};
  // Continues where the last whole line ended. The file is opened anew for each read, so the
  // position has to be set each time.
  offset.QuadPart = static_cast<LONGLONG>(s.script_read);
  ::SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) text.append(buffer, read);
  ::CloseHandle(file);
  std::size_t start = 0;
  // With "a", "b" and an unfinished "c" on three lines, the loop takes the first two and start
  // ends at 4, the beginning of the c. Only those 4 bytes are counted as read, so the c is read
  // again, with whatever has been added to it.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    take_line(text.substr(start, end - start));
  s.script_read += start;
}

void load_script() {
  State& s = state();
  wchar_t path[MAX_PATH * 4] = {};
  // Set before the script is read, so that a faulty line at its start is already reported in the
  // log.
  if (::GetEnvironmentVariableW(L"WEBVIEW2_STANDIN_LOG", path, MAX_PATH * 4)) s.log_path = path;
  if (::GetEnvironmentVariableW(L"WEBVIEW2_STANDIN_SCRIPT", path, MAX_PATH * 4)) {
    s.script_path = path;
    read_script();
  }
}

Json live_objects() {
  Json kinds = Json::object();
  long total = 0;
  // Kinds with a count of 0 are left out, so a run in which the program released everything ends
  // with an empty object and a total of 0.
  for (const auto& [kind, count] : live_by_kind())
    if (count) {
      kinds[kind] = count;
      total += count;
    }
  return {{"exit", true},
          {"live", total},
          {"live_by_kind", kinds},
          {"events_left", state().script.size() - state().next}};
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder,
                                                                               LPWSTR* version) {
  // Needs no environment and no timer: the answer is given within the call.
  write_line({{"call", "get-version"}, {"folder", narrow(folder)}});
  if (!version) return E_POINTER;
  // The script's way of presenting a machine without the runtime. The other exported function
  // gives the same error in that case.
  if (state().no_runtime) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  return hand_out("156.0.4314.35", version);
}

extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR folder, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  Json line = {{"call", "create-environment"},
               {"folder", narrow(folder)},
               {"user_data_folder", narrow(user_data)}};
  // The options are the program's own object, so this part reads them back through COM: a text it
  // receives is freed with CoTaskMemFree and an interface is released. The results only go to the
  // log.
  if (options) {
    LPWSTR target = nullptr;
    if (SUCCEEDED(options->lpVtbl->get_TargetCompatibleBrowserVersion(options, &target)))
      line["target_version"] = narrow(target);
    ::CoTaskMemFree(target);
    BOOL windows_account = FALSE;
    if (SUCCEEDED(
            options->lpVtbl->get_AllowSingleSignOnUsingOSPrimaryAccount(options, &windows_account)))
      line["allow_single_sign_on_using_os_primary_account"] = windows_account != FALSE;
    // The custom schemes are on a later interface of the options. If the object does not have it,
    // the log line has no "schemes" member.
    ICoreWebView2EnvironmentOptions4* options4 = nullptr;
    if (SUCCEEDED(options->lpVtbl->QueryInterface(options, IID_ICoreWebView2EnvironmentOptions4,
                                                  reinterpret_cast<void**>(&options4)))) {
      UINT32 count = 0;
      ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
      if (SUCCEEDED(options4->lpVtbl->GetCustomSchemeRegistrations(options4, &count, &schemes))) {
        Json list = Json::array();
        for (UINT32 i = 0; i < count; ++i) {
          LPWSTR name = nullptr;
          BOOL secure = FALSE, authority = FALSE;
          schemes[i]->lpVtbl->get_SchemeName(schemes[i], &name);
          schemes[i]->lpVtbl->get_TreatAsSecure(schemes[i], &secure);
          schemes[i]->lpVtbl->get_HasAuthorityComponent(schemes[i], &authority);
          list.push_back({{"scheme", narrow(name)},
                          {"secure", secure != FALSE},
                          {"authority", authority != FALSE}});
          ::CoTaskMemFree(name);
          // Each registration came with a reference for the caller, and the array that held them
          // was allocated for the caller too; both are given back here.
          schemes[i]->lpVtbl->Release(schemes[i]);
        }
        ::CoTaskMemFree(schemes);
        line["schemes"] = list;
      }
      options4->lpVtbl->Release(options4);
    }
  }
  write_line(line);
  if (!done) return E_POINTER;
  State& s = state();
  // Reported through the return value, and the completion handler is not called. A failure set
  // with "environment-fails", in contrast, goes to the handler in a later turn.
  if (s.no_runtime) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Held for the queued task, which releases it after the call. This is usually the first use of
  // later, and so the moment at which the timer, and with it the script, begins to run.
  done->lpVtbl->AddRef(done);
  later([done] {
    State& s = state();
    Environment* environment = nullptr;
    HRESULT result = S_OK;
    if (s.environment_fails) {
      result = *s.environment_fails;
    } else {
      environment = make<Environment>(environment_table(), "Environment", environment_interfaces());
      // Replaces the plain delete, as the environment may have a browser process that has to be
      // ended.
      environment->destroy = &destroy_environment;
      environment->number = ++s.environments;
    }
    write_line({{"event", "environment-created"},
                {"hresult", hex(result)},
                {"environment", environment ? Json(environment->number) : Json()}});
    // With a failure the environment is null and the handler has to look at the HRESULT.
    done->lpVtbl->Invoke(done, result, reinterpret_cast<ICoreWebView2Environment*>(environment));
    done->lpVtbl->Release(done);
    // The program keeps the environment by adding its own reference in the handler; without one,
    // it is destroyed here.
    drop(environment);
  });
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // The script is loaded first, because that also sets the path of the log for the line that
    // follows. Conditions such as an absent runtime are therefore known before the program's first
    // call.
    load_script();
    write_line({{"loaded", true}, {"events", state().script.size()}});
  } else if (reason == DLL_PROCESS_DETACH) {
    // The last line of the log. What it reads, the state and the counts, is allocated without ever
    // being freed, so it is still there at this point.
    write_line(live_objects());
  }
  return TRUE;
}
