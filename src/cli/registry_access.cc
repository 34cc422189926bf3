#include "cli/registry_access.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::cli {

base::Result<UserAPIAccess> loadUserAPIClient(CommandContext& cmd, const base::EnvLookup& env, base::Transport& transport) {
  return base::Error("not implemented");
}

base::Error mapBearer(const base::Error& err) {
  return base::Error("not implemented");
}

base::Error mapPublishError(const base::Error& err, std::string_view workspace) {
  return base::Error("not implemented");
}

}  // namespace cuecard::cli
