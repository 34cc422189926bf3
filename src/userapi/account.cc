/*
 * Two account operations. Each builds a GraphQL request and hands it to the call helpers: GetMe
 * reads the "me" record, and RevokeUserAPIKey sends the key id and reads back a boolean.
 */
#include "userapi/account.h"

#include "userapi/call.h"

namespace cuecard::userapi {

base::Result<userapi::Me> GetMe(const Client& client) {
  Request request{"query Me { me { id email } }"};
  return call::Record<userapi::Me>(client, request, {"me"}, "me");
}

base::Result<bool> RevokeUserAPIKey(const Client& client, std::string_view key_id) {
  Request request{"mutation RevokeUserApiKey($id: ID!) { revokeUserApiKey(id: $id) }"};
  request.Variables["id"] = std::string(key_id);
  return call::Bool(client, request, "revokeUserApiKey");
}

}  // namespace cuecard::userapi
