// The page bridge through the real GTK backend and a real web view. Needs a display; the
// end-to-end runner starts this binary inside its namespace, where the stand-in service runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "config/service.h"
#include "config/window_icon.h"
#include "shell/gtk/gtk_app.h"
#include "window/main_window.h"

namespace orvane {
namespace {

using shell::gtk::GtkShellApp;
using shell::gtk::GtkShellWindow;

// `ok` tells a kept promise from a broken one, since `value` holds text either way. A title that
// comes back reads "\"ORVANE\"", with its JSON quotes, while a rejection is the bare message.
struct Outcome {
  bool ok = false;
  std::string value;  // JSON text of the result, or the rejection text
};

// Runs the application with one window, waits for its page to load, evaluates `body` (an async
// function body) in it and answers what the page's promise settled to.
class Harness {
 public:
  // Creates nothing visible yet: the window is made by the setup callback, once run() starts the
  // application, so `app_` and `window_` are null until then. The callbacks hold `this`, so the
  // harness has to stay where it is until run() has returned.
  Harness(std::string label, shell::StartAddress start) : label_(std::move(label)) {
    shell::AppDescription description = describe_app();
    description.setup = [this, start](shell::App& app) -> shell::Result<void> {
      app_ = static_cast<GtkShellApp*>(&app);
      shell::WindowSpec spec;
      spec.label = label_;
      spec.start = start;
      spec.title = "ORVANE";
      spec.inner_width = 1000;
      spec.inner_height = 700;
      spec.user_agent = desktop_user_agent();
      // The shell's own guarantees are what these tests are about: the program's policy lets
      // everything through.
      spec.on_navigation = [](shell::App&, const shell::NavigationRequest&) {
        return shell::NavigationVerdict::proceed;
      };
      spec.on_new_window = [this](shell::App&, const shell::NavigationRequest& request) {
        new_windows.push_back(request.url);
        return false;
      };
      auto window = app.create_window(std::move(spec));
      // A window that cannot be created ends setup with its error and leaves `window_` null, which
      // current_url() allows for.
      if (!window) return window.error();
      window_ = static_cast<GtkShellWindow*>(*window);
      // The signal reports several stages of a load, and the steps may start only at the finished
      // one. The unary plus turns the lambda into the plain function pointer that G_CALLBACK can
      // cast, which is why the harness travels as the user data.
      g_signal_connect(window_->web_view(), "load-changed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         if (event == WEBKIT_LOAD_FINISHED) static_cast<Harness*>(self)->loaded();
                       }),
                       this);
      return {};
    };
    // The setup above builds no menu, so the listener that describe_app() supplies is dropped.
    description.menu_listener = nullptr;
    shell::AppContext context = make_app_context();
    app_owner_ = std::make_unique<GtkShellApp>(std::move(description), std::move(context));
  }

  // Runs `steps` in order once the page has loaded; each step ends by calling next().
  void run(std::vector<std::function<void(Harness&)>> steps) {
    steps_ = std::move(steps);
    // A promise that does not settle would keep the main loop running without end, so after 60
    // seconds the whole process aborts. The timer is removed once the loop ends; left in place, it
    // would go off during a later test.
    guard_ = g_timeout_add_seconds(
        60, [](gpointer) -> gboolean { std::abort(); }, nullptr);
    app_owner_->run();
    g_source_remove(guard_);
  }

  // Each completed step leads here. With two steps, the page's load runs step 0, its completion
  // runs step 1, and the completion of that one finds none left and exits, which lets run()
  // return.
  void next() {
    if (step_ < steps_.size()) {
      // `step_` moves on before the step is called, so a step that reaches next() again before
      // returning starts its successor and not itself.
      auto step = steps_[step_++];
      step(*this);
    } else {
      app_->exit(0);
    }
  }

  // Writes `*out` and then calls next(), so a step calls this once, and `out` has to outlive
  // run(). The tests meet that with locals declared before the harness.
  void evaluate(const std::string& body, std::optional<Outcome>* out) {
    // The completion callback is a C function with a single user pointer, so the harness and the
    // destination share one heap block, which the callback frees.
    struct Call {
      Harness* self;
      std::optional<Outcome>* out;
    };
    webkit_web_view_call_async_javascript_function(
        window_->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer p) {
          auto* call = static_cast<Call*>(p);
          GError* error = nullptr;
          // Null means that the script threw or its promise was rejected, and `error` then holds
          // the reason. Both the value and the error belong to this callback and are released
          // here.
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, &error);
          Outcome outcome;
          if (value) {
            char* json = jsc_value_to_json(value, 0);
            // A value with no JSON form, such as undefined, gives a null string, which std::string
            // cannot be built from.
            outcome = {true, json ? json : "undefined"};
            g_free(json);
            g_object_unref(value);
          } else {
            outcome = {false, error ? error->message : "?"};
            g_clear_error(&error);
          }
          *call->out = outcome;
          // `self` is copied out because `call` is gone by the time next() runs.
          Harness* self = call->self;
          delete call;
          self->next();
        },
        new Call{this, out});
  }

  // Answers the first message box that appears with the response at `index` (0 is the most
  // cautious button); -1 destroys it without an answer, as closing its window does.
  void answer_dialog(int index) {
    // Only arms a timer, and has to be called before evaluate(): the dialog opens while the page's
    // script is running, and that script goes on only once the dialog is answered. It does not
    // call next(); the evaluation does that when it completes. One call deals with one dialog.
    struct Wait {
      Harness* self;
      int index;
    };
    g_timeout_add(
        50,
        [](gpointer p) -> gboolean {
          auto* wait = static_cast<Wait*>(p);
          // The list itself is the caller's to free, but the windows in it are not, so both ways
          // out free just the list.
          GList* windows = gtk_window_list_toplevels();
          for (GList* w = windows; w; w = w->next) {
            // A message box that exists but is not shown yet is passed over and found on a later
            // round, 50 ms on.
            if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
              // Title and texts are taken down before the dialog is answered, because answering
              // may destroy it.
              wait->self->dialog_titles.push_back(gtk_window_get_title(GTK_WINDOW(w->data)));
              gchar *text = nullptr, *secondary = nullptr;
              // g_object_get hands out copies of the strings, hence the two g_free calls.
              g_object_get(w->data, "text", &text, "secondary-text", &secondary, nullptr);
              wait->self->dialog_texts.push_back(std::string(text ? text : "") + "|" +
                                                 (secondary ? secondary : ""));
              g_free(text);
              g_free(secondary);
              if (wait->index < 0)
                gtk_widget_destroy(GTK_WIDGET(w->data));
              else
                gtk_dialog_response(GTK_DIALOG(w->data), wait->index);
              g_list_free(windows);
              delete wait;
              // Ends the timer: another round would use `wait`, which has just been deleted.
              return G_SOURCE_REMOVE;
            }
          }
          g_list_free(windows);
          return G_SOURCE_CONTINUE;
        },
        new Wait{this, index});
  }

  std::vector<std::string> new_windows;
  std::vector<std::string> dialog_titles;
  // Each dialog's heading and secondary text, joined by "|".
  std::vector<std::string> dialog_texts;

 private:
  void loaded() {
    // Only the first finished load starts the steps. Another one, after a navigation by the page
    // for instance, would call next() out of turn and run a step while the one before is still
    // waiting.
    if (started_) return;
    started_ = true;
    next();
  }

  std::string label_;
  std::unique_ptr<GtkShellApp> app_owner_;
  // Borrowed pointers, filled in during setup; `app_owner_` above is what keeps the application
  // alive.
  GtkShellApp* app_ = nullptr;
  GtkShellWindow* window_ = nullptr;
  std::vector<std::function<void(Harness&)>> steps_;
  std::size_t step_ = 0;
  bool started_ = false;
  guint guard_ = 0;

 public:
  std::string current_url() const { return window_ ? window_->view().current_url() : ""; }
};

// Both arguments are pasted in as they are: `cmd` between single quotes, `args` as a JavaScript
// object literal. "plugin:app|version" gives "return await
// window.orvaneBridge.invoke('plugin:app|version', {});". The await turns a refusal into a
// rejection of the whole body, which evaluate() reports with `ok` false.
std::string invoke(const std::string& cmd, const std::string& args = "{}") {
  return "return await window.orvaneBridge.invoke('" + cmd + "', " + args + ");";
}

const shell::StartAddress OFFLINE{shell::StartAddress::Kind::local, "offline.html"};
const shell::StartAddress HOSTED{shell::StartAddress::Kind::external, std::string(APP_URL)};

// The calls end in different ways on purpose: a granted command answers, a known one without a
// grant is refused by the ACL, a name without its "plugin:" prefix is not found, and an ftp
// address is turned down by the opener itself.
TEST(PageBridge, OwnPageInMainWindowCallsGrantedCommandsAndIsRefusedOthers) {
  std::optional<Outcome> title, set_title, version, not_found, ftp, global;
  Harness h("main", OFFLINE);
  h.run({
      [&](Harness& h) { h.evaluate(invoke("plugin:window|title"), &title); },
      [&](Harness& h) {
        h.evaluate(invoke("plugin:window|set_title", "{title: 'x'}"), &set_title);
      },
      [&](Harness& h) { h.evaluate(invoke("plugin:app|version"), &version); },
      [&](Harness& h) { h.evaluate(invoke("window|title"), &not_found); },
      [&](Harness& h) {
        h.evaluate(invoke("plugin:opener|open_url", "{url: 'ftp://files.example/a'}"), &ftp);
      },
      [&](Harness& h) {
        // Present, frozen, and invisible to enumeration.
        h.evaluate(
            "return ['orvaneBridge' in window, Object.isFrozen(window.orvaneBridge),"
            " Object.keys(window).filter(k => /orvane|shell|ipc/i.test(k))];",
            &global);
      },
  });
  // An outcome stays empty if its step did not run, so this has to hold before any of them is
  // dereferenced.
  ASSERT_TRUE(title && set_title && version && not_found && ftp && global);
  EXPECT_TRUE(title->ok);
  EXPECT_EQ(title->value, "\"ORVANE\"");
  EXPECT_FALSE(set_title->ok);
  EXPECT_EQ(set_title->value, "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(version->value, "\"1.0.0\"");
  EXPECT_EQ(not_found->value, "Command window|title not found");
  EXPECT_EQ(ftp->value, "Not allowed to open url ftp://files.example/a");
  // The empty list shows that Object.keys does not report the bridge, although `in` finds it.
  EXPECT_EQ(global->value, "[true,true,[]]");
}

// Same page and same command as the granted call above; the label is all that differs, so the
// refusal depends on the window.
TEST(PageBridge, OwnPageInAnotherWindowIsRefused) {
  std::optional<Outcome> title;
  Harness h("other", OFFLINE);
  h.run({[&](Harness& h) { h.evaluate(invoke("plugin:window|title"), &title); }});
  ASSERT_TRUE(title);
  EXPECT_FALSE(title->ok);
  EXPECT_EQ(title->value, "Command plugin:window|title not allowed by ACL");
}

TEST(PageBridge, HostedPageHoldsNoChannelAtAll) {
  std::optional<Outcome> found;
  Harness h("main", HOSTED);
  h.run({
      [&](Harness& h) {
        // The && chain stops at the first missing link, so a page without window.webkit gives
        // "undefined" and does not throw.
        h.evaluate(
            "return ['orvaneBridge' in window, '__ORVANE_INTERNALS__' in window,"
            " typeof (window.webkit && window.webkit.messageHandlers &&"
            "        window.webkit.messageHandlers.orvane)];",
            &found);
      },
  });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->value, "[false,false,\"undefined\"]");
}

// The page keeps asking for the program's own page, where the channel is, and keeps looking for
// it; the window never goes there, and nothing is granted.
TEST(PageBridge, HostedPageHammeringTowardsTheLocalOriginSeesOnlyRefusals) {
  std::optional<Outcome> hammered, after;
  Harness h("main", HOSTED);
  h.run({
      [&](Harness& h) {
        // Each of the 200 rounds adds one to exactly one counter, so [0,200] accounts for them
        // all. The script has to survive to return that: had the window left the page, its context
        // and the counts would have gone with it.
        h.evaluate(
            "let granted = 0, refused = 0;"
            "for (let i = 0; i < 200; i++) {"
            "  location.href = i % 2 ? 'orvane://localhost/index.html' : 'orvane://localhost/';"
            "  await new Promise(r => setTimeout(r, 5));"
            "  const bridge = window.orvaneBridge || window.__ORVANE_INTERNALS__;"
            "  if (!bridge) { refused++; continue; }"
            "  try { await bridge.invoke('plugin:window|title'); granted++; }"
            "  catch (_) { refused++; }"
            "}"
            "return [granted, refused, location.href];",
            &hammered);
      },
      [&](Harness& h) { h.evaluate("return location.href;", &after); },
  });
  ASSERT_TRUE(hammered && after);
  EXPECT_EQ(hammered->value, "[0,200,\"" + std::string(APP_URL) + "\"]");
  // Asked in a second evaluation, this also catches a navigation that takes effect after the loop.
  // The next check asks the view and not the page.
  EXPECT_EQ(after->value, "\"" + std::string(APP_URL) + "\"");
  EXPECT_EQ(h.current_url(), std::string(APP_URL));
}

TEST(PageBridge, HostedPageGetsNativeAlertAndConfirmThatAnswersFalseOnCancel) {
  std::optional<Outcome> cancelled, accepted, alerted;
  Harness h("main", HOSTED);
  h.run({
      [&](Harness& h) {
        h.answer_dialog(0);
        h.evaluate("return confirm('Delete the matter?');", &cancelled);
      },
      [&](Harness& h) {
        h.answer_dialog(1);
        h.evaluate("return confirm('Delete the matter?');", &accepted);
      },
      [&](Harness& h) {
        h.answer_dialog(0);
        // An alert has a single button, at index 0. Returning 'after' shows that the script
        // resumes once it is pressed.
        h.evaluate("alert('Saved'); return 'after';", &alerted);
      },
  });
  ASSERT_TRUE(cancelled && accepted && alerted);
  EXPECT_EQ(cancelled->value, "false");
  EXPECT_EQ(accepted->value, "true");
  EXPECT_EQ(alerted->value, "\"after\"");
  // The page itself asks: its text alone, under the program's name.
  EXPECT_EQ(h.dialog_titles, (std::vector<std::string>{"ORVANE", "ORVANE", "ORVANE"}));
  // Nothing follows the bar: the secondary text is empty.
  EXPECT_EQ(h.dialog_texts[0], "Delete the matter?|");
}

TEST(PageBridge, HostedPagePromptAnswersWhatWasTypedOrNull) {
  std::optional<Outcome> accepted, cancelled;
  Harness h("main", HOSTED);
  h.run({
      [&](Harness& h) {
        // Accepted with nothing typed, so the default text comes back; cancelling below gives null
        // and not an empty string.
        h.answer_dialog(1);
        h.evaluate("return prompt('Matter name?', 'Smith v Jones');", &accepted);
      },
      [&](Harness& h) {
        h.answer_dialog(0);
        h.evaluate("return prompt('Matter name?');", &cancelled);
      },
  });
  ASSERT_TRUE(accepted && cancelled);
  EXPECT_EQ(accepted->value, "\"Smith v Jones\"");
  EXPECT_EQ(cancelled->value, "null");
  EXPECT_EQ(h.dialog_texts[0], "Matter name?|");
}

// A frame of another site cannot pass for the program: its dialogs name its host.
TEST(PageBridge, AFrameOfAnotherSiteIsNamedInItsDialogs) {
  std::optional<Outcome> answered;
  const std::string other =
      std::getenv("ORVANE_OTHER_HOST") ? std::getenv("ORVANE_OTHER_HOST") : "other-site.test";
  Harness h("main", HOSTED);
  h.run({
      [&](Harness& h) {
        h.answer_dialog(1);
        // The framed page asks its own confirm and posts the answer to this one. Listening after
        // the append misses nothing, as the frame loads only after this script yields.
        h.evaluate(
            "const f = document.createElement('iframe');"
            "f.src = 'https://" +
                other +
                "/confirm';"
                "document.body.append(f);"
                "return await new Promise(r => addEventListener('message', e => r(e.data)));",
            &answered);
      },
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->value, "true");
  EXPECT_EQ(h.dialog_titles, std::vector<std::string>{other});
  // With the fallback host the heading reads "other-site.test says".
  EXPECT_EQ(h.dialog_texts, std::vector<std::string>{other + " says|Your session has expired"});
}

// Closing a dialog's window without an answer still answers the page, as Cancel does.
TEST(PageBridge, AHostedPagesDialogDestroyedUnansweredSettlesThePage) {
  std::optional<Outcome> answer;
  Harness h("main", HOSTED);
  h.run({[&](Harness& h) {
    h.answer_dialog(-1);
    h.evaluate("return confirm('Leave?');", &answer);
  }});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, "false");
}

TEST(PageBridge, AnOwnPagesDialogDestroyedUnansweredSettlesThePromise) {
  std::optional<Outcome> answer;
  Harness h("main", OFFLINE);
  h.run({[&](Harness& h) {
    h.answer_dialog(-1);
    // Awaited, unlike in the hosted page: here confirm answers with a promise, and one left
    // pending would run into the 60-second abort.
    h.evaluate("return await confirm('Leave?');", &answer);
  }});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, "false");
}

TEST(WindowIcon, IsTheEmbedded128PixelPictureInRgba) {
  const auto icon = make_window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 128u);
  EXPECT_EQ(icon->height, 128u);
  ASSERT_EQ(icon->rgba.size(), 128u * 128u * 4u);
  bool opaque = false;
  // Bytes 3, 7, 11 and so on are the alpha values. One of 255 is enough to rule out a wholly
  // transparent picture.
  for (std::size_t i = 3; i < icon->rgba.size(); i += 4) opaque = opaque || icon->rgba[i] == 255;
  EXPECT_TRUE(opaque);
}

}  // namespace
}  // namespace orvane

// GTK has to be initialised before a test builds a window, and gtk_init ends the process if it
// cannot open a display. It goes first and takes its own options out of `argv` before GoogleTest
// reads the rest.
int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
