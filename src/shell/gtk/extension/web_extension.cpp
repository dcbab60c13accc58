// Runs inside each web process, next to the pages. Two jobs, both about knowing which frame is
// which, which only this side can:
// - a request of the page's own document (never a frame's) for an address the window does not
//   keep is stopped before it leaves, and the window is told, so the other site sees no request
//   at all while the navigation hook decides whether the address goes to the browser;
// - in every frame where script runs, alert, confirm and prompt carry proof of this run, whether
//   the frame is the page's main frame, and the asking document's origin to the window, which
//   shows a dialog as its own only with that proof;
// - the service's own main frame says which permission it is about to ask for, which the
//   window's side cannot tell from the engine's request (see site_permissions.h);
// - the files of a drop from another program, which the window reads, reach the service's main
//   frame's drop (see dropped_files.h).

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/dropped_files.h"
#include "shell/site_permissions.h"
#include "shell/web_content.h"

namespace {

using namespace orvane::shell;

// Set once when the process loads the extension; read on the process's one main thread.
std::string service_host;
std::string dialog_secret;
std::vector<std::string> sign_in_hosts;

constexpr const char* LAST_PAGE_REQUEST = "orvane-last-page-request";
// The first address of the page's current chain of document requests, before any redirect.
constexpr const char* CHAIN_START = "orvane-chain-start";
// The address of the document the page's main frame shows in this process, as of its commit.
constexpr const char* MAIN_DOCUMENT = "orvane-main-document";

std::optional<std::string_view> optional_text(const char* text) {
  if (!text) return std::nullopt;
  return std::string_view(text);
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return FALSE;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  const char* page_uri = webkit_web_page_get_uri(page);
  const char* last = static_cast<const char*>(g_object_get_data(G_OBJECT(page), LAST_PAGE_REQUEST));
  // Where the request was redirected from, if it was.
  const std::optional<std::string_view> redirected_from =
      redirected_response ? optional_text(webkit_uri_response_get_uri(redirected_response))
                          : std::nullopt;
  if (!is_page_document_request(optional_text(dest), uri, page_uri ? page_uri : "", redirected_from,
                                last ? last : ""))
    return FALSE;
  g_object_set_data_full(G_OBJECT(page), LAST_PAGE_REQUEST, g_strdup(uri), g_free);
  if (!redirected_response) {
    g_object_set_data_full(G_OBJECT(page), CHAIN_START, g_strdup(uri), g_free);
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(CHAIN_STARTED_MESSAGE, g_variant_new("(s)", uri)), nullptr,
        nullptr, nullptr);
  }
  if (!stops_page_request(uri, service_host)) return FALSE;
  // The Referer names the document that started the navigation, which may be a frame's; the
  // window gives such a move a frame's rules.
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(page), MAIN_DOCUMENT));
  if (passes_for_sign_in(uri, service_host, sign_in_hosts, redirected_from, optional_text(referrer),
                         shown ? shown : ""))
    return FALSE;

  // The window tells by the chain's first address whether the program itself started it.
  const char* start = static_cast<const char*>(g_object_get_data(G_OBJECT(page), CHAIN_START));
  WebKitUserMessage* message = webkit_user_message_new(
      STOPPED_NAVIGATION_MESSAGE,
      g_variant_new("(sss)", uri, referrer ? referrer : "", start ? start : ""));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  // Cancelling outright would commit an empty document in place of the page; an address that
  // no handler serves ends the navigation with an error instead, and the page stays.
  webkit_uri_request_set_uri(request, std::string(STOPPED_REQUEST_URI).c_str());
  return FALSE;
}

// The function of the main frame's current document that takes a drop's files; none unless
// that document is the service's.
constexpr const char* DROP_RECEIVER = "orvane-drop-receiver";

void add_drop_receiver(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data(G_OBJECT(page), DROP_RECEIVER, nullptr);
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !is_service_page(uri, service_host)) return;
  const std::string script = dropped_files_script();
  JSCValue* receiver =
      jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  if (!receiver) return;
  if (jsc_value_is_function(receiver))
    g_object_set_data_full(G_OBJECT(page), DROP_RECEIVER, g_object_ref(receiver), g_object_unref);
  g_object_unref(receiver);
}

// [(name, type, bytes)] from the window, as the page's [{name, type, bytes}].
void give_dropped_files(WebKitWebPage* page, GVariant* files) {
  auto* receiver = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(page), DROP_RECEIVER));
  if (!receiver) return;
  JSCContext* context = jsc_value_get_context(receiver);
  JSCValue* list = jsc_value_new_array(context, G_TYPE_NONE);
  GVariantIter iter;
  g_variant_iter_init(&iter, files);
  const char* name = nullptr;
  const char* type = nullptr;
  GVariant* bytes = nullptr;
  guint index = 0;
  while (g_variant_iter_next(&iter, "(&s&s@ay)", &name, &type, &bytes)) {
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(bytes, &size, 1);
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
    gsize length = 0;
    if (void* into = jsc_value_typed_array_get_data(array, &length); into && length == size)
      memcpy(into, data, size);
    JSCValue* file = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* name_value = jsc_value_new_string(context, name);
    JSCValue* type_value = jsc_value_new_string(context, type);
    jsc_value_object_set_property(file, "name", name_value);
    jsc_value_object_set_property(file, "type", type_value);
    jsc_value_object_set_property(file, "bytes", array);
    jsc_value_object_set_property_at_index(list, index++, file);
    for (JSCValue* v : {name_value, type_value, array, file}) g_object_unref(v);
    g_variant_unref(bytes);
  }
  JSCValue* result = jsc_value_function_call(receiver, JSC_TYPE_VALUE, list, G_TYPE_NONE);
  if (result) g_object_unref(result);
  g_object_unref(list);
  jsc_context_clear_exception(context);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), DROPPED_FILES_MESSAGE) != 0) return FALSE;
  GVariant* files = webkit_user_message_get_parameters(message);
  if (files && g_variant_is_of_type(files, G_VARIANT_TYPE("a(ssay)")))
    give_dropped_files(page, files);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// Whose word an announcer carries. The page's script holds the announcer, and the page holds
// the script: the announcer holds the page only weakly, or neither would ever go.
struct Announcer {
  GWeakRef page;
  bool service_page;
};

void announce_permission(const char* kinds, gpointer data) {
  auto* announcer = static_cast<Announcer*>(data);
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&announcer->page));
  if (!page) return;
  if (kinds) {
    WebKitUserMessage* message = webkit_user_message_new(
        PERMISSION_ASKED_MESSAGE, g_variant_new("(bs)", announcer->service_page, kinds));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  }
  g_object_unref(page);
}

void forget_announcer(gpointer data) {
  auto* announcer = static_cast<Announcer*>(data);
  g_weak_ref_clear(&announcer->page);
  delete announcer;
}

// Every frame announces; only the service's own document in the main frame as the service. A
// frame's word takes back the service's words of the same kind not yet used, so that the
// frame's request, coming between the service's word and its request, cannot pass for it. A
// frame that gets past its announcer is still refused: its request then comes unannounced.
void add_permission_announcer(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame) {
  const char* uri = webkit_frame_get_uri(frame);
  const bool service_page =
      webkit_frame_is_main_frame(frame) && uri && is_service_page(uri, service_host);
  const std::string script = permission_announcer_script();
  JSCValue* wrapper =
      jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  if (!wrapper) return;
  if (jsc_value_is_function(wrapper)) {
    auto* data = new Announcer{{}, service_page};
    g_weak_ref_init(&data->page, page);
    JSCValue* announcer =
        jsc_value_new_function(context, nullptr, G_CALLBACK(announce_permission), data,
                               forget_announcer, G_TYPE_NONE, 1, G_TYPE_STRING);
    JSCValue* result = jsc_value_function_call(wrapper, JSC_TYPE_VALUE, announcer, G_TYPE_NONE);
    if (result) g_object_unref(result);
    g_object_unref(announcer);
  }
  g_object_unref(wrapper);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  // A new document in the main frame: what it starts, it starts as this page.
  if (webkit_frame_is_main_frame(frame)) {
    const char* uri = webkit_frame_get_uri(frame);
    g_object_set_data_full(G_OBJECT(page), MAIN_DOCUMENT, g_strdup(uri ? uri : ""), g_free);
  }
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  const std::string script =
      dialog_wrapper_script(dialog_secret, webkit_frame_is_main_frame(frame));
  JSCValue* result =
      jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size()));
  if (result) g_object_unref(result);
  add_permission_announcer(context, page, frame);
  add_drop_receiver(context, page, frame);
  // Whatever went wrong belongs to this frame's script context; nothing else should see it.
  jsc_context_clear_exception(context);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  GVariant* settings = const_cast<GVariant*>(data);
  if (settings && g_variant_is_of_type(settings, G_VARIANT_TYPE_VARDICT)) {
    const char* host = nullptr;
    if (g_variant_lookup(settings, SERVICE_HOST_KEY, "&s", &host) && host) service_host = host;
    const char* secret = nullptr;
    if (g_variant_lookup(settings, DIALOG_SECRET_KEY, "&s", &secret) && secret)
      dialog_secret = secret;
    GVariant* hosts =
        g_variant_lookup_value(settings, SIGN_IN_HOSTS_KEY, G_VARIANT_TYPE_STRING_ARRAY);
    if (hosts) {
      gsize count = 0;
      const gchar** names = g_variant_get_strv(hosts, &count);
      for (gsize i = 0; i < count; ++i) sign_in_hosts.emplace_back(names[i]);
      g_free(names);
      g_variant_unref(hosts);
    }
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
