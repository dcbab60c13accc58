#include "shell/gtk/gtk_signals.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include "shell/gtk/gtk_app.h"

namespace orvane::shell::gtk {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

volatile sig_atomic_t received = 0;
int wake_fd = -1;

// Only what is safe in a signal handler: the first signal wakes the main loop, a second one ends
// the process there and then.
void on_signal(int number) {
  if (received) _exit(128 + number);
  received = number;
  const char byte = 1;
  if (wake_fd >= 0) (void)!write(wake_fd, &byte, 1);
}

gboolean on_wake(gint, GIOCondition, gpointer data) {
  auto* app = static_cast<GtkShellApp*>(data);
  const int number = received;
  app->interrupted();
  // Ended by the signal itself, so that whoever sent it sees the process end as it asked.
  signal(number, SIG_DFL);
  raise(number);
  _exit(128 + number);
}

}  // namespace

void end_on_signals(GtkShellApp& app) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wake_fd = fds[1];
  g_unix_fd_add(fds[0], G_IO_IN, on_wake, &app);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : ENDING_SIGNALS) sigaction(number, &action, nullptr);
}

}  // namespace orvane::shell::gtk
