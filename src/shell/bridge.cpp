/*
 * Carries command calls from a page to the plug-ins and their answers back. The page script turns
 * a call into a numbered promise and a DOM event; the relay script hears the event, adds the key
 * and posts the message to the web view's handler. On the native side the message is decoded with
 * the key and checked against the grants before a plug-in runs. Both scripts need the same
 * channel, or they don't hear each other.
 */
#include "shell/bridge.h"

#include <exception>
#include <memory>
#include <utility>

#include "shell/bridge_message.h"

namespace orvane::shell {

namespace {

// Both scripts take what they use from the page's prototypes before any page script runs, so a
// page cannot redirect them later by replacing JSON, dispatchEvent or the like.
constexpr std::string_view PAGE_SCRIPT = R"JS((() => {
  'use strict';
  if (window.top !== window || 'orvaneBridge' in window) return;
  const CALL = 'orvane-call-@CHANNEL@', REPLY = 'orvane-reply-@CHANNEL@';
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const stringify = JSON.stringify, parse = JSON.parse;
  const Custom = CustomEvent, PromiseCtor = Promise, doc = document;
  const pending = new Map();
  let next = 1;
  listen.call(doc, REPLY, (event) => {
    let reply;
    try { reply = parse(event.detail); } catch (_) { return; }
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value); else waiting.reject(reply.error);
  });
  function invoke(cmd, args) {
    return new PromiseCtor((resolve, reject) => {
      const id = next++;
      pending.set(id, { resolve, reject });
      let detail;
      try {
        detail = stringify({ id, cmd, args: args === undefined ? {} : args });
      } catch (error) {
        pending.delete(id);
        reject('arguments are not JSON');
        return;
      }
      dispatch.call(doc, new Custom(CALL, { detail }));
    });
  }
  Object.defineProperty(window, 'orvaneBridge', {
    value: Object.freeze({ invoke }), enumerable: false, configurable: false, writable: false });
  // The facilities' scripts serve the program's own pages only; on the hosted application the
  // web view's own dialogs and the new-window policy do their work.
  if (location.protocol !== 'orvane:') return;
@FACILITIES@
})();
)JS";

// The key stays in this script and the posted message; the events carry none. The id isn't posted,
// since the handler's promise already ties the answer to its call. An undefined value becomes null
// because JSON would drop the field.
constexpr std::string_view RELAY_SCRIPT = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  const KEY = '@KEY@';
  const CALL = 'orvane-call-@CHANNEL@', REPLY = 'orvane-reply-@CHANNEL@';
  const handler = window.webkit.messageHandlers.orvane;
  document.addEventListener(CALL, (event) => {
    let call;
    try { call = JSON.parse(event.detail); } catch (_) { return; }
    const send = (reply) => document.dispatchEvent(
        new CustomEvent(REPLY, { detail: JSON.stringify(reply) }));
    let message;
    try {
      message = JSON.stringify({ cmd: call.cmd, args: call.args, key: KEY });
    } catch (_) {
      send({ id: call.id, ok: false, error: 'arguments are not JSON' });
      return;
    }
    handler.postMessage(message).then(
        (value) => send({ id: call.id, ok: true, value: value === undefined ? null : value }),
        (error) => send({ id: call.id, ok: false,
                          error: String(error && error.message !== undefined ? error.message
                                                                             : error) }));
  });
})();
)JS";

}  // namespace

// The search goes on behind the inserted value, so a marker inside a value is not expanded again:
// "@K@-@K@" with "a@K@" gives "a@K@-a@K@". The marker must not be empty, as it would be found
// forever.
std::string substitute(std::string_view text, std::string_view marker, std::string_view value) {
  std::string out(text);
  for (std::size_t at = out.find(marker); at != std::string::npos;
       at = out.find(marker, at + value.size()))
    out.replace(at, marker.size(), value);
  return out;
}

// Braces give each script its own scope for let and const, so two plug-ins can use the same name.
// The line break before the closing brace keeps a trailing line comment from swallowing it.
std::string facility_scripts(const std::vector<std::unique_ptr<Plugin>>& plugins) {
  std::string scripts;
  for (const auto& plugin : plugins)
    if (std::string script = plugin->page_script(); !script.empty())
      scripts += "{\n" + script + "\n}\n";
  return scripts;
}

// The channel goes in first, so plug-in scripts stay as written even where they contain a marker.
std::string bridge_page_script(std::string_view channel, const std::string& facility_scripts) {
  return substitute(substitute(PAGE_SCRIPT, "@CHANNEL@", channel), "@FACILITIES@",
                    facility_scripts);
}

// Both values land unescaped in single-quoted JavaScript strings, so they must hold no quote,
// backslash or line break.
std::string bridge_relay_script(std::string_view key, std::string_view channel) {
  return substitute(substitute(RELAY_SCRIPT, "@CHANNEL@", channel), "@KEY@", key);
}

void handle_page_call(App& app, Window& caller, std::string_view message, std::string_view key,
                      CommandReply reply) {
  // Exactly one answer, whatever a facility does: a second one is dropped, and a facility that
  // throws still answers, as no exception may cross into the shell's C callbacks.
  auto answered = std::make_shared<bool>(false);
  // Copies of this callback share the flag, which outlives this call for plug-ins that answer
  // later. It is set before the reply runs, so a nested answer is dropped too.
  CommandReply once = [answered, reply = std::move(reply)](Result<Json> result) {
    if (std::exchange(*answered, true)) return;
    reply(std::move(result));
  };

  Result<Call> call = decode_call(message, key);
  if (!call) return once(call.error());

  // One web view per window: the web view bears its window's label.
  WebView* view = caller.webview();
  // The origin comes from the address the view shows now, not from the message, so a page can't
  // claim another one.
  const CallOrigin origin = origin_of(view ? view->current_url() : std::string(), LOCAL_ORIGIN);
  const CommandPermissions& permissions = app.permissions();
  // Permission is checked before the plug-in is looked up, so a refused page doesn't learn whether
  // the command exists.
  auto granted = check_command(call->cmd, caller.label(), caller.label(), origin,
                               permissions.grants, permissions.denials);
  if (!granted) return once(granted.error());

  const std::string& name = call->cmd;  // "plugin:<facility>|<command>"
  const std::size_t bar = name.find('|');
  const std::string not_found = "Command " + name + " not found";
  if (bar == std::string::npos) return once(Error{not_found});
  // For "plugin:dialog|open" the bar is at 13: six characters from 7 give "dialog", and the
  // command starts at 14.
  const std::string facility = name.substr(7, bar - 7);
  Plugin* plugin = app.plugin(facility);
  // An unknown facility and an unknown command get the same answer.
  try {
    if (!plugin ||
        !plugin->invoke(app, caller, std::string_view(name).substr(bar + 1), call->args, once))
      once(Error{not_found});
  } catch (const std::exception& error) {
    once(Error{"Command " + name + " failed: " + error.what()});
  } catch (...) {
    once(Error{"Command " + name + " failed"});
  }
}

}  // namespace orvane::shell
