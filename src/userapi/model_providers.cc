#include "userapi/model_providers.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

bool isValidModelConfigProvider(std::string_view provider) {
  return false;
}

}  // namespace cuecard::userapi
