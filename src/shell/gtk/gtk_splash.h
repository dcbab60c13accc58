#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace orvane::shell::gtk {

// The words and the spinner of the splash over a window's page while its first page is on its
// way: the view shows the splash's colour at once, and after a second or two, should no page
// have come, what the program is doing. Native widgets over the view, so that they need neither
// the engine's processes nor a page of their own, which would only delay the first one.
class SplashWords {
 public:
  SplashWords() = default;
  ~SplashWords();

  SplashWords(const SplashWords&) = delete;
  SplashWords& operator=(const SplashWords&) = delete;

  // The content under the words: what the window packs instead of it.
  GtkWidget* wrap(GtkWidget* content);
  // The first page has started; the words come if it takes long, and if it takes very long an
  // offer to try again, which calls `try_again`.
  void first_page_started(std::function<void()> try_again);
  // A page is in the view: the words go, for good.
  void page_shown();

 private:
  static gboolean on_due(gpointer self);
  static gboolean on_slow(gpointer self);
  static void on_try_again(GtkButton*, gpointer self);

  GtkWidget* overlay_ = nullptr;
  GtkWidget* words_ = nullptr;
  GtkWidget* spinner_ = nullptr;
  GtkWidget* slow_ = nullptr;
  guint due_ = 0;
  guint slow_due_ = 0;
  std::function<void()> try_again_;
  bool done_ = false;
};

}  // namespace orvane::shell::gtk
