// Process entry: assembles the application and hands the main thread to its event loop.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "platform/paths.h"
#include "window/handed_address.h"

namespace {

[[noreturn]] void fatal(const char* message, const char* detail) {
  std::fprintf(stderr, "%s: %s\n", message, detail);
  std::exit(EXIT_FAILURE);
}

void* build_context(void* out) {
  *static_cast<std::optional<orvane::shell::AppContext>*>(out) = orvane::make_app_context();
  return nullptr;
}

// The context is built on a worker with a generous stack, as the platform's default for
// secondary threads is smaller than what the main thread gets; the main thread waits for it.
orvane::shell::AppContext build_context_on_worker() {
  std::optional<orvane::shell::AppContext> context;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t worker;
  int rc = pthread_create(&worker, &attr, build_context, &context);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  pthread_join(worker, nullptr);
  return std::move(*context);
}

// The arguments are addresses that another program (or the user) asks the window to show. What
// the program will never open is reported here, on the terminal of whoever asked, and goes no
// further; the rest is read again where it is acted on, which is perhaps another process.
std::vector<std::string> read_arguments(int argc, char** argv) {
  std::vector<std::string> addresses;
  for (const std::string& argument : orvane::platform::command_line_arguments(argc, argv)) {
    const orvane::HandedAddress handed = orvane::read_handed_address(argument);
    if (handed.kind == orvane::HandedAddress::Kind::ignored)
      std::fprintf(stderr, "%s\n", orvane::ignored_line(argument, handed.reason).c_str());
    else
      addresses.push_back(handed.url);
  }
  return addresses;
}

void run(std::vector<std::string> addresses) {
  auto description = orvane::describe_app();
  auto context = build_context_on_worker();
  auto status =
      orvane::shell::run_app(std::move(description), std::move(context), std::move(addresses));
  if (!status) fatal("error while running ORVANE", status.error().message.c_str());
  std::exit(*status);
}

}  // namespace

int main(int argc, char** argv) {
  run(read_arguments(argc, argv));
}
