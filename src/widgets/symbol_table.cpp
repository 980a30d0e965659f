/*
 * Finds icon names by a linear, exact, case-sensitive match over the table.
 */
#include "widgets/symbol_table.h"

namespace vennic {

const char* SymbolTable::iconName(std::string_view symbol) {
  for (const auto& [name, icon] : kSymbols) {
    if (name == symbol) return icon;
  }
  return "image-missing";
}

}  // namespace vennic
