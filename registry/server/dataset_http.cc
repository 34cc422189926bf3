// The plain HTTP routes of dataset cases: the upload of a draft's cases and
// the download from a signed address.
#include <httplib.h>
#include <openssl/crypto.h>

#include <charconv>
#include <system_error>

#include "base/json.h"
#include "base/text.h"
#include "registry/datasets/formats.h"
#include "registry/datasets/gzip.h"
#include "registry/datasets/infer.h"
#include "registry/server/datasets.h"
#include "registry/server/fields.h"
#include "registry/server/server.h"

namespace cuecard::registry::server {

using base::JSONValue;

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

// The status answering a refusal with a code of the store or the resolvers.
int statusOf(const base::Error& error) {
  std::string code = error.ErrorCode().value_or("");
  if (code == "NOT_FOUND") return 404;
  if (code == "FORBIDDEN") return 403;
  if (code == "BAD_USER_INPUT") return 400;
  return 500;
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", kText);
}

void refuse(httplib::Response& res, const base::Error& error) {
  int status = statusOf(error);
  refuse(res, status, status == 500 ? "internal error" : error.Text());
}

bool parseInt(const std::string& text, std::int64_t& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

void Server::routeDatasets() {
  http_->Post(R"(/dataset/([^/]+)/versions/([^/]+)/cases)", [this](const httplib::Request& req,
                                                                   httplib::Response& res) {
    const std::string name = req.matches[1];
    const std::string label = req.matches[2];
    std::lock_guard lock(mutex_);
    auto auth = authenticate(req.get_header_value("Authorization"), req.get_header_value("X-Workspace"));
    if (auth.refusal) {
      res.status = auth.refusal->status;
      res.set_content(auth.refusal->body, "application/json");
      return;
    }
    RequestContext ctx(store_, std::move(auth.viewer));
    const std::string& workspace = ctx.viewer().workspace;
    if (auto st = fields::RequireMember(ctx); !st.ok()) return refuse(res, st.error());
    auto dataset = store_.FindDataset(workspace, name);
    if (!dataset.ok()) return refuse(res, dataset.error());
    if (!*dataset) return refuse(res, 404, "dataset " + base::Quote(name) + " not found");
    if (!req.has_file("file")) return refuse(res, 400, "the upload needs a multipart form with the file field \"file\"");
    const auto file = req.get_file_value("file");
    auto cases = datasets::ParseCases(file.filename, file.content);
    if (!cases.ok()) return refuse(res, 400, "reading " + file.filename + ": " + cases.error().Text());

    JSONValue answer;
    auto st = store_.Transaction([&]() -> base::Status {
      auto before = store_.ResolveDatasetVersion(workspace, name, label);
      if (!before.ok()) return before.error();
      if (!*before) {
        return base::CodedError("version " + base::Quote(label) + " of dataset " + base::Quote(name) + " not found",
                                "NOT_FOUND");
      }
      CUECARD_TRY(store_.PutDatasetCases(workspace, name, (*before)->version, *cases));
      // Only the first cases of a fresh draft describe it: a schema set by
      // hand, or one carried forward, is never replaced by a guess.
      bool infer = (*before)->schema.is_null() && (*before)->case_count == 0 && !cases->empty();
      JSONValue suggestions = JSONValue::array();
      if (infer) {
        CUECARD_TRY(store_.SetDatasetSchema(workspace, name, (*before)->version, datasets::InferSchema(*cases)));
        for (const auto& suggestion : datasets::SuggestEnums(*cases)) {
          suggestions.push_back({{"field", suggestion.field}, {"values", suggestion.values}});
        }
      }
      auto after = store_.ResolveDatasetVersion(workspace, name, (*before)->version);
      if (!after.ok()) return after.error();
      const store::DatasetVersionRecord& version = **after;
      answer = {{"versionId", version.id},
                {"caseCount", version.case_count},
                {"byteSize", version.byte_size},
                {"schema", version.schema},
                {"schemaInferred", infer},
                {"enumSuggestions", std::move(suggestions)},
                {"validation", ValidationReport(version.schema, *cases)}};
      return {};
    });
    if (!st.ok()) return refuse(res, st.error());
    res.set_content(base::EncodeJSON(answer).value(), "application/json");
  });

  http_->Get(R"(/downloads/datasets/([^/]+)/([^/]+)/([^/]+)/cases\.jsonl\.gz)", [this](const httplib::Request& req,
                                                                                      httplib::Response& res) {
    std::int64_t expires = 0;
    if (!parseInt(req.get_param_value("expires"), expires)) return refuse(res, 403, "invalid download address");
    std::lock_guard lock(mutex_);
    auto secret = downloadSecret();
    if (!secret.ok()) return refuse(res, 500, "internal error");
    // The path as received, unescaped, is what was signed.
    std::string want = CasesSignature(*secret, req.path, expires);
    std::string got = req.get_param_value("signature");
    if (got.size() != want.size() || CRYPTO_memcmp(got.data(), want.data(), want.size()) != 0) {
      return refuse(res, 403, "invalid download address");
    }
    if (now() > expires) return refuse(res, 403, "this download address has expired");
    auto gzip = store_.DatasetCasesGzip(req.matches[1], req.matches[2], req.matches[3]);
    if (!gzip.ok()) return refuse(res, gzip.error());
    std::string body = std::move(*gzip);
    if (body.empty()) {
      auto empty = datasets::Gzip("");
      if (!empty.ok()) return refuse(res, 500, "internal error");
      body = std::move(*empty);
    }
    res.set_content(body, "application/gzip");
  });
}

}  // namespace cuecard::registry::server
