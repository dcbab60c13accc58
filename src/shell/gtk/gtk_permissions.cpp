/*
 * Settles each permission request a page makes of the engine: allowed, refused, or put to the user
 * in a modal question. A request enters at answer_site_permission, which works out its kinds,
 * checks the page the window shows against the announcement heard on that view, and lets
 * decide_permission choose. The page's announcement has to reach note_permission_announcement
 * before its request does, or the request does not count as coming from the service's page.
 * Answers hang on the application object, shared by its windows, while announcements hang on each
 * web view.
 */
#include "shell/gtk/gtk_permissions.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/permission_answers_file.h"
#include "shell/site_permissions.h"

namespace orvane::shell::gtk {

namespace {

constexpr const char* ANSWERS_KEY = "orvane-permission-answers";
constexpr const char* ANNOUNCED_KEY = "orvane-permission-announced";
// The question's buttons, the cautious one first.
enum { DONT_ALLOW = 0, ALLOW = 1 };

// Read once a run, when first needed. Neither a file read only in part nor one that could not be
// read is rewritten until the user answers again.
StoredPermissionAnswers& answers_of(GtkShellApp& app) {
  GObject* holder = G_OBJECT(app.application());
  if (auto* answers = static_cast<StoredPermissionAnswers*>(g_object_get_data(holder, ANSWERS_KEY)))
    return *answers;
  // Without a user folder these stay as constructed, and save() writes nothing while their file
  // path is empty.
  auto* answers = new StoredPermissionAnswers;
  if (auto folder = app.user_folder(UserFolder::roaming_data))
    *answers = read_permission_answers(*folder / app.config().identifier / PERMISSION_ANSWERS_FILE);
  // The application object owns the answers from here on. Later calls return this same object, so
  // a change made through one window counts for the next request from another.
  g_object_set_data_full(holder, ANSWERS_KEY, answers,
                         [](gpointer p) { delete static_cast<StoredPermissionAnswers*>(p); });
  return *answers;
}

// A failed write keeps the answer for this run; the next run asks again, which is safe.
void save(StoredPermissionAnswers& answers) {
  if (answers.file.empty()) return;
  const std::string folder = answers.file.parent_path().string();
  g_mkdir_with_parents(folder.c_str(), 0700);
  (void)write_permission_answers(answers);
}

// Kept per view, so that what one page announced cannot vouch for a request from another window's
// page.
PermissionAnnouncements& announced_of(WebKitWebView* view) {
  GObject* holder = G_OBJECT(view);
  if (auto* said = static_cast<PermissionAnnouncements*>(g_object_get_data(holder, ANNOUNCED_KEY)))
    return *said;
  auto* said = new PermissionAnnouncements;
  g_object_set_data_full(holder, ANNOUNCED_KEY, said,
                         [](gpointer p) { delete static_cast<PermissionAnnouncements*>(p); });
  return *said;
}

std::vector<PermissionKind> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::notifications};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {PermissionKind::clipboard_read};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::geolocation};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {PermissionKind::pointer_lock};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Sharing the screen is not among what the service needs.
    if (webkit_user_media_permission_is_for_display_device(media)) return {PermissionKind::other};
    // One request may cover both devices: a video call gives microphone and camera, and a single
    // click then answers for both.
    std::vector<PermissionKind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media))
      kinds.push_back(PermissionKind::microphone);
    if (webkit_user_media_permission_is_for_video_device(media))
      kinds.push_back(PermissionKind::camera);
    return kinds;
  }
  return {PermissionKind::other};
}

// Lives from ask() until its dialog is destroyed, and owns one reference to the request; `app` is
// only borrowed.
struct Question {
  GtkShellApp* app;
  WebKitPermissionRequest* request;
  std::vector<PermissionKind> kinds;
  bool answered = false;
};

// The first answer wins. After a click on Allow, destroying the dialog calls this again with
// false, and `answered` turns that second call into nothing.
void settle(Question& question, bool allow) {
  if (question.answered) return;
  question.answered = true;
  if (allow)
    webkit_permission_request_allow(question.request);
  else
    webkit_permission_request_deny(question.request);
}

void on_question_response(GtkDialog* dialog, int response, gpointer data) {
  auto* question = static_cast<Question*>(data);
  // GTK's own responses, such as the one for a closed dialog, are negative and match neither
  // button, so they store nothing.
  if (response == ALLOW || response == DONT_ALLOW) {
    StoredPermissionAnswers& answers = answers_of(*question->app);
    for (PermissionKind kind : question->kinds) answers.answers[kind] = response == ALLOW;
    save(answers);
    settle(*question, response == ALLOW);
  }
  // This runs on_question_destroy, which deletes `question`; nothing may use it after this line.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Gone without an answer (its window closed under it, Esc): refused this once, nothing kept.
void on_question_destroy(GtkWidget*, gpointer data) {
  auto* question = static_cast<Question*>(data);
  settle(*question, false);
  g_object_unref(question->request);
  delete question;
}

void ask(GtkShellApp& app, GtkShellWindow& window, WebKitPermissionRequest* request,
         std::vector<PermissionKind> kinds) {
  const std::string& product = app.config().package.name;
  GtkWidget* dialog = gtk_message_dialog_new(
      window.gtk_window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", permission_question(product, kinds).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), product.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Don't Allow", DONT_ALLOW);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Allow", ALLOW);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), DONT_ALLOW);
  // The dialog is answered after ask() has returned, so the request needs its own reference until
  // then. on_question_destroy drops it and frees the question, whichever way the dialog goes.
  auto* question =
      new Question{&app, WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), std::move(kinds)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), question);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_question_destroy), question);
  gtk_widget_show(dialog);
}

}  // namespace

bool note_permission_announcement(WebKitWebView* view, WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), PERMISSION_ASKED_MESSAGE) != 0) return false;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // A malformed message is still taken, as its name was ours, but it announces nothing. The type
  // check must come before g_variant_get, which requires a matching format.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) return true;
  gboolean service_page = FALSE;
  const char* words = nullptr;
  // The "&s" borrows the string from `parameters`, so `words` is not freed here.
  g_variant_get(parameters, "(b&s)", &service_page, &words);
  // The page's main frame could have moved on since it spoke: the request is checked against
  // the page shown when it comes.
  announced_of(view).heard(service_page, permission_kinds_from_words(words),
                           PermissionAnnouncements::Clock::now());
  return true;
}

bool answer_site_permission(GtkShellApp& app, GtkShellWindow& window,
                            WebKitPermissionRequest* request) {
  WebKitWebView* view = window.web_view();
  PermissionAsk asked{kinds_of(request), false};
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  // A sign-in popup is the identity provider's, whatever page it comes back to.
  const bool service_page =
      page && window.spec().opener.empty() && is_service_page(page, app.service_host());
  // Without a view `page` is null and `service_page` false, so announced_of never gets a null
  // view. A request from any other page does not touch the announcements either.
  asked.from_service_page =
      service_page && announced_of(view).take(asked.kinds, PermissionAnnouncements::Clock::now());
  switch (decide_permission(asked, answers_of(app).answers)) {
    case PermissionVerdict::allow:
      webkit_permission_request_allow(request);
      return true;
    case PermissionVerdict::refuse:
      webkit_permission_request_deny(request);
      return true;
    case PermissionVerdict::ask:
      break;
  }
  // With an answer for the microphone stored and both devices requested, the question names and
  // stores only the camera, though the click settles the whole request.
  std::vector<PermissionKind> unanswered;
  const PermissionAnswers& answers = answers_of(app).answers;
  for (PermissionKind kind : asked.kinds)
    if (!answers.count(kind)) unanswered.push_back(kind);
  ask(app, window, request, std::move(unanswered));
  return true;
}

void show_capture_state(GtkShellWindow& window) {
  WebKitWebView* view = window.web_view();
  GtkWindow* gtk_window = window.gtk_window();
  if (!view || !gtk_window) return;
  // A muted device still counts as in use, since only NONE means no capture.
  const bool microphone =
      webkit_web_view_get_microphone_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
  const bool camera =
      webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
  const std::string title = capture_title(window.spec().title, microphone, camera);
  gtk_window_set_title(gtk_window, title.c_str());
}

// Clears the shared answers in place, so it takes effect without a restart. A capture already
// running is not stopped here.
void forget_site_permissions(GtkShellApp& app) {
  StoredPermissionAnswers& answers = answers_of(app);
  answers.answers.clear();
  save(answers);
}

}  // namespace orvane::shell::gtk
