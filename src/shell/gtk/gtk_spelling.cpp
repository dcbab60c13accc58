#include <enchant.h>

#include "shell/gtk/gtk_shell.h"
#include "shell/spelling.h"

namespace orvane::shell::gtk {

namespace {

using Tags = std::vector<std::string>;

// The engine only takes a language whose dictionary is installed under exactly that tag, so the
// tags are asked of Enchant, the spell checker it uses.
void list_dictionaries(GTask* task, gpointer, gpointer, GCancellable*) {
  auto* tags = new Tags;
  if (EnchantBroker* broker = enchant_broker_init()) {
    enchant_broker_list_dicts(
        broker,
        [](const char* tag, const char*, const char*, const char*, void* out) {
          if (tag) static_cast<Tags*>(out)->emplace_back(tag);
        },
        tags);
    enchant_broker_free(broker);
  }
  g_task_return_pointer(task, tags, [](gpointer p) { delete static_cast<Tags*>(p); });
}

void apply(GObject* context, GAsyncResult* result, gpointer) {
  auto* installed = static_cast<Tags*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  if (!installed) return;
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
    names.emplace_back(*name);
  const std::vector<std::string> languages = spelling_languages(names, std::move(*installed));
  delete installed;
  // Given no language at all, the engine would check with whatever dictionary comes first.
  if (languages.empty()) return;
  std::vector<const gchar*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(WEBKIT_WEB_CONTEXT(context), list.data());
  webkit_web_context_set_spell_checking_enabled(WEBKIT_WEB_CONTEXT(context), TRUE);
}

}  // namespace

// Loading the spell checker's modules takes a while; it happens beside the first page's load,
// not before it: nobody types before the page is there.
void enable_spell_checking(WebKitWebContext* context) {
  GTask* task = g_task_new(context, nullptr, apply, nullptr);
  g_task_run_in_thread(task, list_dictionaries);
  g_object_unref(task);
}

}  // namespace orvane::shell::gtk
