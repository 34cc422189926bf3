#include "userapi/evals.h"

#include "userapi/call.h"

namespace cuecard::userapi {

base::Result<std::string> GetEvalYaml(const Client& client, std::string_view workspace, std::string_view prompt,
                                      std::string_view version) {
  Request req{"query EvalYaml($promptName: ID!, $version: ID!) { evalYaml(promptName: $promptName, version: "
              "$version) }",
              base::JSONValue::object(), std::string(workspace)};
  req.Variables["promptName"] = std::string(prompt);
  req.Variables["version"] = std::string(version);
  std::string out;
  auto status = client.Do(req, [&](std::string_view data) -> base::Status {
    auto raw = call::follow(data, {"evalYaml"});
    if (!raw.ok()) return raw.error();
    if (!*raw) return {};
    return decode::String(**raw, out);
  });
  if (!status.ok()) return status.error();
  return out;
}

}  // namespace cuecard::userapi
