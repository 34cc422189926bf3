/*
 * Moves the cases of a dataset version outside GraphQL. IngestCases wraps the bytes in a one-part
 * multipart form with a fresh random boundary, posts it through the client's raw POST and decodes
 * the answer into an IngestResponse. GetDatasetVersionForDownload asks GraphQL for a version and
 * its signed address, and DownloadCases fetches that address with a bare GET and passes the body
 * to GunzipCases. GunzipCases checks each gzip member's fixed header itself, inflates through zlib
 * into 64 KiB chunks, resets the inflater between members, and maps zlib's messages onto a few
 * error texts.
 */
#include "userapi/dataset_transfer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "base/url.h"
#include "userapi/call.h"
#include "userapi/decode.h"
#include "userapi/fields.h"

namespace cuecard::userapi {

using base::Error;
using base::JSONValue;
using base::Status;

namespace {

using fields::text;
using fields::integer;

// Values of any JSON kind, numbers read as doubles as an untyped decoder
// reads them.
Status values(std::string_view raw, JSONValue& out) {
  // An absent or null list leaves `out` as it was; input that does not start with [ is a type
  // error before any parsing happens.
  if (raw.empty() || raw == "null") return {};
  if (raw.front() != '[') return decode::TypeError(raw, "[]interface {}");
  auto value = base::ParseJSON(raw, base::JSONNumbers::kDoubles);
  if (!value.ok()) return value.error();
  out = std::move(*value);
  return {};
}

// Draws 30 bytes from the random device and writes each as two lowercase hex digits, high nibble
// first, so the boundary is 60 characters long; byte 0xa7 gives 'a' then '7'. A new boundary is
// drawn on every call.
std::string randomBoundary() {
  std::random_device device;
  std::string out;
  constexpr std::string_view kHex = "0123456789abcdef";
  for (int i = 0; i < 30; ++i) {
    const unsigned byte = device() & 0xffu;
    out += kHex[byte >> 4];
    out += kHex[byte & 0xfu];
  }
  return out;
}

// Puts a backslash before each backslash or double quote so the filename cannot close its quoted
// parameter early: a"b\c.jsonl becomes a\"b\\c.jsonl.
std::string escapeQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The standard form-file layout: the part's headers in key order, the
// bytes, then the closing delimiter.
std::pair<std::string, std::string> casesForm(std::string_view filename, std::string_view data) {
  // Returns the Content-Type value and the body. The data is appended verbatim, so CR, LF, NUL and
  // invalid UTF-8 bytes reach the registry unchanged.
  const std::string boundary = randomBoundary();
  std::string body = "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escapeQuotes(filename) + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body.append(data);
  body += "\r\n--" + boundary + "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

// What a gzip reader says about the fixed header at the start of `data`;
// empty when it is well-formed.
std::string headerProblem(std::string_view data) {
  // Checks only the ten fixed header bytes. Empty input reads as EOF and one to nine bytes as
  // unexpected EOF. The gzip magic 0x1f 0x8b and method 8 must lead, and the flags and the rest
  // are left to zlib.
  if (data.empty()) return "EOF";
  if (data.size() < 10) return "unexpected EOF";
  if (static_cast<unsigned char>(data[0]) != 0x1f || static_cast<unsigned char>(data[1]) != 0x8b ||
      data[2] != 8)
    return "gzip: invalid header";
  return "";
}

// Maps zlib's message onto the reader's error words: trailer check failures become an invalid
// checksum, header failures an invalid header, and any other message, or none, corrupt input.
std::string inflateProblem(const z_stream& stream) {
  const std::string_view message = stream.msg != nullptr ? stream.msg : "";
  if (message == "incorrect data check" || message == "incorrect length check")
    return "gzip: invalid checksum";
  if (message == "incorrect header check" || message == "unknown compression method" ||
      message == "unknown header flags set" || message == "header crc mismatch")
    return "gzip: invalid header";
  return "flate: corrupt input";
}

// Owns one zlib inflate stream opened for gzip-wrapped input (16 + MAX_WBITS). Copying is deleted
// so that inflateEnd runs once per stream, and only when initialisation succeeded.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

// The values member goes through `values` above rather than a typed binding, so a mix of strings,
// numbers, booleans and nulls is kept as parsed JSON.
Status EnumSuggestion::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.EnumSuggestion",
      {text("field", Field), {"values", [this](std::string_view value) { return values(value, Values); }}});
}

JSONValue EnumSuggestion::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["field"] = Field;
  // A null Values prints as an empty array; any other value goes through base::SortedKeys.
  out["values"] = Values.is_null() ? JSONValue::array() : base::SortedKeys(Values);
  return out;
}

Status IngestResponse::UnmarshalJSON(std::string_view raw) {
  return decode::Record(
      raw, "userapi.IngestResponse",
      {text("versionId", VersionID),
       integer("caseCount", CaseCount),
       integer("byteSize", ByteSize),
       fields::map("schema", Schema),
       fields::flag("schemaInferred", SchemaInferred),
       fields::list("enumSuggestions", "userapi.EnumSuggestion", EnumSuggestions),
       fields::optional("validation", Validation)});
}

JSONValue IngestResponse::ToJSON() const {
  JSONValue out = JSONValue::object();
  out["versionId"] = VersionID;
  out["caseCount"] = CaseCount;
  out["byteSize"] = ByteSize;
  out["schema"] = base::SortedKeys(Schema);
  out["schemaInferred"] = SchemaInferred;
  out["enumSuggestions"] = userapi::ToJSON(EnumSuggestions);
  // An absent validation report prints as null rather than being left out, so the printed object
  // always has the same seven keys.
  out["validation"] = Validation ? Validation->ToJSON() : JSONValue(nullptr);
  return out;
}

base::Result<IngestResponse> IngestCases(const Client& client, std::string_view workspace,
                                         std::string_view name, std::string_view version,
                                         std::string_view filename, std::string_view data) {
  auto [content_type, body] = casesForm(filename, data);
  // Name and version are each escaped as one path segment: "my set" becomes my%20set and
  // "1.0.0+b/1" becomes 1.0.0+b%2F1, so the slash cannot add a segment.
  const std::string path =
      "/dataset/" + base::PathEscape(name) + "/versions/" + base::PathEscape(version) + "/cases";
  auto answer = client.PostRaw(path, content_type, std::move(body), workspace);
  if (!answer.ok()) return answer.error().Wrap("cases upload");
  const int status = answer->status;
  // Refusals of the token are checked before any other status and become ErrBearerRejected
  // whatever the body says.
  if (status == 401 || status == 403) return ErrBearerRejected();
  if (status != 200 && status != 201) {
    return Error("cases upload returned " + std::to_string(status) + ": " +
                 std::string(base::TrimSpace(answer->body)));
  }
  IngestResponse out;
  // The body is first checked as JSON, so a non-JSON answer gets the parser's syntax error; only
  // then is it decoded, trimmed of surrounding white space, into the record.
  auto decoded = base::CheckJSON(answer->body);
  if (decoded.ok()) decoded = out.UnmarshalJSON(base::TrimSpace(answer->body));
  if (!decoded.ok()) return decoded.error().Wrap("parsing ingest response");
  return out;
}

base::Result<DatasetVersion> GetDatasetVersionForDownload(const Client& client, std::string_view workspace,
                                                          std::string_view name,
                                                          std::string_view constraint) {
  // The selection includes casesDownloadUrl but not validation, so the decoded version comes back
  // without a validation report.
  Request req{
      "query GetDatasetVersionDownload($datasetName: ID!, $constraint: String!) { "
      "dataset(datasetName: $datasetName) { version(constraint: $constraint) { version status "
      "schema caseCount byteSize createdAt updatedAt casesDownloadUrl } } }",
      JSONValue::object(), std::string(workspace)};
  req.Variables["datasetName"] = std::string(name);
  req.Variables["constraint"] = std::string(constraint);
  // The answer is followed through dataset and then version; a null at either step is reported as
  // the missing field "version".
  return call::Record<DatasetVersion>(client, req, {"dataset", "version"}, "version");
}

base::Result<std::string> DownloadCases(const Client& client, const std::string& signed_url) {
  // The address carries its own authorisation: no registry header goes
  // along.
  auto answer = client.HTTP().RoundTrip(base::HttpRequest{"GET", signed_url, {}, {}});
  if (!answer.ok()) return answer.error().Wrap("downloading cases");
  // Only 200 counts as success; any other status puts the trimmed body into the error message.
  if (answer->status != 200) {
    return Error("cases download returned " + std::to_string(answer->status) + ": " +
                 std::string(base::TrimSpace(answer->body)));
  }
  return GunzipCases(answer->body);
}

base::Result<std::string> GunzipCases(std::string_view data) {
  // The first member's header is checked before zlib sees it, so an empty, short or non-gzip
  // download fails as "decompressing cases" rather than "reading cases".
  if (auto problem = headerProblem(data); !problem.empty()) return Error(problem).Wrap("decompressing cases");
  Inflater inflater;
  if (!inflater.ok()) return Error("gzip: out of memory").Wrap("decompressing cases");
  z_stream& stream = inflater.stream();
  // zlib counts input in 32 bits, so a large download is handed over in
  // slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  // `handed` counts the input bytes given to zlib so far; the bytes zlib has actually consumed are
  // `handed` minus avail_in.
  std::size_t handed = 0;
  std::string out;
  std::array<char, 64 * 1024> chunk{};
  while (true) {
    // A new slice of at most 1 GiB is given only once zlib has used up the previous one; a 3 GiB
    // body goes in as three slices.
    if (stream.avail_in == 0 && handed < data.size()) {
      const std::size_t size = std::min(kSlice, data.size() - handed);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + handed));
      stream.avail_in = static_cast<uInt>(size);
      handed += size;
    }
    // Each pass offers a fresh 64 KiB output window, and whatever zlib wrote into it is appended
    // before the result is examined, even when that result is an error.
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - stream.avail_out);
    if (result == Z_STREAM_END) {
      // Members follow one another until the input ends.
      const std::string_view rest = data.substr(handed - stream.avail_in);
      if (rest.empty()) return out;
      if (auto problem = headerProblem(rest); !problem.empty()) return Error(problem).Wrap("reading cases");
      if (inflateReset(&stream) != Z_OK) return Error(inflateProblem(stream)).Wrap("reading cases");
      continue;
    }
    if (result == Z_OK) continue;
    // Z_BUF_ERROR with no input left means zlib needs more bytes. If everything has been handed
    // over, the stream is truncated, as with a member cut before its trailer; otherwise the loop
    // hands over the next slice.
    if (result == Z_BUF_ERROR && stream.avail_in == 0) {
      if (handed == data.size()) return Error("unexpected EOF").Wrap("reading cases");
      continue;
    }
    // Any other result ends the loop with the error chosen from zlib's message.
    return Error(inflateProblem(stream)).Wrap("reading cases");
  }
}

}  // namespace cuecard::userapi
