#include "shell/gtk/gtk_sign_in_box.h"

#include <cstdint>
#include <utility>

#include "shell/sign_in_box.h"

namespace orvane::shell::gtk {

namespace {

constexpr const char* HELD_KEY = "orvane-sign-in";

// What a sign-in box owes the engine: the challenge, answered exactly once, by the user, or by
// the box going away, or not at all when the engine itself gave it up first. It is owed for as
// long as the box listens for the engine's giving up.
struct Held {
  WebKitAuthenticationRequest* request = nullptr;
  gulong cancelled_handler = 0;
  GtkWidget* user = nullptr;
  GtkWidget* password = nullptr;
  GtkWidget* remember = nullptr;
};

SignInScheme scheme_of(WebKitAuthenticationScheme scheme) {
  switch (scheme) {
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
      return SignInScheme::basic;
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
      return SignInScheme::digest;
    case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
      return SignInScheme::ntlm;
    case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE:
      return SignInScheme::negotiate;
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
      return SignInScheme::client_certificate;
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
      return SignInScheme::certificate_pin;
    case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
      return SignInScheme::server_trust;
    default:
      return SignInScheme::other;
  }
}

SignInChallenge challenge_of(WebKitAuthenticationRequest* request) {
  SignInChallenge challenge;
  challenge.for_proxy = webkit_authentication_request_is_for_proxy(request) != 0;
  const char* host = webkit_authentication_request_get_host(request);
  challenge.host = host ? host : "";
  challenge.port = static_cast<std::uint16_t>(webkit_authentication_request_get_port(request));
  if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
    challenge.secure = g_strcmp0(webkit_security_origin_get_protocol(origin), "https") == 0;
    webkit_security_origin_unref(origin);
  }
  const char* realm = webkit_authentication_request_get_realm(request);
  challenge.realm = realm ? realm : "";
  challenge.retry = webkit_authentication_request_is_retry(request) != 0;
  challenge.can_save = webkit_authentication_request_can_save_credentials(request) != 0;
  return challenge;
}

void stop_listening(Held* held) {
  if (held->cancelled_handler)
    g_signal_handler_disconnect(held->request, std::exchange(held->cancelled_handler, 0));
}

// The box is gone. Without an answer (its window closed under it) the load stops and nothing is
// sent.
void release(gpointer data) {
  auto* held = static_cast<Held*>(data);
  if (held->cancelled_handler) {
    stop_listening(held);
    webkit_authentication_request_cancel(held->request);
  }
  g_object_unref(held->request);
  delete held;
}

// The engine gave the challenge up (the page went elsewhere, the load stopped): so does the box.
void on_cancelled(WebKitAuthenticationRequest*, gpointer dialog) {
  stop_listening(static_cast<Held*>(g_object_get_data(G_OBJECT(dialog), HELD_KEY)));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_response(GtkDialog* dialog, int response, gpointer) {
  auto* held = static_cast<Held*>(g_object_get_data(G_OBJECT(dialog), HELD_KEY));
  stop_listening(held);
  if (response == GTK_RESPONSE_OK) {
    // Kept in the desktop's keyring only when asked; for this run otherwise, so that the page's
    // own requests of the same area need no second answer.
    const bool remember =
        held->remember && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(held->remember));
    WebKitCredential* credential = webkit_credential_new(
        gtk_entry_get_text(GTK_ENTRY(held->user)), gtk_entry_get_text(GTK_ENTRY(held->password)),
        remember ? WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT
                 : WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(held->request, credential);
    webkit_credential_free(credential);
  } else {
    // Cancel, Esc or the close button: on without a credential, which shows the server's own
    // refusal page, as a browser does. Cancelling the challenge would stop the load instead and
    // leave whatever was there before, with no word of why.
    webkit_authentication_request_authenticate(held->request, nullptr);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// One of the box's lines, always plain text: a server's words are never read as markup.
void add_line(GtkBox* box, const std::string& text, bool bold = false) {
  if (text.empty()) return;
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (bold) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
  }
  gtk_box_pack_start(box, label, FALSE, FALSE, 0);
}

// A field with its label, both named for assistive technology.
GtkWidget* add_field(GtkGrid* grid, int row, const char* mnemonic, const char* name) {
  GtkWidget* label = gtk_label_new_with_mnemonic(mnemonic);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  atk_object_set_name(gtk_widget_get_accessible(entry), name);
  gtk_grid_attach(grid, label, 0, row, 1, 1);
  gtk_grid_attach(grid, entry, 1, row, 1, 1);
  return entry;
}

void show_sign_in_box(GtkWindow* owner, WebKitAuthenticationRequest* request,
                      const SignInBox& text) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      text.title.c_str(), owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      "_Cancel", GTK_RESPONSE_CANCEL, "_Sign In", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

  auto* lines = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8));
  gtk_container_set_border_width(GTK_CONTAINER(lines), 12);
  add_line(lines, text.heading, true);
  add_line(lines, text.other_site);
  add_line(lines, text.realm);
  add_line(lines, text.retry);

  auto* fields = GTK_GRID(gtk_grid_new());
  gtk_grid_set_row_spacing(fields, 6);
  gtk_grid_set_column_spacing(fields, 12);
  auto* held = new Held{};
  held->request = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
  held->user = add_field(fields, 0, "_User name", "User name");
  held->password = add_field(fields, 1, "_Password", "Password");
  gtk_entry_set_visibility(GTK_ENTRY(held->password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(held->password), GTK_INPUT_PURPOSE_PASSWORD);
  if (text.offer_remember) {
    held->remember = gtk_check_button_new_with_mnemonic("_Remember");
    gtk_grid_attach(fields, held->remember, 1, 2, 1, 1);
  }
  gtk_box_pack_start(lines, GTK_WIDGET(fields), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), GTK_WIDGET(lines),
                     TRUE, TRUE, 0);

  // What the keyring holds from an earlier run. After a refusal only the name is worth keeping.
  GtkWidget* focus = held->user;
  if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
    if (const char* user = webkit_credential_get_username(proposed)) {
      gtk_entry_set_text(GTK_ENTRY(held->user), user);
      focus = held->password;
    }
    const char* password = webkit_credential_get_password(proposed);
    if (!webkit_authentication_request_is_retry(request) && password && *password) {
      gtk_entry_set_text(GTK_ENTRY(held->password), password);
      if (held->remember) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(held->remember), TRUE);
    }
    webkit_credential_free(proposed);
  }

  g_object_set_data_full(G_OBJECT(dialog), HELD_KEY, held, release);
  held->cancelled_handler =
      g_signal_connect(request, "cancelled", G_CALLBACK(on_cancelled), dialog);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(focus);
}

}  // namespace

gboolean answer_sign_in(GtkWindow* owner, WebKitAuthenticationRequest* request,
                        const std::string& service_host, const std::string& product) {
  switch (answer_for(scheme_of(webkit_authentication_request_get_scheme(request)))) {
    case SignInAnswer::ask:
      show_sign_in_box(owner, request, sign_in_box(challenge_of(request), service_host, product));
      break;
    case SignInAnswer::go_on_without:
      webkit_authentication_request_authenticate(request, nullptr);
      break;
    case SignInAnswer::cancel:
      webkit_authentication_request_cancel(request);
      break;
  }
  return TRUE;
}

}  // namespace orvane::shell::gtk
