/*
 * Maps three enums to their raw texts and back, and two of them to titles for display. Raw texts
 * are fixed identifiers, while titles pass through L() and change with the interface language.
 * Each fromRaw searches with the matching rawValue, so the texts are written down only once and
 * both directions agree.
 */
#include "library/article_collection.h"
#include "library/reading_mode.h"
#include "library/translation_policy.h"
#include "library/localization.h"
#include "library/raw_value.h"

namespace vennic {

std::string_view translation_policy::rawValue(TranslationPolicy policy) {
  switch (policy) {
    case TranslationPolicy::automatic: return "automatic";
    case TranslationPolicy::always: return "always";
    case TranslationPolicy::disabled: return "disabled";
  }
  // Reached only by a value outside the declared cases, for instance from a cast. With no default
  // label in the switch, compilers can warn when a new case is not handled.
  return "automatic";
}

std::optional<TranslationPolicy> translation_policy::fromRaw(std::string_view raw) {
  // Looks only through kAllCases, so a new case must be added to that array too, or its raw text
  // is not recognised.
  return caseForRawValue(kAllCases, raw, &rawValue);
}

std::string translation_policy::title(TranslationPolicy policy) {
  switch (policy) {
    case TranslationPolicy::automatic: return L("自动：英文译为中文");
    case TranslationPolicy::always: return L("翻译非中文内容");
    case TranslationPolicy::disabled: return L("不自动翻译");
  }
  // Falls back to the same case as rawValue does, so the title and the raw text stay consistent.
  return L("自动：英文译为中文");
}

std::string_view article_collection::rawValue(ArticleCollection collection) {
  switch (collection) {
    case ArticleCollection::all: return "all";
    case ArticleCollection::unread: return "unread";
    case ArticleCollection::read: return "read";
    case ArticleCollection::later: return "later";
    case ArticleCollection::starred: return "starred";
  }
  return "all";
}

std::optional<ArticleCollection> article_collection::fromRaw(std::string_view raw) {
  return caseForRawValue(kAllCases, raw, &rawValue);
}

std::string article_collection::title(ArticleCollection collection) {
  switch (collection) {
    case ArticleCollection::all: return L("全部文章");
    case ArticleCollection::unread: return L("未读");
    case ArticleCollection::read: return L("已读");
    case ArticleCollection::later: return L("稍后读");
    case ArticleCollection::starred: return L("收藏");
  }
  return L("全部文章");
}

// Here the raw values are themselves Chinese phrases. They do not go through L(), so they stay the
// same in every interface language; rewording one changes what fromRaw accepts.
std::string_view reading_mode::rawValue(ReadingMode mode) {
  switch (mode) {
    case ReadingMode::bilingual: return "中英对照";
    case ReadingMode::original: return "仅原文";
    case ReadingMode::chinese: return "仅中文";
  }
  return "中英对照";
}

std::optional<ReadingMode> reading_mode::fromRaw(std::string_view raw) {
  return caseForRawValue(kAllCases, raw, &rawValue);
}

}  // namespace vennic
