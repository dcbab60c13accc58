#include "shell/gtk/gtk_shell.h"
#include "shell/spelling.h"

namespace orvane::shell::gtk {

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
    names.emplace_back(*name);
  const std::vector<std::string> languages = spelling_languages(names);
  std::vector<const gchar*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // The engine asks Enchant for each language and keeps those it has a dictionary for.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace orvane::shell::gtk
