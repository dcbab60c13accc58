#include "shell/engine_failure.h"

namespace orvane::shell {

std::string engine_failure_message(std::string_view product, EngineTrouble trouble,
                                   std::string_view code) {
  const std::string name(product);
  const std::string cannot = name + " cannot start its web view: ";
  switch (trouble) {
    case EngineTrouble::runtime_missing:
      return name +
             " needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
             "computer.\n\nMicrosoft offers it for download at " +
             std::string(RUNTIME_DOWNLOAD) + "\n\nInstall it, then start " + name + " again.";
    case EngineTrouble::loader_damaged:
      return cannot + "a file of its own is missing or damaged (" + std::string(code) +
             ").\n\nInstall " + name + " again.";
    case EngineTrouble::profile_denied:
      return cannot + "access to the folder of its browsing profile was denied (" +
             std::string(code) + ").\n\nAsk whoever manages this computer to let you write to " +
             "your own application data folder, then start " + name + " again.";
    case EngineTrouble::profile_in_use:
      return cannot + "its browsing profile is in use by another session of " + name + " (" +
             std::string(code) + ").\n\nClose " + name + " in the other session, then start it " +
             "again.";
    case EngineTrouble::failed:
      break;
  }
  return name + " cannot start its web view (" + std::string(code) + ").\n\nStart " + name +
         " again; if this happens again, repair or reinstall the Microsoft Edge WebView2 Runtime.";
}

}  // namespace orvane::shell
