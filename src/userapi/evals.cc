#include "userapi/evals.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

base::Result<std::string> GetEvalYaml(const Client& client, std::string_view workspace, std::string_view prompt, std::string_view version) {
  return base::Error("not implemented");
}

}  // namespace cuecard::userapi
