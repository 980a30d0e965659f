/*
 * Prepares the pruning of translations on a worker thread that the constructor starts. run()
 * builds the sources, keys the titles, counts the contents and then tests the cached translations
 * against both; the order matters, since a key can be called unused only when all titles and
 * bodies are known. The owner reads the results after wait(), which joins the thread. The
 * destructor raises `stop_` first, so that the join is short.
 */
#include "library/sources_preparation.h"

namespace vennic {

namespace {

std::vector<std::shared_ptr<const CachedContent>> holdsOf(const TranslationSources::Contents& contents) {
  std::vector<std::shared_ptr<const CachedContent>> out;
  out.reserve(contents.size());
  for (const auto& [id, content] : contents) out.push_back(content);
  return out;
}

}  // namespace

// `held_` copies the holds before the thread starts, because run() moves them out of `contents_`;
// takeBodyKeys() hands out these copies.
SourcesPreparation::SourcesPreparation(std::vector<TranslationSources::Listed> articles, std::uint64_t version,
                                       TranslationSources::Contents contents, std::vector<std::string> translations,
                                       TranslationSources::TitleKeys titleKeys, BodyKeys bodyKeys)
    : articles_(std::move(articles)),
      version_(version),
      contents_(std::move(contents)),
      held_(holdsOf(contents_)),
      translations_(std::move(translations)),
      titleKeys_(std::move(titleKeys)),
      bodyKeys_(std::move(bodyKeys)),
      thread_([this] { run(); }) {}

SourcesPreparation::~SourcesPreparation() {
  // Relaxed is enough: the flag only cuts work short, and the join orders everything else.
  stop_.store(true, std::memory_order_relaxed);
  wait();
}

void SourcesPreparation::wait() {
  // The test lets wait() be called more than once, and the destructor after it; joining a thread
  // twice would throw.
  if (thread_.joinable()) thread_.join();
}

std::vector<std::pair<std::shared_ptr<const CachedContent>, std::vector<std::string>>>
SourcesPreparation::takeBodyKeys() {
  std::vector<std::pair<std::shared_ptr<const CachedContent>, std::vector<std::string>>> out;
  out.reserve(bodies_.size());
  for (std::shared_ptr<const CachedContent>& content : held_) {
    auto keys = bodies_.find(content.get());
    // There are no keys for a content whose id was not in the article list, nor for the second
    // hold of a content stored under two ids, as the first took them.
    if (keys == bodies_.end()) continue;
    out.emplace_back(std::move(content), std::move(keys->second));
    bodies_.erase(keys);
  }
  return out;
}

void SourcesPreparation::run() {
  // What a stopped run gives is never taken: it only has to end soon.
  auto stopped = [this] { return stop_.load(std::memory_order_relaxed); };
  sources_.rebuild(articles_, version_);
  articles_ = {};
  sources_.knowAllKeys([&](const std::string& title) {
    return stopped() ? std::vector<std::string>() : titleKeys_(title);
  });
  static const std::vector<std::string> kNone;
  sources_.updateBodies(std::move(contents_),
                        [&](const std::shared_ptr<const CachedContent>& content) -> const std::vector<std::string>& {
                          if (stopped()) return kNone;
                          // Keys are kept by address for takeBodyKeys(); an address stays unique
                          // because `held_` keeps the content alive.
                          auto it = bodies_.find(content.get());
                          if (it == bodies_.end()) it = bodies_.emplace(content.get(), bodyKeys_(*content)).first;
                          return it->second;
                        });
  for (std::string& key : translations_) {
    if (stopped()) break;
    // An unknown answer counts as in use, so a translation is listed only when no title is known
    // or suspected to give it.
    if (!sources_.bodyUses(key) && !sources_.titleUses(key).value_or(true)) unused_.push_back(std::move(key));
  }
  translations_ = {};
  // Pairs with the acquire in ready(): a caller that sees true also sees the results written
  // before it. A stopped run sets it too.
  done_.store(true, std::memory_order_release);
}

}  // namespace vennic
