#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reader/page_host.h"

namespace vennic::testing {

// A page host that records what the coordinator asks of it as lines of a log ("load <title>",
// "patch <pairs>", "restore <position>", "read", "open <uri>", "eval <script>") and keeps the
// replies of position reads until a test answers them, oldest first.
class FakePageHost final : public PageHost {
 public:
  using Reply = std::function<void(std::optional<PositionValue>)>;

  std::vector<std::string> log;
  bool loading = false;
  std::deque<Reply> reads;

  void loadHtml(const std::string& document) override {
    static const std::string kTitle = "<h1 id=\"original-title\">";
    const std::size_t start = document.find(kTitle) + kTitle.size();
    log.push_back("load " + document.substr(start, document.find("</h1>", start) - start));
    loading = true;
  }
  bool isLoading() const override { return loading; }
  void evaluate(const std::string& script) override {
    static const std::string kRestore = "window.__readerRestore(";
    static const std::string kFill = "for(const [id,text] of ";
    if (script.starts_with(kRestore)) {
      log.push_back("restore " + script.substr(kRestore.size(), script.size() - kRestore.size() - 1));
    } else if (script.starts_with(kFill)) {
      log.push_back("patch " + script.substr(kFill.size(), script.find("){const node") - kFill.size()));
    } else {
      log.push_back("eval " + script);
    }
  }
  void evaluate(const std::string& script, Reply reply) override {
    log.push_back(script == "window.__readerPosition ? window.__readerPosition() : null" ? "read" : "eval " + script);
    reads.push_back(std::move(reply));
  }
  void openLink(const std::string& uri) override { log.push_back("open " + uri); }

  // Answers the oldest outstanding read.
  void answer(std::optional<PositionValue> value) {
    Reply reply = std::move(reads.front());
    reads.pop_front();
    reply(std::move(value));
  }
};

}  // namespace vennic::testing
