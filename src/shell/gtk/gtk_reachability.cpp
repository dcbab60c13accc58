#include "shell/gtk/gtk_reachability.h"

#include <cstdio>
#include <exception>

namespace orvane::shell::gtk {
namespace {

struct Check {
  // Cancelled when the bound runs out, or when the caller's cancellable is.
  GCancellable* own = nullptr;
  GCancellable* caller = nullptr;
  gulong caller_handler = 0;
  guint timer = 0;
  bool timed_out = false;
  bool secure = false;
  std::function<void(SecureAnswer)> done;

  ~Check() {
    if (timer) g_source_remove(timer);
    if (caller) {
      g_cancellable_disconnect(caller, caller_handler);
      g_object_unref(caller);
    }
    g_object_unref(own);
  }
};

void on_connected(GObject* source, GAsyncResult* result, gpointer data) {
  auto* check = static_cast<Check*>(data);
  GError* error = nullptr;
  GSocketConnection* connection =
      g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error);
  // A proxy that wants the user to sign in is the way out all the same: the engine asks the user
  // for the proxy's password, which the offline page would never do. One that refuses the tunnel
  // has answered too: the network is there, and the window shows that the service is not.
  const bool reached = connection != nullptr ||
                       g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PROXY_NEED_AUTH) ||
                       g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PROXY_AUTH_FAILED) ||
                       g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PROXY_FAILED);
  // A handshake that ended in an error of its own had an answer from the other side.
  const bool handshake_ended = check->secure && error && error->domain == G_TLS_ERROR;
  SecureAnswer answer = reached || handshake_ended ? SecureAnswer::answered
                        : check->timed_out         ? SecureAnswer::silent
                                                   : SecureAnswer::failed;
  g_clear_error(&error);
  if (connection) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
  const bool wanted = !check->caller || !g_cancellable_is_cancelled(check->caller);
  if (wanted) {
    // No exception may unwind into GLib's code.
    try {
      check->done(answer);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ORVANE: the answer of a reachability check failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "ORVANE: the answer of a reachability check failed\n");
    }
  }
  delete check;
}

void start_check(const std::string& host, guint16 port, std::chrono::milliseconds bound,
                 GCancellable* cancellable, bool secure, std::function<void(SecureAnswer)> done) {
  auto* check = new Check{};
  check->own = g_cancellable_new();
  check->secure = secure;
  check->done = std::move(done);
  if (cancellable) {
    check->caller = G_CANCELLABLE(g_object_ref(cancellable));
    check->caller_handler = g_cancellable_connect(
        cancellable,
        G_CALLBACK(+[](GCancellable*, gpointer own) { g_cancellable_cancel(G_CANCELLABLE(own)); }),
        g_object_ref(check->own), g_object_unref);
  }
  // GSocketClient's own time-out bounds each step (the proxy's answer, one address's handshake),
  // not the whole: a name with several silent addresses would take several times as long.
  check->timer = g_timeout_add(
      static_cast<guint>(bound.count()),
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Check*>(data);
        c->timer = 0;
        c->timed_out = true;
        g_cancellable_cancel(c->own);
        return G_SOURCE_REMOVE;
      },
      check);

  GSocketClient* client = g_socket_client_new();
  // The URI's scheme is what the proxy resolver is asked about: the page is an https one.
  g_socket_client_set_enable_proxy(client, TRUE);
  if (secure) g_socket_client_set_tls(client, TRUE);
  gchar* uri = g_strdup_printf("https://%s:%u", host.c_str(), static_cast<unsigned>(port));
  g_socket_client_connect_to_uri_async(client, uri, port, check->own, on_connected, check);
  g_free(uri);
  g_object_unref(client);
}

}  // namespace

void check_reachable(const std::string& host, guint16 port, std::chrono::milliseconds bound,
                     GCancellable* cancellable, std::function<void(bool)> done) {
  start_check(host, port, bound, cancellable, false, [done = std::move(done)](SecureAnswer answer) {
    done(answer == SecureAnswer::answered);
  });
}

void check_secure_answer(const std::string& host, guint16 port, std::chrono::milliseconds bound,
                         GCancellable* cancellable, std::function<void(SecureAnswer)> done) {
  start_check(host, port, bound, cancellable, true, std::move(done));
}

}  // namespace orvane::shell::gtk
