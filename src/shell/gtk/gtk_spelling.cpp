#include "shell/gtk/gtk_spelling.h"

#include <enchant.h>

#include <future>
#include <string>
#include <vector>

#include "shell/spelling.h"

namespace orvane::shell::gtk {

namespace {

using Tags = std::vector<std::string>;

// The engine takes a language only under the exact tag of an installed dictionary, so the tags
// are asked of Enchant, the spell checker it uses.
Tags installed_dictionaries() {
  Tags tags;
  EnchantBroker* broker = enchant_broker_init();
  if (!broker) return tags;
  enchant_broker_list_dicts(
      broker,
      [](const char* tag, const char*, const char*, const char*, void* out) {
        if (tag) static_cast<Tags*>(out)->emplace_back(tag);
      },
      &tags);
  enchant_broker_free(broker);
  return tags;
}

// Shared so that reading it leaves it there: a later page's load must not list them again.
std::shared_future<Tags>& listing() {
  static std::shared_future<Tags> pending;
  return pending;
}

}  // namespace

void prepare_spell_checking(WebKitWebContext* context) {
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void start_listing_dictionaries() {
  if (!listing().valid())
    listing() = std::async(std::launch::async, installed_dictionaries).share();
}

void choose_spelling_languages(WebKitWebContext* context) {
  // Long done by the time a user reaches for a page, unless that is at once.
  start_listing_dictionaries();
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
    names.emplace_back(*name);
  const std::vector<std::string> languages = spelling_languages(names, listing().get());
  // Given no language at all, the engine would check with whatever dictionary comes first: the
  // words of the user's language would be marked as another language's mistakes.
  if (languages.empty()) {
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    return;
  }
  std::vector<const gchar*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace orvane::shell::gtk
