#include "feeds/feed_parser.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "feeds/feed_client.h"
#include "feeds/feed_date.h"
#include "feeds/feed_encoding.h"
#include "feeds/html_text.h"
#include "feeds/markup_scan.h"
#include "library/digest.h"
#include "library/library_sync_state.h"
#include "platform/ascii.h"
#include "platform/text_hash.h"
#include "platform/utf8.h"

#include "library/localization.h"

namespace vennic {
namespace {

// Element names arrive qualified and in any case; rules use the lower-cased last piece after ":".
std::string localName(std::string_view qualified) {
  std::string lower = asciiLowercased(qualified);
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

// What one document may deliver after its entities are expanded: no more text and markup than
// the download cap lets through. A document can declare an entity and use it thousands of times,
// and libxml2 re-parses such an entity at every use without counting it: without this bound a
// 100 KB feed yields an article of a gigabyte.
constexpr std::size_t kMaxDeliveredBytes = FeedClient::kMaxBodyBytes;
// libxml2 flags an entity that nests deeper than this as a loop; ours resolve to the same depth.
constexpr int kMaxEntityDepth = 40;

// How a parse ended when the reader stopped it.
enum class Stop { none, tooLarge, invalid };

// The state of one parse. libxml2 hands every callback its parser context (also the nested
// contexts it makes to expand entities), whose _private points here.
class Reader {
 public:
  explicit Reader(const Feed& feed) : feed_(feed) {
    kItem_ = intern("item");
    kEntry_ = intern("entry");
    kTitle_ = intern("title");
    kLink_ = intern("link");
    kEnclosure_ = intern("enclosure");
  }

  // The context of the document itself, which a stop must halt whichever context is at work.
  void setDocument(xmlParserCtxtPtr context) { document_ = context; }

  void start(xmlParserCtxtPtr context, const xmlChar* qualified, const xmlChar** attributes);
  void characters(xmlParserCtxtPtr context, std::string_view text, bool escape);
  void end(xmlParserCtxtPtr context);
  // Ends the parse at once: every context halts and later callbacks do nothing.
  void stop(xmlParserCtxtPtr context, Stop why);
  // The pass ahead of libxml2 over the document, then over each entity it declares before the
  // entity can be used. False (and for an entity the parse stopped) when the markup is refused.
  bool scanDocument(std::string_view text) { return scan_.scan(text); }
  bool acceptEntity(xmlParserCtxtPtr context, std::string_view replacement) {
    if (stopped_ == Stop::none && scan_.scan(replacement)) return true;
    stop(context, Stop::invalid);
    return false;
  }

  Stop stopped() const { return stopped_; }
  bool rootClosed() const { return rootClosed_; }
  const std::string& rootName() const { return names_[rootName_]; }
  bool hasRoot() const { return hasRoot_; }
  // Gives the items of this document that would share an article key (or, without guid, an id)
  // identities of their own; called once the document has ended.
  void tellRepeatsApart();
  std::vector<Article>& articles() { return articles_; }
  std::string& title() { return title_; }

 private:
  struct Attribute {
    std::string key;
    std::string value;
  };
  // Every open element is its name on the stack, with a mark when it captures: a document may
  // nest a million elements, so that is all an ordinary one costs.
  static constexpr std::uint32_t kCaptures = 1u << 31;  // names never pass 2^31: each costs bytes
  // An open element whose text or markup is read when it ends. Its text and markup are not copied
  // up the stack: they are the ranges of the shared buffers written since it opened, so an ended
  // element costs nothing to hand on. The buffers never pass 4 GB: the delivered bytes are bounded.
  struct Capture {
    std::uint32_t textStart;
    std::uint32_t innerStart;
    bool wantsMarkup;  // an item's child of type "xhtml": its markup is its value
    bool isHtml;       // of type "html": a title made of it is the text of that HTML
    bool outerTitle;   // a title opened outside any item: it may be the channel's
  };
  // One value of the open item, under its element's name.
  struct Field {
    std::uint32_t name;
    bool isHtml;
    std::string value;
  };
  // Where the open item's value of a name is: valid while `generation` is the item's.
  struct FieldSlot {
    std::uint32_t generation = 0;
    std::uint32_t index = 0;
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
  // True when the element about to open, or the innermost one, is a direct child of the open item.
  bool inOpenItem(std::size_t parentIndex) const {
    return fieldsOpen_ && parentIndex == itemIndex_;
  }
  const std::string* attribute(std::string_view key) const {
    for (const auto& a : attributes_) {
      if (a.key == key) return &a.value;
    }
    return nullptr;
  }
  Field* field(std::uint32_t name) {
    if (name >= slots_.size() || slots_[name].generation != generation_) return nullptr;
    return &fields_[slots_[name].index];
  }
  void addField(std::uint32_t name, bool isHtml, std::string value) {
    if (name >= slots_.size()) slots_.resize(names_.size());
    slots_[name] = {generation_, static_cast<std::uint32_t>(fields_.size())};
    fields_.push_back({name, isHtml, std::move(value)});
  }
  // Counts what the document delivers; false (and the parse stopped) once it passes the bound.
  bool deliver(xmlParserCtxtPtr context, std::size_t bytes) {
    delivered_ += bytes;
    if (delivered_ <= kMaxDeliveredBytes) return true;
    stop(context, Stop::tooLarge);
    return false;
  }
  bool resolveReferences(std::string& out, std::string_view value, int depth);
  void finishEntry();

  const Feed& feed_;
  MarkupScan scan_;
  xmlParserCtxtPtr document_ = nullptr;
  Stop stopped_ = Stop::none;
  std::size_t delivered_ = 0;

  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> ids_;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> qualifiedIds_;
  std::uint32_t kItem_, kEntry_, kTitle_, kLink_, kEnclosure_;
  const char* lastQualified_ = nullptr;
  std::string lastQualifiedText_;
  std::uint32_t lastQualifiedId_ = 0;

  // A deque: its blocks never move, so a deep document never holds two copies of the stack.
  std::deque<std::uint32_t> stack_;  // name ids, kCaptures for those with a Capture
  std::vector<Capture> captures_;
  std::vector<Attribute> attributes_;  // of the element being opened
  // Character data (unescaped) and markup of every element that some open element still needs;
  // emptied whenever no open element needs them, so memory follows the largest value.
  std::string text_;
  std::string inner_;
  // Just past the last character of text_ that is not white space: whether an element's text is
  // blank is known without reading it again.
  std::size_t textInkEnd_ = 0;
  std::size_t capturing_ = 0;  // open elements whose text or markup will be read
  std::size_t outerTitles_ = 0;  // open titles that may be the channel's
  std::size_t markingUp_ = 0;  // open elements whose markup will be read

  // The open item: only the element that opened it ends it.
  bool fieldsOpen_ = false;
  std::size_t itemIndex_ = 0;
  std::vector<Field> fields_;
  std::vector<FieldSlot> slots_;  // by name id
  std::uint32_t generation_ = 0;
  std::optional<std::string> entryLink_;
  std::optional<std::string> enclosure_;  // the open item's first enclosure address

  // What tells an item from the others of its feed, beside each article.
  struct Identity {
    std::optional<std::string> own;  // its guid or Atom id
    std::string text;                // what its id was made of
    std::optional<std::string> enclosure;
    std::string titleAndDate;        // its title as written (the key text when it has none), "|", its date text
  };
  std::vector<Identity> identities_;
  std::vector<Article> articles_;
  std::string title_;
  bool titleTaken_ = false;
  std::uint32_t rootName_ = 0;
  bool hasRoot_ = false;
  bool rootClosed_ = false;
};

void Reader::stop(xmlParserCtxtPtr context, Stop why) {
  if (stopped_ == Stop::none) stopped_ = why;
  if (context) xmlStopParser(context);
  if (document_ && document_ != context) xmlStopParser(document_);
}

// Without entity substitution libxml2 leaves "&#38;" for an escaped ampersand and "&name;" for
// the document's own entities in attribute values; resolve both, as a tree builder would, within
// the bound on what the document may deliver (libxml2's own expansion has none that holds here).
bool Reader::resolveReferences(std::string& out, std::string_view value, int depth) {
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t amp = value.find('&', at);
    out.append(value.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) break;
    const std::size_t semicolon = value.find(';', amp + 1);
    if (semicolon == std::string_view::npos) {
      out.append(value.substr(amp));
      break;
    }
    const std::string_view body = value.substr(amp + 1, semicolon - amp - 1);
    at = semicolon + 1;
    if (!body.empty() && body[0] == '#') {
      if (const auto code = numericReference(body.substr(1))) {
        Utf8::append(out, *code);
        continue;
      }
    } else if (!body.empty()) {
      const std::string name(body);
      xmlEntityPtr entity =
          document_ ? xmlGetDocEntity(document_->myDoc, reinterpret_cast<const xmlChar*>(name.c_str()))
                    : nullptr;
      if (entity && entity->content) {
        const std::string_view content(reinterpret_cast<const char*>(entity->content));
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
          out.append(content);
          continue;
        }
        if (entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
          if (depth >= kMaxEntityDepth) return false;
          if (!resolveReferences(out, content, depth + 1)) return false;
          if (delivered_ + out.size() > kMaxDeliveredBytes) return false;
          continue;
        }
      }
    }
    out.append(value.substr(amp, semicolon + 1 - amp));  // as written
  }
  return delivered_ + out.size() <= kMaxDeliveredBytes;
}

void Reader::start(xmlParserCtxtPtr context, const xmlChar* qualified,
                   const xmlChar** attributes) {
  if (stopped_ != Stop::none) return;
  const char* qualifiedText = qualified ? reinterpret_cast<const char*>(qualified) : "";
  const std::uint32_t name = internQualified(qualifiedText);
  if (!deliver(context, std::strlen(qualifiedText))) return;

  attributes_.clear();
  if (attributes) {
    for (const xmlChar** a = attributes; a[0]; a += 2) {
      const char* key = reinterpret_cast<const char*>(a[0]);
      const char* value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
      Attribute& attribute = attributes_.emplace_back(Attribute{key, {}});
      if (std::strchr(value, '&')) {
        if (!resolveReferences(attribute.value, value, 0)) {
          stop(context, delivered_ + attribute.value.size() > kMaxDeliveredBytes ? Stop::tooLarge
                                                                                 : Stop::invalid);
          return;
        }
      } else {
        attribute.value = value;
      }
      if (!deliver(context, attribute.key.size() + attribute.value.size())) return;
    }
  }

  if (stack_.empty()) {
    if (hasRoot_) rootClosed_ = false;  // a second root: libxml2 reports it, keep state sane
    rootName_ = name;
    hasRoot_ = true;
  }
  const std::size_t parentIndex = stack_.size() - 1;  // wraps for the root: never an item's index
  const bool childOfItem = !stack_.empty() && inOpenItem(parentIndex);
  // An item or entry inside the open one (some feeds put an empty <item/> in every item) is an
  // ordinary descendant of it: only a new item outside any other begins one, and drops the
  // values of one that never ended.
  if (isItem(name) && !fieldsOpen_) {
    fieldsOpen_ = true;
    itemIndex_ = stack_.size();
    fields_.clear();
    ++generation_;
    entryLink_.reset();
    enclosure_.reset();
  }

  // Only the item's own links give its address: a link inside an Atom entry's "source" (the
  // feed an entry was copied from) or inside its author would otherwise replace the entry's own,
  // and every entry copied from one source would share one address and so one article.
  if (childOfItem && name == kLink_) {
    if (const auto* href = attribute("href")) {
      const auto* rel = attribute("rel");
      if (!rel || *rel == "alternate") entryLink_ = *href;
    }
  }
  if (childOfItem && name == kEnclosure_ && !enclosure_) {
    if (const auto* address = attribute("url")) enclosure_ = Utf8::makeValid(*address);
  }

  // Markup of an element inside one whose markup is read belongs to that one's inner markup.
  if (markingUp_ > 0) {
    inner_ += '<';
    inner_ += names_[name];
    for (const auto& a : attributes_) {
      inner_ += ' ';
      inner_ += a.key;
      inner_ += "=\"";
      appendEscaped(inner_, a.value);
      inner_ += '"';
    }
    inner_ += '>';
  }
  // The values that are ever read: an item's direct children and titles.
  const bool captures = childOfItem || name == kTitle_;
  bool wantsMarkup = false;
  bool isHtml = false;
  if (captures) {
    const auto* type = attribute("type");
    // A title is text whatever its type: of "xhtml" markup that is the text of the markup.
    wantsMarkup = childOfItem && name != kTitle_ && type && *type == "xhtml";
    isHtml = type && *type == "html";
  }
  capturing_ += captures;
  markingUp_ += wantsMarkup;
  stack_.push_back(captures ? name | kCaptures : name);
  if (captures) {
    const bool outerTitle = name == kTitle_ && !fieldsOpen_;
    outerTitles_ += outerTitle;
    captures_.push_back({static_cast<std::uint32_t>(text_.size()),
                         static_cast<std::uint32_t>(inner_.size()), wantsMarkup, isHtml, outerTitle});
  }
}

void Reader::characters(xmlParserCtxtPtr context, std::string_view text, bool escape) {
  if (stopped_ != Stop::none || !deliver(context, text.size())) return;
  if (stack_.empty() || capturing_ == 0) return;
  const std::size_t offset = text_.size();
  text_.append(text);
  const auto last = static_cast<unsigned char>(text.back());
  if (outerTitles_ == 0) {
    // Only a title that may be the channel's asks where the ink ends.
  } else if (last > ' ' && last < 0x80) {
    textInkEnd_ = text_.size();  // the usual case, told by the last byte
  } else if (const std::string_view ink = Utf8::trimmed(text); !ink.empty()) {
    textInkEnd_ = offset + static_cast<std::size_t>(ink.data() - text.data()) + ink.size();
  }
  if (markingUp_ == 0) return;
  if (escape) {
    appendEscaped(inner_, text);
  } else {
    inner_.append(text);
  }
}

void Reader::end(xmlParserCtxtPtr) {
  if (stopped_ != Stop::none || stack_.empty()) return;
  const std::size_t index = stack_.size() - 1;
  const std::uint32_t name = stack_[index] & ~kCaptures;
  const bool captures = (stack_[index] & kCaptures) != 0;
  const Capture frame = captures ? captures_.back() : Capture{};
  const bool hasParent = index > 0;
  const bool childOfItem = hasParent && inOpenItem(index - 1);
  const bool endsItem = fieldsOpen_ && index == itemIndex_;

  if (captures) {
    const std::string_view text = std::string_view(text_).substr(frame.textStart);
    const std::string_view inner = std::string_view(inner_).substr(frame.innerStart);
    if (childOfItem) {
      Field* stored = field(name);
      if (!stored || stored->value.empty()) {
        std::string value;
        // The only element that needs a buffer takes it whole rather than a copy: a large body
        // is held once, not twice.
        if (frame.wantsMarkup && markingUp_ == 1 && frame.innerStart == 0) {
          value = std::move(inner_);
        } else if (!frame.wantsMarkup && capturing_ == 1 && frame.textStart == 0) {
          value = std::move(text_);
        } else {
          value = frame.wantsMarkup ? inner : text;
        }
        if (stored) {
          stored->value = std::move(value);
          stored->isHtml = frame.isHtml;
        } else {
          addField(name, frame.isHtml, std::move(value));
        }
      }
    } else if (frame.outerTitle && !fieldsOpen_ && !titleTaken_ &&
               textInkEnd_ > frame.textStart) {
      // The first channel-level title that is not blank (told without reading it again, so
      // titles nested in titles cost no more than their text).
      titleTaken_ = true;
      title_ = frame.isHtml ? std::string(Utf8::trimmed(htmlToText(text)))
                            : std::string(Utf8::trimmed(text));
    }
  }

  if (endsItem) {
    finishEntry();
    fieldsOpen_ = false;
    fields_.clear();
    ++generation_;
    entryLink_.reset();
  }

  stack_.pop_back();
  if (captures) {
    outerTitles_ -= frame.outerTitle;
    captures_.pop_back();
  }
  capturing_ -= captures;
  markingUp_ -= frame.wantsMarkup;
  if (markingUp_ > 0) {
    inner_ += "</";
    inner_ += names_[name];
    inner_ += '>';
  } else {
    inner_.clear();
  }
  if (capturing_ == 0) {
    text_.clear();
    textInkEnd_ = 0;
  }
  if (stack_.empty()) rootClosed_ = true;
}

void Reader::finishEntry() {
  if (!fieldsOpen_) return;
  auto value = [&](std::string_view key) -> std::string* {
    const auto found = ids_.find(key);
    if (found == ids_.end()) return nullptr;
    Field* stored = field(found->second);
    return stored ? &stored->value : nullptr;
  };

  std::optional<Url> url;
  const std::string* linkText = entryLink_ ? &*entryLink_ : value("link");
  if (linkText) {
    const std::string trimmed = Utf8::makeValid(Utf8::trimmed(*linkText));
    if (!trimmed.empty()) url = feed_.url.resolve(trimmed);
  }

  const auto titleName = ids_.find(std::string_view("title"));
  const Field* titleField = titleName == ids_.end() ? nullptr : field(titleName->second);
  const std::string_view writtenTitle =
      titleField ? Utf8::trimmed(titleField->value) : std::string_view();
  std::string title;
  if (!titleField) {
    title = L(FeedParser::kUntitledKey);
  } else if (titleField->isHtml) {
    // Atom's type="html": the reader sees the text of that HTML, not its tags and references.
    title = Utf8::makeValid(Utf8::trimmed(htmlToText(writtenTitle)));
  } else {
    title = Utf8::makeValid(writtenTitle);
  }
  SharedText html;
  for (const char* key : {"encoded", "content", "description", "summary"}) {
    std::string* body = value(key);
    if (body && !Utf8::isBlank(*body)) {
      std::string text = std::move(*body);  // read by nothing else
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
  if (guid && !Utf8::isBlank(*guid)) {
    identity = *guid;
  } else if (atomID && !Utf8::isBlank(*atomID)) {
    identity = *atomID;
  } else if (url) {
    identity = url->text();
  } else {
    // The missing title stands as the untranslated key, so that the id does not change with
    // the interface language (and ids made under the Chinese interface stay as they were).
    // An html title counts as written, so its id stays what it always was.
    identity = titleField ? std::string(writtenTitle) : std::string(FeedParser::kUntitledKey);
    if (const auto* pubDate = value("pubdate")) {
      identity += *pubDate;
    } else if (const auto* updated = value("updated")) {
      identity += *updated;
    }
  }
  identity = Utf8::makeValid(identity);
  std::string id = digest(feed_.id.text() + "|" + identity);

  std::optional<Date> date;
  std::string_view dateText;
  for (const char* key : {"published", "pubdate", "updated"}) {
    if (const auto* text = value(key)) {
      // Pretty-printed feeds put line breaks around the date; they are not part of it.
      dateText = Utf8::trimmed(*text);
      date = FeedDate::parse(dateText);
      break;
    }
  }
  Article article{std::move(id), feed_.id, std::move(title), std::move(url), date, std::move(html)};
  const std::string_view keyTitle = titleField ? writtenTitle : std::string_view(FeedParser::kUntitledKey);
  if (!titleField && !article.url) {
    // Keyed by its title and date, an untitled item would take the interface language's word for
    // "untitled" into its key and change it with the language: it takes the key text instead,
    // as its id does (so keys made under the Chinese interface stay as they were).
    Article keyed = article;
    keyed.title = FeedParser::kUntitledKey;
    article.keyIdentity = LibrarySyncState::articleIdentity(keyed);
  }
  Identity tells;
  if (guid && !Utf8::isBlank(*guid)) {
    tells.own = Utf8::makeValid(*guid);
  } else if (atomID && !Utf8::isBlank(*atomID)) {
    tells.own = Utf8::makeValid(*atomID);
  }
  tells.text = std::move(identity);
  tells.enclosure = std::move(enclosure_);
  tells.titleAndDate = Utf8::makeValid(std::string(keyTitle) + "|" + std::string(dateText));
  identities_.push_back(std::move(tells));
  articles_.push_back(std::move(article));
}

void Reader::tellRepeatsApart() {
  // The merge and the sync know an article by its key (and the merge by its id too): items of
  // one feed that share an address (a podcast whose episodes all link to the show) would fold
  // into one article. Only such repeats change: every item whose key is its own keeps it.
  std::vector<std::string> keys;
  keys.reserve(articles_.size());
  std::unordered_map<std::string_view, int> keyCount, idCount;
  for (const Article& article : articles_) keys.push_back(LibrarySyncState::articleIdentity(article));
  for (std::size_t i = 0; i < articles_.size(); ++i) {
    ++keyCount[keys[i]];
    if (!identities_[i].own) ++idCount[identities_[i].text];
  }
  for (std::size_t i = 0; i < articles_.size(); ++i) {
    const Identity& tells = identities_[i];
    const bool sharesId = !tells.own && idCount[tells.text] > 1;
    if (keyCount[keys[i]] < 2 && !sharesId) continue;
    // What sets it apart: its guid, else its enclosure, else its title and date. Items alike in
    // all of these are one item, and stay one article.
    const std::string& apart = tells.own ? *tells.own : tells.enclosure ? *tells.enclosure : tells.titleAndDate;
    Article& article = articles_[i];
    article.keyIdentity = keys[i] + "|" + apart;
    // An item with a guid already has an id of its own.
    if (!tells.own) article.id = digest(feed_.id.text() + "|" + tells.text + "|" + apart);
  }
}

Reader& readerOf(void* context) {
  return *static_cast<Reader*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  readerOf(context).start(static_cast<xmlParserCtxtPtr>(context), name, attributes);
}
void onEndElement(void* context, const xmlChar*) {
  readerOf(context).end(static_cast<xmlParserCtxtPtr>(context));
}
void onCharacters(void* context, const xmlChar* text, int length) {
  if (length <= 0) return;
  readerOf(context).characters(
      static_cast<xmlParserCtxtPtr>(context),
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)), true);
}
void onCData(void* context, const xmlChar* text, int length) {
  if (length <= 0) return;
  readerOf(context).characters(
      static_cast<xmlParserCtxtPtr>(context),
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)), false);
}
void onEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                  const xmlChar* systemId, xmlChar* content) {
  if (content && !readerOf(context).acceptEntity(static_cast<xmlParserCtxtPtr>(context),
                                                 reinterpret_cast<const char*>(content))) {
    return;
  }
  xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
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
  handler.entityDecl = onEntityDecl;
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
  reader.setDocument(context.get());
  // No network and nothing else: never entity substitution, DTD loading or the huge-input mode.
  // The text is UTF-8 already, whatever the declaration says.
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);

  // libxml2 keeps what it was handed until it has read it: small chunks keep that small.
  constexpr std::size_t kChunk = 1 << 18;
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

Result<ParsedFeed, ReaderError> FeedParser::parse(std::string_view data, std::string_view charset) {
  // libxml2 sets up its shared tables once, before any thread parses.
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });
  if (used_) return ReaderError::invalidFeed();
  used_ = true;
  std::string converted;
  auto text = FeedEncoding::toUtf8(skipSpaceBeforeDeclaration(data), charset, converted);
  if (!text) return text.error();
  const std::string_view document = skipSpaceBeforeDeclaration(*text);
  Reader reader(feed_);
  if (!reader.scanDocument(document)) return ReaderError::invalidFeed();
  const bool wellFormed = runParser(document, reader);
  if (reader.stopped() == Stop::tooLarge) return ReaderError::responseTooLarge();
  if (!wellFormed || reader.stopped() != Stop::none) return ReaderError::invalidFeed();
  const std::string& root = reader.rootName();
  if (!reader.hasRoot() || (root != "rss" && root != "feed" && root != "rdf")) {
    return ReaderError::invalidFeed();
  }
  if (reader.articles().empty()) return ReaderError::emptyFeed();
  reader.tellRepeatsApart();
  ParsedFeed parsed;
  parsed.title = reader.title().empty() ? feed_.title : Utf8::makeValid(reader.title());
  parsed.articles = std::move(reader.articles());
  return parsed;
}

}  // namespace vennic
