#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace orvane::shell::gtk {

class GtkShellApp;

// The page bridge (gtk_bridge.cpp): the scripts that give the program's own pages their channel
// to the facilities, and the calls that come by it. The key and the channel are this run's own.
class PageBridge {
 public:
  explicit PageBridge(GtkShellApp& app);

  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // The user content of a new web view: the bridge and the facilities' page scripts.
  WebKitUserContentManager* make_user_content(const std::vector<std::unique_ptr<Plugin>>& plugins);

 private:
  static gboolean on_script_message_with_reply_received(WebKitUserContentManager* content,
                                                        JSCValue* message,
                                                        WebKitScriptMessageReply* reply,
                                                        gpointer self);
  void page_message(WebKitUserContentManager* content, JSCValue* message,
                    WebKitScriptMessageReply* reply);

  GtkShellApp& app_;
  const std::string key_;
  const std::string channel_;
};

}  // namespace orvane::shell::gtk
