/*
 * Exercises the cases transfer against a scripted transport and a local gzip encoder. The upload
 * tests check the exact request: the random 60-hex-digit boundary, the escaped path and filename,
 * and the registry headers in order. They then map each status and body to its error text, and a
 * printing test checks the fixed member order of an ingest answer. The download test checks that
 * the signed address is fetched with a bare GET, and the gunzip test damages one good member in
 * different ways to reach each error.
 */
#include "userapi/dataset_transfer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "base/json.h"
#include "userapi/fake_transport_test.h"

namespace cuecard::userapi {
namespace {

using testing::HeaderLines;
using testing::ScriptedTransport;

// The base address ends in a slash, and the expected URLs below have a single slash before
// "dataset".
Client client(ScriptedTransport& transport) {
  return New("http://127.0.0.1:9/", "k", false, std::cerr, transport);
}

// One gzip member holding `text`.
std::string gzipped(const std::string& text) {
  // The output buffer is sized from deflateBound with 32 bytes to spare, so a single Z_FINISH call
  // must end the member; the result is then cut to total_out.
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Sets every member, including an enum suggestion whose values mix a string, a number, a boolean
// and null, and a validation report.
const std::string kIngestAnswer =
    R"({"versionId":"v1","caseCount":2,"byteSize":120,"schema":{"type":"object"},"schemaInferred":true,)"
    R"("enumSuggestions":[{"field":"lang","values":["en",2,true,null]}],)"
    R"("validation":{"valid":true,"caseCount":2,"violations":[]}})";

TEST(IngestCasesTest, SendsOneFilePartWithTheRegistryHeaders) {
  ScriptedTransport transport;
  transport.Answer(201, kIngestAnswer);
  // The data holds CRLF, a NUL byte and an invalid UTF-8 byte; `sizeof raw - 1` keeps the embedded
  // NUL while dropping the literal's terminator.
  const char raw[] = "{\"q\":\"a\"}\r\n\0{\"q\":\"\xff\"}";
  const std::string data(raw, sizeof raw - 1);
  // The name holds a space, the version a plus sign and a slash, and the filename a quote and a
  // backslash, so each escaping rule is exercised.
  auto got = IngestCases(client(transport), "acme", "my set", "1.0.0+b/1", "a\"b\\c.jsonl", data);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  ASSERT_EQ(transport.requests.size(), 1u);
  const auto& request = transport.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://127.0.0.1:9/dataset/my%20set/versions/1.0.0+b%2F1/cases");

  const std::string content_type(base::HeaderValue(request.headers, "Content-Type"));
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(content_type.substr(0, prefix.size()), prefix);
  const std::string boundary = content_type.substr(prefix.size());
  // Thirty random bytes give 60 lowercase hex digits.
  EXPECT_EQ(boundary.size(), 60u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The form's Content-Type comes first, followed by the registry's Authorization, X-Client and
  // X-Workspace headers.
  EXPECT_EQ(HeaderLines(request), "Content-Type: " + content_type +
                                      "\nAuthorization: Bearer k\nX-Client: cli\nX-Workspace: acme\n");
  EXPECT_EQ(request.body,
            "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\\\"b\\\\c.jsonl\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n" +
                data + "\r\n--" + boundary + "--\r\n");

  // Another upload draws another boundary; no workspace, no header.
  transport.Answer(200, kIngestAnswer);
  // An empty workspace must leave X-Workspace out entirely, and empty data must still upload.
  ASSERT_TRUE(IngestCases(client(transport), "", "s", "draft", "c.csv", "").ok());
  EXPECT_NE(base::HeaderValue(transport.requests[1].headers, "Content-Type"), content_type);
  EXPECT_EQ(HeaderLines(transport.requests[1]).find("X-Workspace"), std::string::npos);
}

TEST(IngestCasesTest, AnswersByStatus) {
  struct Case {
    std::string name;
    int status;  // 0: no answer at all
    std::string body;
    std::string error;  // empty: success
    bool bearer = false;
  } cases[] = {
      {"200", 200, kIngestAnswer, ""},
      {"201 with white space around", 201, "\n " + kIngestAnswer + "\n", ""},
      {"401", 401, "nope", "bearer token rejected", true},
      {"403", 403, "", "bearer token rejected", true},
      {"404 is an ordinary failure", 404, "{\"error\":\"no such version\"}\n",
       "cases upload returned 404: {\"error\":\"no such version\"}"},
      {"413 with a text body", 413, "\n  request entity too large \n",
       "cases upload returned 413: request entity too large"},
      {"not JSON", 200, "<html>",
       "parsing ingest response: invalid character '<' looking for beginning of value"},
      {"wrong shape", 200, R"({"caseCount":"2"})",
       "parsing ingest response: json: cannot unmarshal string into Go value of type int"},
      {"no answer", 0, "",
       "cases upload: Post \"http://127.0.0.1:9/dataset/s/versions/draft/cases\": "
       "connection refused"},
  };
  // A status of 0 scripts no answer, which the expected text shows as a refused connection wrapped
  // under "cases upload".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    if (c.status != 0) transport.Answer(c.status, c.body);
    auto got = IngestCases(client(transport), "w", "s", "draft", "c.jsonl", "{}");
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_EQ(got->CaseCount, 2);
      continue;
    }
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.error);
    // Only the 401 and 403 rows must be recognised by IsBearerRejected; a 404 with a JSON error
    // body is an ordinary failure.
    EXPECT_EQ(IsBearerRejected(got.error()), c.bearer);
  }
}

// Decoding and then printing must give the members in the record's order. An empty object prints
// schema and validation as null, enumSuggestions as [], both counts as 0 and versionId as "".
TEST(IngestCasesTest, JSONFormKeepsOrder) {
  struct Case {
    std::string name;
    std::string raw;
    std::string json;
  } cases[] = {
      {"everything", kIngestAnswer,
       R"({"versionId":"v1","caseCount":2,"byteSize":120,"schema":{"type":"object"},"schemaInferred":true,)"
       R"("enumSuggestions":[{"field":"lang","values":["en",2,true,null]}],)"
       R"("validation":{"valid":true,"caseCount":2,"violations":[]}})"},
      {"nothing: schema and report null, lists empty", "{}",
       R"({"versionId":"","caseCount":0,"byteSize":0,"schema":null,"schemaInferred":false,)"
       R"("enumSuggestions":[],"validation":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IngestResponse response;
    ASSERT_TRUE(response.UnmarshalJSON(c.raw).ok());
    auto text = base::EncodeJSON(response.ToJSON());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.json);
  }
}

TEST(DownloadCasesTest, BareGetThenDecompression) {
  const std::string first = "{\"q\":\"a\"}\n";
  const std::string second = "{\"q\":\"b\"}\n";
  // Two concatenated members must decode as their texts joined, and a member holding nothing as
  // empty text; a plain-text body fails at the header check.
  struct Case {
    std::string name;
    int status;  // 0: no answer at all
    std::string body;
    std::string result;  // the cases, or the error
    bool ok;
  } cases[] = {
      {"one member", 200, gzipped(first), first, true},
      {"two members", 200, gzipped(first) + gzipped(second), first + second, true},
      {"an empty member", 200, gzipped(""), "", true},
      {"non-200 with the body trimmed", 403, "  <Error>expired</Error>\n",
       "cases download returned 403: <Error>expired</Error>", false},
      {"no answer", 0, "",
       "downloading cases: Post \"http://127.0.0.1:7/signed/c.jsonl.gz?sig=a%2Fb&x=1\": connection refused",
       false},
      {"not gzip", 200, first, "decompressing cases: gzip: invalid header", false},
  };
  // The signed address, whose query holds an escaped slash and two parameters, must reach the
  // transport unchanged in every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport transport;
    if (c.status != 0) transport.Answer(c.status, c.body);
    auto got = DownloadCases(client(transport), "http://127.0.0.1:7/signed/c.jsonl.gz?sig=a%2Fb&x=1");
    // Whatever the outcome, exactly one GET goes out with no headers and no body, so no registry
    // header reaches the signed address.
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].method, "GET");
    EXPECT_EQ(transport.requests[0].url, "http://127.0.0.1:7/signed/c.jsonl.gz?sig=a%2Fb&x=1");
    EXPECT_TRUE(transport.requests[0].headers.empty());
    EXPECT_EQ(transport.requests[0].body, "");
    ASSERT_EQ(got.ok(), c.ok);
    EXPECT_EQ(c.ok ? *got : got.error().Text(), c.result);
  }
}

TEST(GunzipCasesTest, BadStreams) {
  // Every damaged stream below starts from this one good member, which holds two JSON lines.
  const std::string member = gzipped("{\"q\":\"a\"}\n{\"q\":\"b\"}\n");
  std::string bad_checksum = member;
  // The last eight bytes of a member are the CRC-32 and then the length, so the sixth byte from
  // the end lies in the CRC; flipping it leaves the data intact but fails the check.
  bad_checksum[bad_checksum.size() - 6] = static_cast<char>(bad_checksum[bad_checksum.size() - 6] ^ 0x55);
  std::string bad_method = member;
  // Byte 2 is the compression method; 7 is not 8, so the fixed-header check rejects the stream
  // before zlib runs.
  bad_method[2] = 7;
  struct Case {
    std::string name;
    std::string data;
    std::string error;
  } cases[] = {
      {"empty", "", "decompressing cases: EOF"},
      {"short header", member.substr(0, 5), "decompressing cases: unexpected EOF"},
      {"unknown method", bad_method, "decompressing cases: gzip: invalid header"},
      {"cut in the middle", member.substr(0, member.size() - 12), "reading cases: unexpected EOF"},
      {"trailer missing", member.substr(0, member.size() - 8), "reading cases: unexpected EOF"},
      {"checksum", bad_checksum, "reading cases: gzip: invalid checksum"},
      {"garbage after a member", member + "junk and more", "reading cases: gzip: invalid header"},
      {"short garbage after a member", member + "ju", "reading cases: unexpected EOF"},
      {"corrupt blocks", member.substr(0, 10) + std::string(40, '\xff'),
       "reading cases: flate: corrupt input"},
  };
  // Cutting 12 bytes removes the trailer and some compressed data, and cutting 8 removes just the
  // trailer; both run out of input and read as unexpected EOF. Two trailing bytes are too few for
  // a header, longer junk fails the magic bytes, and 0xff bytes after a good header fail inside
  // zlib.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = GunzipCases(c.data);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

// A null dataset is reported as the missing field "version". A found version keeps its download
// address but has no validation report, since none is selected.
TEST(GetDatasetVersionForDownloadTest, DocumentAndMissingVersion) {
  ScriptedTransport transport;
  transport.Answer(R"({"data":{"dataset":null}})");
  auto got = GetDatasetVersionForDownload(client(transport), "acme", "support", "draft");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "graphql response missing \"version\" field");
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(
      transport.requests[0].body,
      R"({"query":"query GetDatasetVersionDownload($datasetName: ID!, $constraint: String!) { )"
      R"(dataset(datasetName: $datasetName) { version(constraint: $constraint) { version status schema )"
      R"(caseCount byteSize createdAt updatedAt casesDownloadUrl } } }",)"
      R"("variables":{"constraint":"draft","datasetName":"support"}})");
  EXPECT_EQ(base::HeaderValue(transport.requests[0].headers, "X-Workspace"), "acme");

  transport.Answer(
      R"({"data":{"dataset":{"version":{"version":"1.0.0","casesDownloadUrl":"https://s/x"}}}})");
  got = GetDatasetVersionForDownload(client(transport), "acme", "support", "1.0.0");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->CasesDownloadURL, "https://s/x");
  EXPECT_FALSE(got->Validation.has_value());
}

}  // namespace
}  // namespace cuecard::userapi
