// The engine's web context. Its web process extension: where the shell finds it, and what it is
// told.

#include "shell/gtk/gtk_web_context.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_downloads.h"
#include "shell/gtk/gtk_notify.h"
#include "shell/gtk/gtk_profile.h"
#include "shell/gtk/gtk_spelling.h"
#include "shell/web_content.h"

#ifndef ORVANE_WEB_EXTENSIONS_FROM_BINDIR
#error "the build names where the web process extension is installed"
#endif

namespace orvane::shell::gtk {

namespace {

// Beside the program as installed, or in the build tree, next to the executable. Only places
// that come with the program itself: a module found there runs inside every page's process.
std::optional<std::filesystem::path> extension_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const std::filesystem::path& candidate :
       {program.parent_path() / ORVANE_WEB_EXTENSIONS_FROM_BINDIR,
        program.parent_path() / "web-extensions"}) {
    const auto folder = candidate.lexically_normal();
    if (std::filesystem::is_directory(folder, error)) return folder;
  }
  return std::nullopt;
}

std::filesystem::path xdg_path(const char* dir, const std::string& identifier) {
  return std::filesystem::path(dir) / identifier;
}

}  // namespace

GtkShellWebContext::GtkShellWebContext(GtkShellApp& app, const AppContext& context)
    : app_(app), context_(context) {}

GtkShellWebContext::~GtkShellWebContext() {
  if (!web_context_) return;
  g_signal_handlers_disconnect_by_data(web_context_, this);
  g_object_unref(web_context_);
}

Result<WebKitWebContext*> GtkShellWebContext::get() {
  if (web_context_) return web_context_;
  // The profile (cookies and site data) is the user's, kept in the local data folder; it is
  // never deleted or emptied here. A folder that cannot take it costs the session its memory,
  // never the window: the engine then keeps the profile in memory, and the window says so.
  auto data_dir = xdg_path(g_get_user_data_dir(), context_.config.identifier);
  auto cache_dir = xdg_path(g_get_user_cache_dir(), context_.config.identifier);
  profile_trouble_ = check_profile_folder(data_dir);
  WebKitWebsiteDataManager* manager = nullptr;
  if (profile_trouble_) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    set_aside_damaged_databases(data_dir);
    manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                              "base-cache-directory", cache_dir.c_str(), nullptr);
  }
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Cookies live in memory only unless given a file; a lawyer expects to stay signed in.
  if (!profile_trouble_)
    webkit_cookie_manager_set_persistent_storage(
        webkit_web_context_get_cookie_manager(web_context_), (data_dir / "cookies.sqlite").c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
  configure_web_process();
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  prepare_spell_checking(web_context_);
  allow_notifications(web_context_, context_.notification_origins);

  // No page asks for one once this object is gone: the windows, whose web views hold the context
  // too, go before it.
  webkit_web_context_register_uri_scheme(web_context_, std::string(LOCAL_SCHEME).c_str(),
                                         serve_local_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  const std::string scheme(LOCAL_SCHEME);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // Disconnected when this object lets go of the context.
  g_signal_connect(web_context_, "download-started", G_CALLBACK(on_download_started), this);
  return web_context_;
}

std::optional<WindowNotice> GtkShellWebContext::profile_notice() const {
  if (!profile_trouble_) return std::nullopt;
  WindowNotice notice;
  notice.id = std::string(PROFILE_NOTICE_ID);
  notice.text = profile_not_kept_text(profile_trouble_->folder, profile_trouble_->reason);
  notice.warning = true;
  return notice;
}

void GtkShellWebContext::page_loaded() {
  start_listing_dictionaries();
}

void GtkShellWebContext::user_input() {
  if (!web_context_ || spelling_chosen_) return;
  spelling_chosen_ = true;
  choose_spelling_languages(web_context_);
}

void GtkShellWebContext::on_download_started(WebKitWebContext*, WebKitDownload* download,
                                             gpointer self) {
  follow_download(static_cast<GtkShellWebContext*>(self)->app_, download);
}

void GtkShellWebContext::serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShellWebContext*>(data);
  // Only our own windows' web views are served; anything else asking gets an error.
  if (!self->app_.window_for_view(webkit_uri_scheme_request_get_web_view(request)) ||
      !self->context_.local_handler) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not served");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  LocalResponse answer = self->context_.local_handler(uri ? uri : "");

  GBytes* body = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void GtkShellWebContext::configure_web_process() {
  const auto folder = extension_folder();
  if (!folder) {
    // Still safe without it: a page-level request to another site is then stopped only at its
    // response, after that site has had one request, and no dialog can prove that the service
    // itself asks, so every one names "An embedded page".
    std::fprintf(stderr, "ORVANE: the web process extension is not installed\n");
    return;
  }
  webkit_web_context_set_web_extensions_directory(web_context_, folder->c_str());
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&data, "{sv}", SERVICE_HOST_KEY,
                        g_variant_new_string(context_.service_host.c_str()));
  g_variant_builder_add(&data, "{sv}", DIALOG_SECRET_KEY,
                        g_variant_new_string(app_.dialog_secret().c_str()));
  GVariantBuilder hosts;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& host : context_.sign_in_hosts)
    g_variant_builder_add(&hosts, "s", host.c_str());
  g_variant_builder_add(&data, "{sv}", SIGN_IN_HOSTS_KEY, g_variant_builder_end(&hosts));
  webkit_web_context_set_web_extensions_initialization_user_data(web_context_,
                                                                 g_variant_builder_end(&data));
}

}  // namespace orvane::shell::gtk
