#include "shell/gtk/gtk_drop.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/dropped_files.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/site_permissions.h"

namespace orvane::shell::gtk {

namespace {

constexpr const char* DROP_KEY = "orvane-drop";

// What the window has learnt of the drag now over the page. The engine asks for the drag's
// data while it moves, and may ask again at the drop; the addresses are kept for the drop.
struct DropState {
  GdkDragContext* context = nullptr;  // compared only, never used: a drag ends by itself
  std::vector<std::string> uris;
  bool dropped = false;
};

DropState& state_of(GtkShellWindow& window) {
  GObject* view = G_OBJECT(window.web_view());
  if (auto* state = static_cast<DropState*>(g_object_get_data(view, DROP_KEY))) return *state;
  auto* state = new DropState;
  g_object_set_data_full(view, DROP_KEY, state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  return *state;
}

std::string mime_type_of(const std::string& name, const std::string& bytes) {
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(bytes.data()),
                                     bytes.size(), &uncertain);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  // As a browser does for what it cannot tell: no type rather than a wrong one.
  std::string out =
      mime && !(uncertain && g_str_equal(mime, "application/octet-stream")) ? mime : "";
  g_free(mime);
  g_free(type);
  return out;
}

// The files the drop's addresses name that can be read: regular files, never a folder, a
// device or a pipe, read whole and only up to the drop's limits.
GVariant* read_dropped_files(const std::vector<std::string>& uris) {
  GVariantBuilder files;
  g_variant_builder_init(&files, G_VARIANT_TYPE("a(ssay)"));
  std::size_t count = 0, total = 0;
  for (const std::string& uri : uris) {
    if (count == DROP_MAX_FILES) break;
    const auto path = dropped_file_path(uri);
    if (!path) continue;
    auto bytes = platform::read_file(std::filesystem::path(*path), DROP_MAX_BYTES - total);
    if (!bytes) continue;
    total += bytes->size();
    ++count;
    // The name as the file manager shows it; names that are not UTF-8 are made so.
    gchar* display = g_filename_display_basename(path->c_str());
    const std::string name = display ? display : "";
    g_free(display);
    const std::string type = mime_type_of(name, *bytes);
    GVariant* data =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data(), bytes->size(), 1);
    g_variant_builder_add(&files, "(ss@ay)", name.c_str(), type.c_str(), data);
  }
  return g_variant_builder_end(&files);
}

void give_to_page(GtkShellApp& app, GtkShellWindow& window, DropState& state) {
  WebKitWebView* view = window.web_view();
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  const bool service_page = page && is_service_page(page, app.service_host());
  // Every drop onto the page says what it carries, nothing included, so that files of an
  // earlier drop that went elsewhere (a frame) never wait for the next one.
  const bool takes = takes_dropped_files(state.context && state.dropped,
                                         window.spec().opener.empty(), service_page);
  GVariant* files = takes ? read_dropped_files(state.uris)
                          : g_variant_new_array(G_VARIANT_TYPE("(ssay)"), nullptr, 0);
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(DROPPED_FILES_MESSAGE, files),
                                       nullptr, nullptr, nullptr);
  state = DropState{};
}

}  // namespace

void drop_data_arrived(GtkShellApp& app, GtkShellWindow& window, GdkDragContext* context,
                       GtkSelectionData* data) {
  if (!window.web_view()) return;
  DropState& state = state_of(window);
  // A drag that began in this program, the page's own included, carries no files for it.
  if (gtk_drag_get_source_widget(context)) return;
  if (state.context != context) state = DropState{context, {}, false};
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    state.uris.clear();
    for (gchar** uri = uris; *uri; ++uri) state.uris.emplace_back(*uri);
    g_strfreev(uris);
  }
  // The engine waited for this data to drop: the page hears of the files first.
  if (state.dropped && !state.uris.empty()) give_to_page(app, window, state);
}

gboolean drop_starts(GtkShellApp& app, GtkShellWindow& window, GdkDragContext* context) {
  if (!window.web_view()) return FALSE;
  DropState& state = state_of(window);
  if (state.context != context || gtk_drag_get_source_widget(context)) {
    // The page's own drag, or one the window knows nothing of: the page gets no files.
    state = DropState{};
    give_to_page(app, window, state);
    return FALSE;
  }
  state.dropped = true;
  if (!state.uris.empty()) give_to_page(app, window, state);
  return FALSE;
}

}  // namespace orvane::shell::gtk
