#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell::gtk {

// A site's or a proxy's HTTP sign-in, answered by the program's own box, modal to `owner`,
// instead of the engine's, which it draws inside the page where a screen reader cannot read it.
// Challenges that a user name and password cannot answer are settled at once, without a box.
// `service_host` is the host of the service the window is for, `product` the program's name.
// Whether the challenge was taken (the signal's value): always.
gboolean answer_sign_in(GtkWindow* owner, WebKitAuthenticationRequest* request,
                        const std::string& service_host, const std::string& product);

}  // namespace orvane::shell::gtk
