// The web process extension: where the shell finds it, and what it is told.

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shell/gtk/gtk_shell.h"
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

}  // namespace

void GtkShellApp::configure_web_process(WebKitWebContext* context) {
  const auto folder = extension_folder();
  if (!folder) {
    // Still safe without it: a page-level request to another site is then stopped only at its
    // response, after that site has had one request, and dialogs cannot tell frames apart.
    std::fprintf(stderr, "ORVANE: the web process extension is not installed\n");
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&data, "{sv}", SERVICE_HOST_KEY,
                        g_variant_new_string(context_.service_host.c_str()));
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_builder_end(&data));
}

}  // namespace orvane::shell::gtk
