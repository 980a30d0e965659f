#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.h"

namespace vennic {

// The scan of a web page for its feed links, in time linear in the page: a page is outside
// input of up to 8 MB, and a scan that backtracks (as regular expressions over such tags do)
// can be made to run for days by a few kilobytes of "<link " or "<!-- ".
//
// It reads the page as the usual expressions for this job do (case-insensitive names, "." that
// stops at a line break), step for step:
//   comments and scripts: <!--.*?-->|<script\b[^>]*>.*?</script\s*>
//   link and base tags:   <(?:link|base)\b(?:[^>"']|"[^"]*"|'[^']*')*>   ("." matches all)
//   attributes:           ([\w:-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))
// so only comments and scripts that lie on one line are removed. Letters match in ASCII case.
//
// A `cancel` token, when given, is checked as the scan goes: a cancelled scan stops early and
// its result is to be dropped.
class PageScan {
 public:
  PageScan() = delete;

  // The page without its one-line comments and scripts (the text around them joined).
  static std::string withoutCommentsAndScripts(std::string_view page,
                                               const CancellationToken* cancel = nullptr);
  // The link and base tags of the text, in page order, each from "<" to its ">".
  static std::vector<std::string_view> linkAndBaseTags(std::string_view text,
                                                       const CancellationToken* cancel = nullptr);
  // The attributes of one tag, names lower-cased, values as written; a later one of a name
  // replaces an earlier one.
  static std::map<std::string, std::string> attributes(std::string_view tag);
};

}  // namespace vennic
