#include "credentials/credentials.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::credentials {

base::Result<std::string> Path(const base::EnvLookup& env) {
  return base::Error("not implemented");
}

base::Result<Credentials> Load(const base::EnvLookup& env) {
  return base::Error("not implemented");
}

base::Result<bool> Exists(const base::EnvLookup& env) {
  return base::Error("not implemented");
}

base::Status Save(const Credentials& credentials, const base::EnvLookup& env) {
  return base::Error("not implemented");
}

base::Status Delete(const base::EnvLookup& env) {
  return base::Error("not implemented");
}

}  // namespace cuecard::credentials
