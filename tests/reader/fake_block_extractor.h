#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cancellation_error.h"
#include "reader/block_extractor.h"

namespace vennic::testing {

// What a fake extraction gives back, and what it was asked. `during` runs while the extraction
// is under way (one turn of the main loop in), to close the screen or delete the article then.
struct FakeExtraction {
  int calls = 0;
  std::string html;
  std::optional<Url> baseURL;
  Result<std::vector<ContentBlock>, Error> answer = std::vector<ContentBlock>{};
  std::function<void()> during;
  bool honoursCancellation = true;  // a real extraction ends with the cancellation error

  std::function<std::unique_ptr<BlockExtractor>()> factory();
};

class FakeBlockExtractor final : public BlockExtractor {
 public:
  explicit FakeBlockExtractor(FakeExtraction& state) : state_(state) {}
  Task<Result<std::vector<ContentBlock>, Error>> extract(std::string html, Url baseURL,
                                                         CancellationToken cancel) override {
    ++state_.calls;
    state_.html = std::move(html);
    state_.baseURL = baseURL;
    co_await sleepFor(std::chrono::milliseconds(0));
    if (state_.during) state_.during();
    if (state_.honoursCancellation && cancel.isCancelled()) co_return cancellationError();
    co_return state_.answer;
  }

 private:
  FakeExtraction& state_;
};

inline std::function<std::unique_ptr<BlockExtractor>()> FakeExtraction::factory() {
  return [this] { return std::make_unique<FakeBlockExtractor>(*this); };
}

}  // namespace vennic::testing
