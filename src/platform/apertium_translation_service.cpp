/*
 * Maps a language pair to an Apertium mode, tells whether that mode's file is installed, and
 * builds sessions for it. The installation check and the session building share one table look-up
 * and one path builder, so they agree on which file a pair needs. A session is handed its own
 * pair, path and limits rather than a reference to the service.
 */
#include "platform/apertium_translation_service.h"

#include <glib.h>

#include <array>
#include <utility>

#include "platform/apertium_translation_session.h"
#include "platform/language_tag.h"

namespace vennic {
namespace {

// The engines Debian 12 packages, by source language, every one into English. hbs-eng reads
// Croatian and Bosnian in Latin script only (it leaves Cyrillic untouched), so Serbian is not
// offered.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kModes = {{
    {"es", "spa-eng"},
    {"ca", "cat-eng"},
    {"gl", "gl-en"},
    {"eu", "eu-en"},
    {"eo", "eo-en"},
    {"hr", "hbs-eng"},
    {"bs", "hbs-eng"},
    {"is", "isl-eng"},
    {"mk", "mkd-eng"},
}};
constexpr std::string_view kTarget = "en";

// A pair installed while the program runs is noticed after this long.
constexpr std::chrono::seconds kRecheckInstalled{5};

}  // namespace

ApertiumTranslationService::ApertiumTranslationService() : ApertiumTranslationService(Options()) {}

ApertiumTranslationService::ApertiumTranslationService(Options options) : options_(std::move(options)) {}

// The view returned points at a literal in `kModes`, so it stays valid after the arguments are
// gone.
std::optional<std::string_view> ApertiumTranslationService::modeName(std::string_view sourceLanguage,
                                                                     std::string_view targetLanguage) {
  if (!sameLanguage(targetLanguage, kTarget)) return std::nullopt;
  const std::optional<std::string_view> source = primaryLanguageSubtag(sourceLanguage);
  if (!source) return std::nullopt;
  for (const auto& [language, mode] : kModes) {
    if (*source == language) return mode;
  }
  return std::nullopt;
}

std::string ApertiumTranslationService::modeFile(std::string_view mode) const {
  std::string path = options_.modesDirectory;
  path += '/';
  path += mode;
  path += ".mode";
  return path;
}

bool ApertiumTranslationService::canTranslate(std::string_view sourceLanguage,
                                              std::string_view targetLanguage) const {
  const std::optional<std::string_view> mode = modeName(sourceLanguage, targetLanguage);
  if (!mode) return false;
  const auto now = std::chrono::steady_clock::now();
  // Entries are keyed by mode, so `hr` and `bs` share the one for `hbs-eng`. A new entry skips the
  // age test because its time is not set yet. An absent file is remembered for five seconds just
  // as a present one is.
  auto it = installed_.find(*mode);
  if (it == installed_.end()) it = installed_.emplace(std::string(*mode), Installed{}).first;
  else if (now - it->second.checked < kRecheckInstalled) return it->second.present;
  it->second.present = g_file_test(modeFile(*mode).c_str(), G_FILE_TEST_IS_REGULAR);
  it->second.checked = now;
  return it->second.present;
}

std::unique_ptr<TranslationSession> ApertiumTranslationService::makeSession(const TranslationConfiguration& pair) {
  // A pair without an engine still gets a session, only without a file; that session reports
  // unsupportedPair once it needs a pipeline.
  std::optional<std::string> file;
  if (auto mode = modeName(pair.sourceLanguage, pair.targetLanguage)) file = modeFile(*mode);
  ApertiumPipeline::Limits limits{options_.timeout, options_.answerLimit, options_.exitGrace};
  return std::make_unique<ApertiumTranslationSession>(pair, std::move(file), std::move(limits));
}

}  // namespace vennic
