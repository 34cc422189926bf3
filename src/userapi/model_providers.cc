/*
 * Builds the display list of known providers once and checks a given provider name against that
 * same list without regard to case.
 */
#include "userapi/model_providers.h"

#include "base/text.h"

namespace cuecard::userapi {

const std::string& modelConfigProviderList() {
  static const std::string list = [] {
    std::string joined;
    for (std::string_view known : modelConfigProviders) {
      if (!joined.empty()) joined += ", ";
      joined += known;
    }
    return joined;
  }();
  return list;
}

bool isValidModelConfigProvider(std::string_view provider) {
  // Lower-casing the input is enough because every listed provider name is written in lower case.
  std::string lower = base::ToLower(provider);
  for (std::string_view known : modelConfigProviders) {
    if (lower == known) return true;
  }
  return false;
}

}  // namespace cuecard::userapi
