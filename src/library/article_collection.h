#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// The built-in reading collections of the sidebar; never written to a file.
enum class ArticleCollection { all, unread, read, later, starred };

namespace article_collection {
inline constexpr std::array<ArticleCollection, 5> kAllCases = {
    ArticleCollection::all, ArticleCollection::unread, ArticleCollection::read,
    ArticleCollection::later, ArticleCollection::starred};
std::string_view rawValue(ArticleCollection collection);
std::optional<ArticleCollection> fromRaw(std::string_view raw);  // exact, case-sensitive
// The collection's name wherever a window shows it, in the interface language.
std::string title(ArticleCollection collection);
}  // namespace article_collection

}  // namespace vennic
