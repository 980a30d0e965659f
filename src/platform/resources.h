#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vennic {

// Files compiled into the program (resources/vennic.gresource.xml), addressed by their path below
// the bundle's prefix, e.g. "en.lproj/library.strings". Safe from any thread.
class Resources {
 public:
  Resources() = delete;

  static constexpr std::string_view kPrefix = "/app/vennic/Vennic";

  // Registers the bundle with GIO, once per process, so that resource:// paths (GTK builder
  // files, CSS, icons) resolve too. load() and children() call it themselves. Never register the
  // bundle any other way: a second registration corrupts GIO's list of bundles.
  static void registerBundle();

  // The file's bytes, or none when the bundle holds no such file.
  static std::optional<std::string> load(std::string_view path);
  // The names of the entries of a folder ("en.lproj"), empty when there is no such folder.
  static std::vector<std::string> children(std::string_view folder);
};

}  // namespace vennic
