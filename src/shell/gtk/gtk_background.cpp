#include "shell/gtk/gtk_background.h"

#include <gio/gio.h>

#include <cstdio>
#include <exception>

namespace orvane::shell::gtk {

namespace {

struct BackgroundJob {
  App* app;
  std::function<App::MainThreadTask()> work;
  App::MainThreadTask done;
};

// Neither the work nor its task may let an exception into GLib's code, which cannot unwind.
void report(const char* where) {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ORVANE: %s failed: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "ORVANE: %s failed\n", where);
  }
}

void run_work(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<BackgroundJob*>(data);
  try {
    job->done = job->work();
  } catch (...) {
    report("background work");
  }
  g_task_return_boolean(task, TRUE);
}

// Called in the main context, which was the thread-default one when the task was made.
void work_done(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<BackgroundJob*>(g_task_get_task_data(G_TASK(result)));
  if (!job->done) return;
  try {
    job->done(*job->app);
  } catch (...) {
    report("the answer of background work");
  }
}

}  // namespace

void run_in_background(App& app, std::function<App::MainThreadTask()> work) {
  GTask* task = g_task_new(nullptr, nullptr, work_done, nullptr);
  g_task_set_task_data(task, new BackgroundJob{&app, std::move(work), {}},
                       [](gpointer p) { delete static_cast<BackgroundJob*>(p); });
  g_task_run_in_thread(task, run_work);
  g_object_unref(task);
}

}  // namespace orvane::shell::gtk
