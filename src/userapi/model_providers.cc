#include "userapi/model_providers.h"

#include "base/text.h"

namespace cuecard::userapi {

bool isValidModelConfigProvider(std::string_view provider) {
  std::string lower = base::ToLower(provider);
  for (std::string_view known : modelConfigProviders) {
    if (lower == known) return true;
  }
  return false;
}

}  // namespace cuecard::userapi
