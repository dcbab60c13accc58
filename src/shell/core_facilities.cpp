/*
 * Answers page commands about the program, its windows, their web views and paths. Each plugin's
 * invoke gets a command name and JSON arguments; it either sends a reply and returns true, or
 * returns false without replying because the command is not its own. Commands aimed at a window
 * find it through target_window, which has already sent the error when it returns null, so its
 * callers must not reply again. What a window or view reports passes through answer and the
 * to_json overloads, which turn a failure into an error and a value into JSON. No plugin keeps
 * anything between calls except the name in UnavailablePlugin.
 */
#include "shell/core_facilities.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace orvane::shell {

namespace {

namespace fs = std::filesystem;

// The JSON library reads a braced list of pairs that start with a string as an object, so this
// gives {"width": ..., "height": ...} and not an array of arrays.
Json to_json(PhysicalSize s) {
  return {{"width", s.width}, {"height", s.height}};
}
Json to_json(PhysicalPosition p) {
  return {{"x", p.x}, {"y", p.y}};
}
Json to_json(const Monitor& m) {
  // A monitor without a name is reported as null, so a page can tell it from a real name. Both
  // arms are wrapped in Json because the conditional needs one type.
  return {{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
          {"position", to_json(m.position)},
          {"size", to_json(m.size)},
          {"scaleFactor", m.scale_factor}};
}
Json to_json(const std::optional<Monitor>& m) {
  return m ? to_json(*m) : Json(nullptr);
}
// Starts from an explicit array, so an empty list is sent as [] and not as the null a default Json
// holds.
template <class T>
Json to_json(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}
// The overloads for bool, double and std::string must stay above answer: its template finds
// functions for such types only if they are declared before it.
Json to_json(bool b) {
  return b;
}
Json to_json(double d) {
  return d;
}
Json to_json(const std::string& s) {
  return s;
}

// Joins the two halves of a query: an error is passed on untouched, a value goes through the
// to_json overload for its type. A new result type needs such an overload above this point.
template <class T>
Result<Json> answer(const Result<T>& r) {
  if (!r) return r.error();
  return to_json(*r);
}
// An operation without a value still has to answer something, so success becomes null.
Result<Json> answer(const Result<void>& r) {
  if (!r) return r.error();
  return Json(nullptr);
}

// For the facility "tray" and a command "new" the text reads "Command plugin:tray|new is not
// available on this platform".
Error unavailable(std::string_view facility, std::string_view command) {
  return Error{"Command plugin:" + std::string(facility) + "|" + std::string(command) +
               " is not available on this platform"};
}

// Facilities whose objects (tray icons, native menus built by pages, image and resource handles,
// the event channel) this shell does not offer to pages.
class UnavailablePlugin : public Plugin {
 public:
  explicit UnavailablePlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Returns true for whatever command it is given, so even a misspelt one gets the error that
  // names it.
  bool invoke(App&, Window&, std::string_view command, const Json&, CommandReply& reply) override {
    reply(unavailable(name_, command));
    return true;
  }

 private:
  std::string name_;
};

class AppPlugin : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool invoke(App& app, Window&, std::string_view command, const Json&,
              CommandReply& reply) override {
    // In the lines below, the comma operator sends the reply and then yields true, which keeps
    // each command to a single statement.
    const AppConfig& config = app.config();
    if (command == "name") return reply(Json(config.package.name)), true;
    if (command == "version" || command == "shell_version")
      return reply(Json(config.package.version)), true;
    if (command == "identifier") return reply(Json(config.identifier)), true;
    if (command == "supports_multiple_windows") return reply(Json(true)), true;
    if (command == "bundle_type" || command == "register_listener" || command == "remove_listener")
      return reply(unavailable("app", command)), true;
    return false;
  }
};

// The window a command names by its "label" argument, or the calling window.
Window* target_window(App& app, Window& caller, const Json& args, CommandReply& reply) {
  // A missing label and a null one both mean the caller. A label of another type is refused
  // instead of being taken as absent, so a mistake does not act on the wrong window. Whenever this
  // returns null, exactly one error has been sent.
  auto label = args.find("label");
  if (label == args.end() || label->is_null()) return &caller;
  if (!label->is_string()) {
    reply(Error{"invalid args: label must be a string"});
    return nullptr;
  }
  Window* w = app.window(label->get<std::string>());
  if (!w) reply(Error{"window not found"});
  return w;
}

class WindowPlugin : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  bool invoke(App& app, Window& caller, std::string_view command, const Json& args,
              CommandReply& reply) override {
    // Answered before any label is looked at, since it concerns the whole program; a "label"
    // argument has no effect here.
    if (command == "get_all_windows") return reply(Json(app.window_labels())), true;
    if (command == "activity_name" || command == "scene_identifier")
      return reply(unavailable("window", command)), true;

    using Query = Result<Json> (*)(Window&, const Json&);
    // The table holds plain function pointers, so its lambdas cannot capture, and their return
    // type must be exactly Result<Json>. Those that return a bare Json therefore spell the type
    // out, while the others get it from answer.
    static const std::pair<std::string_view, Query> queries[] = {
        {"title", [](Window& w, const Json&) -> Result<Json> { return Json(w.title()); }},
        {"inner_size", [](Window& w, const Json&) { return answer(w.inner_size()); }},
        {"outer_size", [](Window& w, const Json&) { return answer(w.outer_size()); }},
        {"inner_position", [](Window& w, const Json&) { return answer(w.inner_position()); }},
        {"outer_position", [](Window& w, const Json&) { return answer(w.outer_position()); }},
        {"is_maximized", [](Window& w, const Json&) { return answer(w.is_maximized()); }},
        {"is_minimized", [](Window& w, const Json&) { return answer(w.is_minimized()); }},
        {"is_visible", [](Window& w, const Json&) { return answer(w.is_visible()); }},
        {"is_decorated", [](Window& w, const Json&) { return answer(w.is_decorated()); }},
        {"is_fullscreen", [](Window& w, const Json&) { return answer(w.is_fullscreen()); }},
        {"is_focused", [](Window& w, const Json&) { return answer(w.is_focused()); }},
        {"is_resizable", [](Window& w, const Json&) { return answer(w.is_resizable()); }},
        {"is_always_on_top", [](Window& w, const Json&) { return answer(w.is_always_on_top()); }},
        // Our window can always be closed, maximised and minimised, and is never disabled.
        {"is_closable", [](Window&, const Json&) -> Result<Json> { return Json(true); }},
        {"is_maximizable", [](Window&, const Json&) -> Result<Json> { return Json(true); }},
        {"is_minimizable", [](Window&, const Json&) -> Result<Json> { return Json(true); }},
        {"is_enabled", [](Window&, const Json&) -> Result<Json> { return Json(true); }},
        {"scale_factor", [](Window& w, const Json&) { return answer(w.scale_factor()); }},
        {"theme", [](Window& w, const Json&) { return answer(w.theme()); }},
        {"cursor_position", [](Window& w, const Json&) { return answer(w.cursor_position()); }},
        {"current_monitor", [](Window& w, const Json&) { return answer(w.current_monitor()); }},
        {"primary_monitor", [](Window& w, const Json&) { return answer(w.primary_monitor()); }},
        {"available_monitors",
         [](Window& w, const Json&) { return answer(w.available_monitors()); }},
        {"monitor_from_point", monitor_from_point},
        {"internal_toggle_maximize",
         [](Window& w, const Json&) { return answer(w.toggle_maximize()); }},
    };
    // A known name is reported as handled even if the window was not found, because target_window
    // has then replied already. Returning false there would disown a command that has had its
    // answer.
    for (const auto& [name, query] : queries) {
      if (name != command) continue;
      if (Window* w = target_window(app, caller, args, reply)) reply(query(*w, args));
      return true;
    }
    return false;
  }

 private:
  // Finds the monitor that contains a point. Left and top edges belong to a monitor, right and
  // bottom ones do not: with one at x 0 and width 1920 and a neighbour starting at 1920, x =
  // 1919.5 is on the first and x = 1920 on the second. The sums are made in double, where position
  // plus size cannot wrap around. A point on no monitor gives null, not an error.
  static Result<Json> monitor_from_point(Window& w, const Json& args) {
    auto x = args.find("x"), y = args.find("y");
    if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number())
      return Error{"invalid args: x and y must be numbers"};
    auto monitors = w.available_monitors();
    if (!monitors) return monitors.error();
    const double px = x->get<double>(), py = y->get<double>();
    for (const Monitor& m : *monitors)
      if (px >= m.position.x && px < double(m.position.x) + m.size.width && py >= m.position.y &&
          py < double(m.position.y) + m.size.height)
        return to_json(m);
    return Json(nullptr);
  }
};

class WebViewPlugin : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  bool invoke(App& app, Window& caller, std::string_view command, const Json& args,
              CommandReply& reply) override {
    // Each window is listed as one view that bears the window's own label, so the two fields are
    // equal in every entry.
    if (command == "get_all_webviews") {
      Json views = Json::array();
      for (const std::string& label : app.window_labels())
        views.push_back({{"label", label}, {"windowLabel", label}});
      return reply(views), true;
    }
    if (command == "internal_toggle_devtools")
      return reply(Error{"developer tools are not available in this build"}), true;
    // Unknown commands must leave before target_window runs, since that may send an error for a
    // command this method then disowns.
    if (command != "webview_position" && command != "webview_size") return false;
    Window* w = target_window(app, caller, args, reply);
    if (!w) return true;
    WebView* view = w->webview();
    if (!view) return reply(Error{"webview not found"}), true;
    // Only two names get this far, so whatever is not "webview_size" is "webview_position".
    reply(command == "webview_size" ? answer(view->size()) : answer(view->position()));
    return true;
  }
};

Result<std::string> path_arg(const Json& args, const char* name = "path") {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string())
    return Error{std::string("invalid args: ") + name + " must be a string"};
  return it->get<std::string>();
}

// One entry that is not a string refuses the whole list, so a path is never built from only some
// of its parts. An empty array is accepted and gives an empty list.
Result<std::vector<std::string>> paths_arg(const Json& args) {
  auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return Error{"invalid args: paths must be an array"};
  std::vector<std::string> out;
  for (const Json& p : *it) {
    if (!p.is_string()) return Error{"invalid args: paths must hold strings"};
    out.push_back(p.get<std::string>());
  }
  return out;
}

// Lexical path operations; nothing here touches the file system.
class PathPlugin : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool invoke(App& app, Window&, std::string_view command, const Json& args,
              CommandReply& reply) override {
    // This test has to come first because run ends in basename without checking the name: a
    // command added to known but not to run would be answered as basename.
    if (!known(command)) return false;
    reply(run(app, command, args));
    return true;
  }

 private:
  static bool known(std::string_view c) {
    for (auto k : {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                   "resolve_directory"})
      if (c == k) return true;
    return false;
  }

  static Result<Json> run(App& app, std::string_view command, const Json& args) {
    // The two differ only in their start: join begins with an empty path, resolve with the working
    // folder. With forward slashes as separators, joining "a", "../b" and "c" gives "a/../b/c",
    // which normalises to "b/c". An empty list makes resolve answer the working folder itself.
    if (command == "join" || command == "resolve") {
      auto parts = paths_arg(args);
      if (!parts) return parts.error();
      fs::path joined;
      if (command == "resolve") {
        // The working folder may have been removed since the program started.
        std::error_code error;
        joined = fs::current_path(error);
        if (error) return Error{"the current directory is not available: " + error.message()};
      }
      for (const auto& p : *parts) joined /= platform::path_from_utf8(p);
      return Json(platform::path_to_utf8(joined.lexically_normal()));
    }
    if (command == "resolve_directory") return resolve_directory(app, args);
    auto path = path_arg(args);
    if (!path) return path.error();
    const fs::path p = platform::path_from_utf8(*path);
    if (command == "is_absolute") return Json(p.is_absolute());
    if (command == "normalize") return Json(platform::path_to_utf8(p.lexically_normal()));
    // A trailing separator counts as an empty last name, so the parent of "a/b/" is "a/b" and not
    // "a".
    if (command == "dirname") return Json(platform::path_to_utf8(p.parent_path()));
    if (command == "extname") {
      // Only the last extension counts, and its dot is cut off: "archive.tar.gz" gives "gz". A
      // name like ".profile" has none and is an error, whereas "name." has the extension "." and
      // gives an empty string.
      std::string ext = platform::path_to_utf8(p.filename().extension());
      if (ext.empty()) return Error{"the path has no extension"};
      return Json(ext.substr(1));
    }
    // basename, optionally without a given extension
    std::string base = platform::path_to_utf8(p.filename());
    // For "a/b/" the last name is empty, so the name is taken from the parent "a/b" and is "b". A
    // bare root stays empty.
    if (base.empty()) base = platform::path_to_utf8(p.parent_path().filename());
    if (auto ext = args.find("ext"); ext != args.end() && ext->is_string()) {
      const std::string e = ext->get<std::string>();
      // The ending is compared as plain text, dot included: "notes.txt" without ".txt" is "notes",
      // but without "txt" it is "notes.". A name that consists of the ending alone is kept, so the
      // result does not become empty.
      if (!e.empty() && base.size() > e.size() && base.ends_with(e))
        base.resize(base.size() - e.size());
    }
    return Json(base);
  }

  static Result<Json> resolve_directory(App& app, const Json& args) {
    auto dir = path_arg(args, "directory");
    if (!dir) return dir.error();
    auto base = base_directory(app, *dir);
    if (!base) return base.error();
    auto sub = args.find("path");
    // Without a usable "path" the answer is the directory itself. The test for an empty string
    // matters because appending an empty path would add a trailing separator.
    if (sub != args.end() && sub->is_string() && !sub->get<std::string>().empty())
      *base /= platform::path_from_utf8(sub->get<std::string>());
    return Json(platform::path_to_utf8(base->lexically_normal()));
  }

  static Result<fs::path> base_directory(App& app, const std::string& dir) {
    // Stays empty when a known folder cannot be found, which the check at the end turns into "not
    // available". An unknown name returns at once with an error of its own.
    std::optional<fs::path> base;
    if (dir == "home") {
      base = platform::home_folder();
    } else if (dir == "temp") {
      // The temporary folder named by the environment may not exist.
      std::error_code error;
      fs::path temp = fs::temp_directory_path(error);
      if (!error) base = temp;
    } else if (dir == "download") {
      base = app.user_folder(UserFolder::downloads);
    } else if (dir == "config") {
      base = app.user_folder(UserFolder::roaming_data);
    } else if (dir == "data") {
      base = app.user_folder(UserFolder::local_data);
    } else if (dir == "appConfig" || dir == "appData") {
      base =
          app.user_folder(dir == "appConfig" ? UserFolder::roaming_data : UserFolder::local_data);
      // The program's own folders are the same bases as "config" and "data" with the identifier
      // added below them. The folder is only named here, not created.
      if (base) *base /= app.config().identifier;
    } else {
      return Error{"unknown directory " + dir};
    }
    if (!base) return Error{"directory " + dir + " is not available"};
    return *base;
  }
};

}  // namespace

// The caller owns the plugins. Each name in the loop gets a placeholder, so adding a real facility
// under one of those names without removing it there would put two plugins of that name in the
// list.
std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<AppPlugin>());
  plugins.push_back(std::make_unique<WindowPlugin>());
  plugins.push_back(std::make_unique<WebViewPlugin>());
  plugins.push_back(std::make_unique<PathPlugin>());
  for (const char* name : {"event", "image", "menu", "resources", "tray"})
    plugins.push_back(std::make_unique<UnavailablePlugin>(name));
  return plugins;
}

}  // namespace orvane::shell
