/*
 * Lets pages open links, reveal files and show message and file dialogs. Each plugin pairs a
 * script that runs in the page with a native invoke: the script calls the bridge with a "plugin:"
 * command, invoke checks the arguments, and the App object does the work. The opener replies
 * before invoke returns, while the dialogs hand the App a callback that sends the reply with the
 * user's choice. Refused arguments still count as handled and return true; false means only that
 * the command name is unknown.
 */
#include "shell/facilities.h"

namespace orvane::shell {

namespace {

// A text argument; absent or null counts as empty, anything else as its JSON text.
std::string text_arg(const Json& args, const char* name) {
  // A page may pass any JSON value, so the number 42 becomes the text "42" instead of causing an
  // error.
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

Result<Json> invalid_args(std::string_view command, std::string_view why) {
  return Error{"invalid args for command " + std::string(command) + ": " + std::string(why)};
}

// Takes over clicks on links that ask for a new window (target "_blank", or Ctrl or Shift held)
// and hands their address to the default application.
constexpr const char* LINK_RULE = R"JS(
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
        (node) => node instanceof Node && String(node.nodeName).toUpperCase() === 'A');
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(String(link.href)); } catch (_) { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    window.orvaneBridge.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
)JS";

// alert and confirm through native message boxes. confirm resolves to a boolean: true exactly
// when the user chose OK.
constexpr const char* DIALOG_REPLACEMENT = R"JS(
  const invoke = window.orvaneBridge.invoke;
  const text = (message) => (message === undefined ? '' : String(message));
  window.alert = function alert(message) {
    invoke('plugin:dialog|message', { message: text(message) }).catch(() => {});
  };
  window.confirm = async function confirm(message) {
    const answer = await invoke('plugin:dialog|message',
                                { message: text(message), buttons: 'OkCancel' });
    return answer === 'Ok';
  };
)JS";

// The script sends clicked links to open_url, but page code can also call that command directly.
// The scheme list in the script is therefore no substitute for the check in invoke.
class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return LINK_RULE; }

  bool invoke(App& app, Window&, std::string_view command, const Json& args,
              CommandReply& reply) override {
    if (command == "open_url") {
      auto url = args.find("url");
      if (url == args.end() || !url->is_string()) {
        reply(invalid_args("open_url", "url must be a string"));
        return true;
      }
      const std::string target = url->get<std::string>();
      // Stands in when the permissions have no "opener" scope, so the address still goes through
      // check_open_url, with an empty entry, and is not let past unchecked.
      static const ScopeEntry none;
      const auto& scopes = app.permissions().scopes;
      auto scope = scopes.find("opener");
      auto allowed = check_open_url(target, scope == scopes.end() ? none : scope->second);
      // The check must come before app.open_url: a refused address is answered with the reason and
      // nothing is opened.
      if (!allowed) {
        reply(allowed.error());
        return true;
      }
      auto opened = app.open_url(target);
      // Success has no value to report and is sent as null. Both arms name Result<Json> because
      // the conditional needs one common type.
      reply(opened ? Result<Json>(Json(nullptr)) : Result<Json>(opened.error()));
      return true;
    }
    if (command == "reveal_item_in_dir") {
      auto path = args.find("path");
      // The order of the tests matters: get<std::string> throws on a value of another type, so
      // is_string has to come first.
      if (path == args.end() || !path->is_string() || path->get<std::string>().empty()) {
        reply(invalid_args("reveal_item_in_dir", "path must be a non-empty string"));
        return true;
      }
      auto revealed = app.reveal_item(path->get<std::string>());
      reply(revealed ? Result<Json>(Json(nullptr)) : Result<Json>(revealed.error()));
      return true;
    }
    return false;
  }
};

// Lenient where the other arguments are strict: entries that are not objects and extensions that
// are not strings are skipped, and the dialog still opens. A filter without an "extensions" array
// is kept with an empty list.
std::vector<FileDialogFilter> filters_arg(const Json& args) {
  std::vector<FileDialogFilter> filters;
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return filters;
  for (const Json& f : *it) {
    if (!f.is_object()) continue;
    FileDialogFilter filter{text_arg(f, "name"), {}};
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
      for (const Json& e : *ext)
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Only a JSON true counts; 1 or the text "true" is taken as false.
bool flag_arg(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

class DialogPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override { return DIALOG_REPLACEMENT; }

  bool invoke(App& app, Window& caller, std::string_view command, const Json& args,
              CommandReply& reply) override {
    if (command == "message") {
      MessageDialogSpec spec;
      spec.message = text_arg(args, "message");
      spec.title = text_arg(args, "title");
      // An absent or empty value leaves the default of MessageDialogSpec in place.
      if (std::string kind = text_arg(args, "kind"); !kind.empty()) spec.kind = kind;
      if (std::string buttons = text_arg(args, "buttons"); !buttons.empty()) spec.buttons = buttons;
      // Kind and buttons are matched exactly, case included, so "ok" is refused. Both are checked
      // before the dialog is shown, so a bad request gets an error and no message box.
      if (spec.kind != "info" && spec.kind != "warning" && spec.kind != "error") {
        reply(invalid_args("message", "unknown kind " + spec.kind));
        return true;
      }
      if (spec.buttons != "Ok" && spec.buttons != "OkCancel" && spec.buttons != "YesNo" &&
          spec.buttons != "YesNoCancel") {
        reply(invalid_args("message", "unknown buttons " + spec.buttons));
        return true;
      }
      // The callback holds its own copy of reply, because the parameter is only a reference and
      // may be gone by the time the user answers.
      app.show_message(&caller, std::move(spec),
                       [reply](std::string answer) { reply(Json(std::move(answer))); });
      return true;
    }
    if (command == "open" || command == "save") {
      FileDialogSpec spec;
      spec.save = command == "save";
      // Choosing a folder or several files has no meaning when saving, so both flags are forced
      // off there whatever the page sent.
      spec.directory = !spec.save && flag_arg(args, "directory");
      spec.multiple = !spec.save && flag_arg(args, "multiple");
      spec.title = text_arg(args, "title");
      spec.default_path = text_arg(args, "defaultPath");
      spec.filters = filters_arg(args);
      // Copied out first, because spec is moved away in the call below and the callback still
      // needs the flag.
      const bool multiple = spec.multiple;
      app.show_file_dialog(&caller, std::move(spec),
                           [reply, multiple](std::optional<std::vector<std::string>> paths) {
                             // No selection gives null. Otherwise the shape follows the request
                             // and not the number of paths: with "multiple" set, even a single
                             // path arrives as an array; without it, the page gets a plain string.
                             if (!paths || paths->empty()) return reply(Json(nullptr));
                             if (multiple) return reply(Json(*paths));
                             reply(Json(paths->front()));
                           });
      return true;
    }
    return false;
  }
};

}  // namespace

// The plugin classes are local to this file, so other code can create them only through these two
// functions.
std::unique_ptr<Plugin> make_opener_plugin() {
  return std::make_unique<OpenerPlugin>();
}

std::unique_ptr<Plugin> make_dialog_plugin() {
  return std::make_unique<DialogPlugin>();
}

}  // namespace orvane::shell
