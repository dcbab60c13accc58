#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Spell checking in the languages of the user's locale (gtk_spelling.cpp): which dictionaries are
// installed is asked on a worker from start-up on, and taken when the first page starts loading.
void start_listing_dictionaries();
void enable_spell_checking(WebKitWebContext* context);

}  // namespace orvane::shell::gtk
