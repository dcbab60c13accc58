#include "shell/gtk/gtk_hung_page.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "shell/bad_days.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"

namespace orvane::shell::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than any script of the program's takes in a page that answers, even a heavy one.
constexpr std::chrono::milliseconds SCRIPT_ANSWER_BOUND{3000};

class ViewHungPage final : public HungPage {
 public:
  ViewHungPage(GtkShellApp& app, WebKitWebView* view) : app_(app), view_(view) {}
  ~ViewHungPage() override {
    if (wait_timer_) g_source_remove(wait_timer_);
    if (script_timer_) g_source_remove(script_timer_);
  }

  ViewHungPage(const ViewHungPage&) = delete;
  ViewHungPage& operator=(const ViewHungPage&) = delete;

  void responsiveness_changed() override {
    if (responsive()) waited_at_.reset();
    update();
  }

  bool responsive() const override {
    return !overdue_ && webkit_web_view_get_is_web_process_responsive(view_);
  }

  void evaluate(const std::string& script) override {
    // The answer comes through the engine, which holds the view, and so this object, until then.
    ++pending_;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, on_evaluated,
                                        new Answer{this, generation_});
    if (script_timer_) return;
    script_timer_ = g_timeout_add(
        static_cast<guint>(SCRIPT_ANSWER_BOUND.count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<ViewHungPage*>(data);
          self->script_timer_ = 0;
          if (self->pending_ == 0) return G_SOURCE_REMOVE;
          self->overdue_ = true;
          self->update();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void before_shell_load() override {
    if (responsive()) return;
    end_process();
  }

 private:
  struct Answer {
    ViewHungPage* self;
    unsigned generation;  // answers for a process that was ended since count for nothing
  };

  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    g_clear_error(&error);
    ViewHungPage* self = answer->self;
    if (answer->generation == self->generation_ && self->pending_ > 0 && --self->pending_ == 0) {
      if (self->script_timer_) g_source_remove(self->script_timer_);
      self->script_timer_ = 0;
      if (std::exchange(self->overdue_, false)) self->responsiveness_changed();
    }
    delete answer;
  }

  GtkShellWindow* window() const { return app_.window_for_view(view_); }

  void update() {
    GtkShellWindow* window = this->window();
    if (!window) return;
    const std::string id(NOT_RESPONDING_NOTICE_ID);
    if (!shows_not_responding(responsive(), waited_at_, Clock::now())) {
      window->notices().hide(id);
      return;
    }
    if (window->notices().shown(id)) return;
    WindowNotice notice;
    notice.id = id;
    notice.text = std::string(NOT_RESPONDING_TEXT);
    notice.warning = true;
    notice.buttons.push_back({std::string(WAIT_LABEL), [this] { wait(); }});
    notice.buttons.push_back({std::string(RELOAD_LABEL), [this] { reload(); }});
    window->notices().show(std::move(notice));
  }

  // The page may yet come back by itself; if it has not after a while, the bar asks again.
  void wait() {
    waited_at_ = Clock::now();
    if (wait_timer_) g_source_remove(wait_timer_);
    // Not GLib's whole-second timer, which may fire a little before the time is up, when the bar
    // would find the wait not yet over and never come back.
    wait_timer_ = g_timeout_add(
        static_cast<guint>(
            std::chrono::duration_cast<std::chrono::milliseconds>(NOT_RESPONDING_WAIT).count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<ViewHungPage*>(data);
          self->wait_timer_ = 0;
          self->update();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void reload() override {
    const char* uri = webkit_web_view_get_uri(view_);
    const std::string address = uri ? uri : "";
    end_process();
    if (!address.empty()) webkit_web_view_load_uri(view_, address.c_str());
  }

  void end_process() {
    waited_at_.reset();
    ++generation_;
    pending_ = 0;
    overdue_ = false;
    if (script_timer_) g_source_remove(script_timer_);
    script_timer_ = 0;
    // Ended on purpose: the recovery of a crashed page leaves this one alone.
    webkit_web_view_terminate_web_process(view_);
    if (GtkShellWindow* window = this->window())
      window->notices().hide(std::string(NOT_RESPONDING_NOTICE_ID));
  }

  GtkShellApp& app_;
  WebKitWebView* view_;  // owns this object
  std::optional<Clock::time_point> waited_at_;
  guint wait_timer_ = 0;
  // The program's scripts sent and not yet answered, and whether one is overdue.
  unsigned pending_ = 0;
  unsigned generation_ = 0;
  bool overdue_ = false;
  guint script_timer_ = 0;
};

}  // namespace

HungPage& HungPage::attach(GtkShellApp& app, WebKitWebView* view) {
  auto* hung = new ViewHungPage(app, view);
  g_object_set_data_full(G_OBJECT(view), "orvane-hung-page", hung,
                         [](gpointer p) { delete static_cast<ViewHungPage*>(p); });
  return *hung;
}

}  // namespace orvane::shell::gtk
