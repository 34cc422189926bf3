#include "userapi/account.h"
// Bodies follow; the parameters are unused until then.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace cuecard::userapi {

base::Result<userapi::Me> GetMe(const Client& client) {
  return base::Error("not implemented");
}

base::Result<bool> RevokeUserAPIKey(const Client& client, std::string_view key_id) {
  return base::Error("not implemented");
}

}  // namespace cuecard::userapi
