#include "feeds/feed_parser.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "feeds/feed_date.h"
#include "feeds/text_trim.h"
#include "library/digest.h"
#include "platform/utf8.h"

#include "library/localization.h"

namespace vennic {
namespace {

// Element names arrive qualified and in any case; rules use the lower-cased last piece after ":".
std::string localName(std::string_view qualified) {
  std::string lower(qualified);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string_view view(lower);
  std::size_t end = view.size();
  while (end > 0 && view[end - 1] == ':') --end;
  if (end == 0) return lower;  // only colons: keep the name as it is
  const std::size_t colon = view.rfind(':', end - 1);
  const std::size_t begin = colon == std::string_view::npos ? 0 : colon + 1;
  return std::string(view.substr(begin, end - begin));
}

void appendEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

// The state of one parse. libxml2 hands every callback its parser context (also the nested
// contexts it makes to expand entities), whose _private points here.
class Reader {
 public:
  explicit Reader(const Feed& feed) : feed_(feed) {
    kItem_ = intern("item");
    kEntry_ = intern("entry");
    kTitle_ = intern("title");
    kLink_ = intern("link");
  }

  void start(xmlParserCtxtPtr context, const xmlChar* qualified, const xmlChar** attributes);
  void characters(std::string_view text, bool escape);
  void end();

  bool rootClosed() const { return rootClosed_; }
  const std::string& rootName() const { return names_[rootName_]; }
  bool hasRoot() const { return hasRoot_; }
  std::vector<Article>& articles() { return articles_; }
  std::string& title() { return title_; }

 private:
  struct Attribute {
    std::string key;
    std::string value;
  };
  // One open element. Its text and markup are not copied up the stack: they are the ranges of
  // the shared buffers written since it opened, so an ended element costs nothing to hand on.
  struct Frame {
    std::uint32_t name;
    std::uint32_t firstAttribute;  // into attributes_, up to the next frame's first
    std::size_t textStart;
    std::size_t innerStart;
    bool captures;     // its text or markup is read when it ends
    bool wantsMarkup;  // an item's child of type "xhtml": its markup is its value
  };

  std::uint32_t intern(std::string_view local) {
    if (auto found = ids_.find(local); found != ids_.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(local);
    ids_.emplace(names_.back(), id);
    return id;
  }
  std::uint32_t internQualified(const char* qualified) {
    // libxml2 hands out names from its dictionary, so the same pointer comes back for every
    // element of a name: compare that first (and the text, in case a pointer was reused).
    if (qualified == lastQualified_ && lastQualifiedText_ == qualified) return lastQualifiedId_;
    const auto id = lookupQualified(qualified);
    lastQualified_ = qualified;
    lastQualifiedText_ = qualified;
    lastQualifiedId_ = id;
    return id;
  }
  std::uint32_t lookupQualified(std::string_view qualified) {
    if (auto found = qualifiedIds_.find(qualified); found != qualifiedIds_.end()) {
      return found->second;
    }
    const auto id = intern(localName(qualified));
    qualifiedIds_.emplace(std::string(qualified), id);
    return id;
  }
  bool isItem(std::uint32_t name) const { return name == kItem_ || name == kEntry_; }
  // The attributes of the innermost element (or of the one being opened) start at `first`.
  const std::string* attribute(std::size_t first, std::string_view key) const {
    for (std::size_t i = first; i < attributes_.size(); ++i) {
      if (attributes_[i].key == key) return &attributes_[i].value;
    }
    return nullptr;
  }
  std::string* field(std::uint32_t name) {
    for (auto& [key, value] : fields_) {
      if (key == name) return &value;
    }
    return nullptr;
  }
  void finishEntry();

  const Feed& feed_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> ids_;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> qualifiedIds_;
  std::uint32_t kItem_, kEntry_, kTitle_, kLink_;
  const char* lastQualified_ = nullptr;
  std::string lastQualifiedText_;
  std::uint32_t lastQualifiedId_ = 0;

  std::vector<Frame> stack_;
  std::vector<Attribute> attributes_;
  // Character data (unescaped) and markup of every element that some open element still needs;
  // emptied whenever no open element needs them, so memory follows the largest value.
  std::string text_;
  std::string inner_;
  std::size_t capturing_ = 0;  // open elements whose text or markup will be read
  std::size_t markingUp_ = 0;  // open elements whose markup will be read

  bool fieldsOpen_ = false;
  std::vector<std::pair<std::uint32_t, std::string>> fields_;
  std::optional<std::string> entryLink_;

  std::vector<Article> articles_;
  std::string title_;
  std::uint32_t rootName_ = 0;
  bool hasRoot_ = false;
  bool rootClosed_ = false;
};

void Reader::start(xmlParserCtxtPtr context, const xmlChar* qualified,
                   const xmlChar** attributes) {
  const std::uint32_t name =
      internQualified(qualified ? reinterpret_cast<const char*>(qualified) : "");
  if (stack_.empty()) {
    if (hasRoot_) rootClosed_ = false;  // a second root: libxml2 reports it, keep state sane
    rootName_ = name;
    hasRoot_ = true;
  }
  if (isItem(name)) {
    // A new item drops the values of one that never ended.
    fieldsOpen_ = true;
    fields_.clear();
    entryLink_.reset();
  }

  const auto firstAttribute = static_cast<std::uint32_t>(attributes_.size());
  if (attributes) {
    for (const xmlChar** a = attributes; a[0]; a += 2) {
      const char* value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
      // Without entity substitution libxml2 leaves "&#38;" for an escaped ampersand and
      // "&name;" for the document's own entities in attribute values; resolve both, as a
      // tree builder would.
      if (std::strchr(value, '&')) {
        if (xmlChar* decoded =
                xmlStringDecodeEntities(context, a[1], XML_SUBSTITUTE_REF, 0, 0, 0)) {
          attributes_.push_back(
              {reinterpret_cast<const char*>(a[0]), reinterpret_cast<const char*>(decoded)});
          xmlFree(decoded);
          continue;
        }
      }
      attributes_.push_back({reinterpret_cast<const char*>(a[0]), value});
    }
  }
  const bool parentIsItem = !stack_.empty() && isItem(stack_.back().name);

  // Only the item's own links give its address: a link inside an Atom entry's "source" (the
  // feed an entry was copied from) or inside its author would otherwise replace the entry's own,
  // and every entry copied from one source would share one address and so one article.
  if (fieldsOpen_ && parentIsItem && name == kLink_) {
    if (const auto* href = attribute(firstAttribute, "href")) {
      const auto* rel = attribute(firstAttribute, "rel");
      if (!rel || *rel == "alternate") entryLink_ = *href;
    }
  }

  // Markup of an element inside one whose markup is read belongs to that one's inner markup.
  if (markingUp_ > 0) {
    inner_ += '<';
    inner_ += names_[name];
    for (std::size_t i = firstAttribute; i < attributes_.size(); ++i) {
      inner_ += ' ';
      inner_ += attributes_[i].key;
      inner_ += "=\"";
      appendEscaped(inner_, attributes_[i].value);
      inner_ += '"';
    }
    inner_ += '>';
  }
  // The values that are ever read: an item's direct children and titles.
  const bool captures = (parentIsItem && fieldsOpen_) || name == kTitle_;
  bool wantsMarkup = false;
  if (captures && parentIsItem) {
    const auto* type = attribute(firstAttribute, "type");
    wantsMarkup = type && *type == "xhtml";
  }
  capturing_ += captures;
  markingUp_ += wantsMarkup;
  stack_.push_back({name, firstAttribute, text_.size(), inner_.size(), captures, wantsMarkup});
}

void Reader::characters(std::string_view text, bool escape) {
  if (stack_.empty() || capturing_ == 0) return;
  text_.append(text);
  if (markingUp_ == 0) return;
  if (escape) {
    appendEscaped(inner_, text);
  } else {
    inner_.append(text);
  }
}

void Reader::end() {
  if (stack_.empty()) return;
  const std::size_t index = stack_.size() - 1;
  const Frame frame = stack_[index];
  const bool hasParent = index > 0;
  const bool parentIsItem = hasParent && isItem(stack_[index - 1].name);

  if (frame.captures) {
    const std::string_view text = std::string_view(text_).substr(frame.textStart);
    const std::string_view inner = std::string_view(inner_).substr(frame.innerStart);
    if (parentIsItem) {
      if (fieldsOpen_) {
        std::string* stored = field(frame.name);
        if (!stored || stored->empty()) {
          std::string value(frame.wantsMarkup ? inner : text);
          if (stored) {
            *stored = std::move(value);
          } else {
            fields_.emplace_back(frame.name, std::move(value));
          }
        }
      }
    } else if (frame.name == kTitle_ && !fieldsOpen_ && title_.empty()) {
      title_ = std::string(trimWhitespaceAndNewlines(text));
    }
  }

  if (isItem(frame.name)) {
    finishEntry();
    fieldsOpen_ = false;
    fields_.clear();
    entryLink_.reset();
  }

  stack_.pop_back();
  attributes_.resize(frame.firstAttribute);
  capturing_ -= frame.captures;
  markingUp_ -= frame.wantsMarkup;
  if (markingUp_ > 0) {
    inner_ += "</";
    inner_ += names_[frame.name];
    inner_ += '>';
  } else {
    inner_.clear();
  }
  if (capturing_ == 0) text_.clear();
  if (stack_.empty()) rootClosed_ = true;
}

void Reader::finishEntry() {
  if (!fieldsOpen_) return;
  auto value = [&](std::string_view key) -> const std::string* {
    const auto found = ids_.find(key);
    if (found == ids_.end()) return nullptr;
    return field(found->second);
  };

  std::optional<Url> url;
  const std::string* linkText = entryLink_ ? &*entryLink_ : value("link");
  if (linkText) {
    const std::string trimmed = Utf8::makeValid(trimWhitespaceAndNewlines(*linkText));
    if (!trimmed.empty()) url = feed_.url.resolve(trimmed);
  }

  const std::string* titleField = value("title");
  std::string title = titleField ? Utf8::makeValid(trimWhitespaceAndNewlines(*titleField))
                                 : L(FeedParser::kUntitledKey);

  SharedText html;
  for (const char* key : {"encoded", "content", "description", "summary"}) {
    const std::string* body = value(key);
    if (body && !isBlank(*body)) {
      std::string text = *body;
      Utf8::makeValidInPlace(text);
      html = SharedText(std::move(text));
      break;
    }
  }

  // The identity text. An empty or blank guid or id says nothing about the item: taken as it
  // stands it would give every such item of the document one id, and the merge would fold them
  // into one article, so the next identity source is used instead. A non-blank one is used
  // untrimmed, as ids were always made.
  std::string identity;
  const std::string* guid = value("guid");
  const std::string* atomID = value("id");
  if (guid && !isBlank(*guid)) {
    identity = *guid;
  } else if (atomID && !isBlank(*atomID)) {
    identity = *atomID;
  } else if (url) {
    identity = url->text();
  } else {
    // The missing title stands as the untranslated key, so that the id does not change with
    // the interface language (and ids made under the Chinese interface stay as they were).
    identity = titleField ? title : std::string(FeedParser::kUntitledKey);
    if (const auto* pubDate = value("pubdate")) {
      identity += *pubDate;
    } else if (const auto* updated = value("updated")) {
      identity += *updated;
    }
  }
  std::string id = digest(feed_.id.text() + "|" + Utf8::makeValid(identity));

  std::optional<Date> date;
  for (const char* key : {"published", "pubdate", "updated"}) {
    if (const auto* text = value(key)) {
      // Pretty-printed feeds put line breaks around the date; they are not part of it.
      date = FeedDate::parse(trimWhitespaceAndNewlines(*text));
      break;
    }
  }
  articles_.push_back(Article{std::move(id), feed_.id, std::move(title), std::move(url), date,
                              std::move(html)});
}

Reader& readerOf(void* context) {
  return *static_cast<Reader*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  readerOf(context).start(static_cast<xmlParserCtxtPtr>(context), name, attributes);
}
void onEndElement(void* context, const xmlChar*) { readerOf(context).end(); }
void onCharacters(void* context, const xmlChar* text, int length) {
  if (length <= 0) return;
  readerOf(context).characters(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)), true);
}
void onCData(void* context, const xmlChar* text, int length) {
  if (length <= 0) return;
  readerOf(context).characters(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)), false);
}
void ignoreMessage(void*, const char*, ...) {}
// Nothing outside the document is ever read: no external entity, no external subset.
xmlParserInputPtr refuseExternal(void*, const xmlChar*, const xmlChar*) { return nullptr; }

xmlSAXHandler makeHandler() {
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  // The SAX1 defaults keep the internal subset, so entities the document declares itself expand;
  // their element callbacks deliver qualified names and xmlns declarations as attributes.
  xmlSAXVersion(&handler, 1);
  handler.startElement = onStartElement;
  handler.endElement = onEndElement;
  handler.characters = onCharacters;
  handler.ignorableWhitespace = onCharacters;
  handler.cdataBlock = onCData;
  handler.comment = nullptr;
  handler.processingInstruction = nullptr;
  handler.reference = nullptr;
  handler.resolveEntity = refuseExternal;
  handler.externalSubset = nullptr;
  handler.warning = ignoreMessage;
  handler.error = ignoreMessage;
  handler.fatalError = ignoreMessage;
  return handler;
}

// Some servers send a line break or spaces before the XML declaration. Strictly that is not
// well-formed, yet every other reader shows such feeds, so the white space is skipped.
std::string_view skipSpaceBeforeDeclaration(std::string_view data) {
  std::size_t at = 0;
  while (at < data.size() &&
         (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) {
    ++at;
  }
  if (at > 0 && data.substr(at).starts_with("<?xml")) return data.substr(at);
  return data;
}

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr context) const {
    if (context->myDoc) xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
  }
};

// Feeds the bytes to libxml2's push parser. False when libxml2 rejected the document in any way:
// a chunk's error, a parser that halted early (a failed encoding conversion halts it and leaves
// wellFormed at 1), a document that was not well-formed, or one whose root never closed.
bool runParser(std::string_view data, Reader& reader) {
  // Encoding failures are reported through libxml2's per-thread generic handler, which prints
  // to stderr: a hostile feed must not fill the user's logs. Restored afterwards.
  struct QuietErrors {
    xmlGenericErrorFunc savedFunc = xmlGenericError;
    void* savedContext = xmlGenericErrorContext;
    QuietErrors() { xmlSetGenericErrorFunc(nullptr, ignoreMessage); }
    ~QuietErrors() { xmlSetGenericErrorFunc(savedContext, savedFunc); }
  } quiet;
  static const xmlSAXHandler kHandler = makeHandler();
  xmlSAXHandler handler = kHandler;
  // The first bytes let libxml2 detect the encoding before it reads the declaration.
  constexpr std::size_t kHead = 4;
  const std::size_t head = std::min(data.size(), kHead);
  std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlCreatePushParserCtxt(
      &handler, nullptr, data.data(), static_cast<int>(head), nullptr));
  if (!context) return false;
  context->_private = &reader;
  // No network and nothing else: never entity substitution, DTD loading or the huge-input mode.
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET);

  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = head; at < data.size(); at += kChunk) {
    const std::size_t size = std::min(kChunk, data.size() - at);
    if (xmlParseChunk(context.get(), data.data() + at, static_cast<int>(size), 0) != 0) {
      return false;
    }
    if (context->instate == XML_PARSER_EOF) return false;
  }
  if (xmlParseChunk(context.get(), nullptr, 0, 1) != 0) return false;
  return context->wellFormed && reader.rootClosed();
}

}  // namespace

FeedParser::FeedParser(Feed feed) : feed_(std::move(feed)) {}

Result<ParsedFeed, ReaderError> FeedParser::parse(std::string_view data) {
  // libxml2 sets up its shared tables once, before any thread parses.
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });
  if (used_) return ReaderError::invalidFeed();
  used_ = true;
  Reader reader(feed_);
  if (!runParser(skipSpaceBeforeDeclaration(data), reader)) return ReaderError::invalidFeed();
  const std::string& root = reader.rootName();
  if (!reader.hasRoot() || (root != "rss" && root != "feed" && root != "rdf")) {
    return ReaderError::invalidFeed();
  }
  if (reader.articles().empty()) return ReaderError::emptyFeed();
  ParsedFeed parsed;
  parsed.title = reader.title().empty() ? feed_.title : Utf8::makeValid(reader.title());
  parsed.articles = std::move(reader.articles());
  return parsed;
}

}  // namespace vennic
