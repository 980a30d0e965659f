#include "platform/translation_service.h"

#include "platform/apertium_translation_service.h"

namespace vennic {

TranslationService& TranslationService::standard() {
  // Never destroyed: sessions may still end while the program exits.
  static ApertiumTranslationService* const service = new ApertiumTranslationService();
  return *service;
}

}  // namespace vennic
