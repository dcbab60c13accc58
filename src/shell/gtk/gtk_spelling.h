#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Spell checking in the languages of the user's locale (gtk_spelling.cpp). A page takes the
// checker's on-or-off state when its web process makes it, so that is set with the context,
// before any page. The languages cost the loading of their dictionaries, which a page that the
// user has not yet typed into does not need: a worker lists what is installed once the first
// page has loaded, and the languages are set at the user's first click or key in a page, before
// the engine sees it, so that every word typed is checked.
void prepare_spell_checking(WebKitWebContext* context);
void start_listing_dictionaries();
void choose_spelling_languages(WebKitWebContext* context);

}  // namespace orvane::shell::gtk
