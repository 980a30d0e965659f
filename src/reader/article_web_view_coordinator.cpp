#include "reader/article_web_view_coordinator.h"

#include <glib.h>

#include <cmath>
#include <utility>

#include "library/library_json.h"
#include "platform/json_writer.h"

namespace vennic {
namespace {

// The scheme exactly as the address writes it ("HTTP" stays "HTTP"), or empty when the text
// does not start with one.
std::string_view schemeOf(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = uri.substr(0, colon);
  if (!g_ascii_isalpha(scheme[0])) return {};
  for (char c : scheme) {
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return scheme;
}

bool isWebScheme(std::string_view scheme) {
  std::string lower(scheme);
  for (char& c : lower) c = g_ascii_tolower(c);
  return lower == "http" || lower == "https";
}

}  // namespace

// The page's only code. Document methods are taken from the prototype, so that elements named
// after them (named elements shadow a document's own members) cannot break the script. Restore
// attempts keep `__readerRestoring` set, so their own scrolling is never reported as reading.
const std::string_view ArticleWebViewCoordinator::kPositionScript = R"js((function () {
  const query = Document.prototype.querySelectorAll;
  const root = Object.getOwnPropertyDescriptor(Document.prototype, "documentElement").get;
  const blocks = function () { return query.call(document, "[data-reader-id]"); };
  window.__readerRestoring = true;
  window.__readerUserInteracted = false;
  const interacted = function () {
    window.__readerUserInteracted = true;
    window.__readerRestoring = false;
  };
  for (const name of ["touchstart", "pointerdown", "wheel"]) {
    window.addEventListener(name, interacted, {passive: true});
  }
  window.__readerPosition = function () {
    const y = window.scrollY;
    const max = Math.max(1, root.call(document).scrollHeight - window.innerHeight);
    let node = null;
    if (y > 2) {
      for (const block of blocks()) {
        if (block.getBoundingClientRect().bottom > 0) { node = block; break; }
      }
    }
    if (node === null) return {anchor: null, offset: 0, fraction: y / max};
    const rect = node.getBoundingClientRect();
    return {anchor: node.getAttribute("data-reader-id"), offset: -rect.top / Math.max(1, rect.height), fraction: y / max};
  };
  let timer = null;
  window.addEventListener("scroll", function () {
    if (window.__readerRestoring) return;
    clearTimeout(timer);
    timer = setTimeout(function () {
      window.webkit.messageHandlers.readerPosition.postMessage(window.__readerPosition());
    }, 120);
  }, {passive: true});
  window.__readerRestore = function (p) {
    // A frame can come later than the last timer on a busy machine: once the restore is over, a
    // late attempt would take the reader back from where they have gone since.
    let over = false;
    const attempt = function () {
      if (over || window.__readerUserInteracted) return;
      let node = null;
      for (const block of blocks()) {
        if (block.getAttribute("data-reader-id") === p.anchor) { node = block; break; }
      }
      let target;
      if (node !== null) {
        const rect = node.getBoundingClientRect();
        target = window.scrollY + rect.top + p.offset * rect.height;
      } else {
        target = p.fraction * Math.max(0, root.call(document).scrollHeight - window.innerHeight);
      }
      window.scrollTo(0, Math.max(0, target));
    };
    attempt();
    requestAnimationFrame(attempt);
    setTimeout(attempt, 100);
    setTimeout(attempt, 350);
    setTimeout(function () { attempt(); over = true; window.__readerRestoring = false; }, 700);
  };
})();
)js";

void ArticleWebViewCoordinator::update(ArticleWebView value) {
  std::string newKey = value.pageKey();
  pending_ = std::move(value);
  if (newKey == key_) {
    // The load under way shows the newest value when it finishes.
    if (loaded_) patch(*pending_);
    return;
  }
  const bool wasLoaded = loaded_;
  key_ = std::move(newKey);
  loaded_ = false;
  if (!wasLoaded) {
    restoring_ = pending_->progress;
    load(*pending_);
    return;
  }
  // Read where the old page stands, so that the new one opens at the same place. The old page
  // answers: an evaluation issued before the new load starts runs in it.
  host_.evaluate(std::string(kReadPosition),
                 [this, guard = lifetime_.guard(), started = key_, epoch = epoch_](std::optional<PositionValue> result) {
                   const auto current = [&] { return guard.alive() && epoch == epoch_ && key_ == started && pending_; };
                   // A newer page was asked for meanwhile: it has already started loading.
                   if (!current()) return;
                   std::optional<ReadingProgress> position = location(result);
                   if (!position) position = pending_->progress;
                   restoring_ = position;
                   auto onProgress = pending_->onProgress;
                   if (onProgress) onProgress(*position);
                   if (!current()) return;
                   load(*pending_);
                 });
}

void ArticleWebViewCoordinator::load(const ArticleWebView& value) {
  awaitingFinish_ = true;
  failed_ = false;
  host_.loadHtml(value.document());
}

void ArticleWebViewCoordinator::loadFinished() {
  if (!awaitingFinish_) return;
  // WebKit ends parsing an older page before it starts a newer load_html and reports the older
  // page finished while the newer load is still under way: only the last load's end counts.
  if (host_.isLoading()) return;
  awaitingFinish_ = false;
  if (std::exchange(failed_, false)) return;
  loaded_ = true;
  shownOurs_ = true;
  if (pending_) patch(*pending_);
  restore();
}

void ArticleWebViewCoordinator::loadFailed() {
  if (awaitingFinish_) failed_ = true;
}

void ArticleWebViewCoordinator::restore() {
  const std::string json = LibraryJson::encode(restoring_.value_or(ReadingProgress{}));
  host_.evaluate("window.__readerRestore(" + json + ")");
}

void ArticleWebViewCoordinator::patch(const ArticleWebView& value) {
  JsonWriter pairs;
  pairs.beginArray();
  const auto pair = [&](std::string_view id, std::string_view text) {
    pairs.beginArray();
    pairs.string(id);
    pairs.string(text);
    pairs.endArray();
  };
  std::string id;
  for (const ContentBlock& block : value.blocks) {
    if (const std::string* text = value.translation(block)) {
      id.assign("t-").append(block.id);
      pair(id, *text);
    }
  }
  if (value.mode != ReadingMode::original && value.translatedTitle) pair("translated-title", *value.translatedTitle);
  pairs.endArray();
  host_.evaluate("for(const [id,text] of " + pairs.take() +
                 "){const node=document.getElementById(id);if(node && node.textContent!==text)node.textContent=text;}");
}

void ArticleWebViewCoordinator::positionMessage(const std::optional<PositionValue>& body) {
  if (!loaded_ || !pending_) return;
  std::optional<ReadingProgress> position = location(body);
  if (!position) return;
  auto onProgress = pending_->onProgress;
  if (onProgress) onProgress(*position);
}

void ArticleWebViewCoordinator::flush() {
  // The page on screen may still be another article's (this one's has not finished loading
  // since the view moved on): its position is nobody's here.
  if (!pending_ || !shownOurs_) return;
  host_.evaluate(std::string(kReadPosition), [onProgress = pending_->onProgress](std::optional<PositionValue> result) {
    std::optional<ReadingProgress> position = location(result);
    if (position && onProgress) onProgress(*position);
  });
}

void ArticleWebViewCoordinator::startAfresh() {
  flush();
  key_.clear();
  loaded_ = false;
  pending_.reset();
  restoring_.reset();
  awaitingFinish_ = false;
  failed_ = false;
  shownOurs_ = false;
  ++epoch_;
}

std::optional<ReadingProgress> ArticleWebViewCoordinator::location(const std::optional<PositionValue>& value) {
  if (!value || !value->fraction) return std::nullopt;
  double fraction = *value->fraction;
  if (std::isnan(fraction) || fraction < 0) {
    fraction = 0;
  } else if (fraction > 1) {
    fraction = 1;
  }
  const double offset = value->offset.value_or(0);
  if (!std::isfinite(offset)) return std::nullopt;
  return ReadingProgress{value->anchor, offset, fraction, std::nullopt};
}

ArticleWebViewCoordinator::Decision ArticleWebViewCoordinator::decide(Navigation navigation, std::string_view uri) {
  const std::string_view scheme = schemeOf(uri);
  if (navigation == Navigation::other) return {scheme == "about", std::nullopt};
  Decision decision;
  if (isWebScheme(scheme)) decision.openInBrowser = std::string(uri);
  return decision;
}

bool ArticleWebViewCoordinator::decidePolicy(Navigation navigation, std::string_view uri) {
  Decision decision = decide(navigation, uri);
  if (decision.openInBrowser) host_.openLink(*decision.openInBrowser);
  return decision.allow;
}

}  // namespace vennic
