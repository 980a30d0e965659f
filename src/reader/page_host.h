#pragma once

#include <functional>
#include <optional>
#include <string>

#include "reader/position_value.h"

namespace vennic {

// What the reader page's coordinator needs of the web view that shows the page. The real one is
// ReaderWebView; tests hand the coordinator a fake.
class PageHost {
 public:
  virtual ~PageHost() = default;

  // Loads a generated page without a base address (it becomes about:blank).
  virtual void loadHtml(const std::string& document) = 0;
  // Whether the view is between the start of a load and its end.
  virtual bool isLoading() const = 0;
  // Runs a script in the page as it is now, ignoring its result and errors.
  virtual void evaluate(const std::string& script) = 0;
  // Runs a script and hands its result to `reply`: the members of an object (not an array), or
  // none for anything else and for a script that failed. The reply may come after the host and
  // the coordinator are gone.
  virtual void evaluate(const std::string& script, std::function<void(std::optional<PositionValue>)> reply) = 0;
  // Opens an address in the user's default browser.
  virtual void openLink(const std::string& uri) = 0;
};

}  // namespace vennic
