#include "userapi/client.h"

namespace cuecard::userapi {

base::Error ErrBearerRejected() { return base::Error(base::ErrorKind::kBearerRejected, std::string(kBearerRejectedText)); }
bool IsBearerRejected(const base::Error& err) { return err.Is(base::ErrorKind::kBearerRejected); }
base::Error ErrNoEval() { return base::Error("not implemented"); }
bool IsNoEval(const base::Error&) { return false; }
std::string GraphQLError::Error() const { return "graphql error: " + Message; }
base::Error GraphQLError::ToError() const { return base::Error(base::ErrorKind::kGraphQL, Error(), Code); }
std::optional<GraphQLError> AsGraphQLError(const base::Error&) { return std::nullopt; }
base::Error errMissingData(std::string_view) { return base::Error("not implemented"); }

base::Status Client::Do(const Request&, const DataDecoder&) const { return base::Error("not implemented"); }

Client New(std::string_view api_base, std::string api_key, bool, std::ostream&, base::Transport& transport) {
  return Client(std::string(api_base), std::move(api_key), nullptr, &transport);
}

}  // namespace cuecard::userapi
