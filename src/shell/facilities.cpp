#include "shell/facilities.h"

namespace orvane::shell {

namespace {

class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
};

class DialogPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() {
  return std::make_unique<OpenerPlugin>();
}

std::unique_ptr<Plugin> make_dialog_plugin() {
  return std::make_unique<DialogPlugin>();
}

}  // namespace orvane::shell
