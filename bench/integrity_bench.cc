// Digest of a large prompt version: the resolver computes it for every
// fetched version and verifies every cached one on each install.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.h"
#include "integrity/integrity.h"

namespace {

using cuecard::base::JSONValue;

// A schema `depth` levels deep with a few members of each kind per level.
JSONValue nestedSchema(int depth, int seed) {
  JSONValue schema = JSONValue::object();
  schema["type"] = "object";
  schema["description"] = "Level " + std::to_string(depth) + " <of> the arguments & more";
  JSONValue properties = JSONValue::object();
  // The six leaves are inserted as field_5 down to field_0, the reverse of their name order. The
  // description holds <, > and &, which an encoder may escape.
  for (int i = 0; i < 6; ++i) {
    JSONValue leaf = JSONValue::object();
    leaf["type"] = i % 2 == 0 ? "string" : "number";
    leaf["minimum"] = static_cast<double>(seed * i) / 7.0;
    leaf["maxLength"] = 100.0 + i;
    properties["field_" + std::to_string(5 - i)] = leaf;
  }
  // Recursion adds one nested member per level, so depth d gives d + 1 levels. The seed rises by
  // one per level, which changes each level's minimum values.
  if (depth > 0) properties["nested"] = nestedSchema(depth - 1, seed + 1);
  schema["properties"] = properties;
  schema["required"] = JSONValue::array({"field_0", "field_1"});
  return schema;
}

// Builds one large version: 50 files share about 20 KB of text, and every fifth one (10 in all) is
// an entrypoint with a depth-2 schema. There are 20 tools with depth-4 input and depth-3 output
// schemas. Files and tools are pushed in descending index order.
cuecard::generator::PromptData largeRecord() {
  cuecard::generator::PromptData data;
  data.Name = "large";
  data.Version = "1.0.0";
  data.Description = "A prompt with many files and tools";
  std::string content;
  // Growing the text until it reaches 20 KB gives quotes, braces and markup on every line.
  while (content.size() < 20 * 1024)
    content += "Dear {{name}}, here is line \"" + std::to_string(content.size()) + "\" <b>\n";
  // Files is optional, so emplace creates the empty list before anything is pushed.
  data.Files.emplace();
  for (int i = 49; i >= 0; --i) {
    data.Files->push_back(
        {.Name = "file_" + std::to_string(i),
         .Content = content,
         .IsEntrypoint = i % 5 == 0,
         .InputSchema = i % 5 == 0 ? std::optional<JSONValue>(nestedSchema(2, i)) : std::nullopt,
         .SchemaWarnings = std::nullopt,
         .Format = "",
         .OptionInputSchema = std::nullopt});
  }
  for (int i = 19; i >= 0; --i) {
    data.Tools.push_back({.Alias = "tool_" + std::to_string(i),
                          .Ref = "@acme/tool_" + std::to_string(i),
                          .Version = "1.0.0",
                          .Status = "PUBLISHED",
                          .ModelDescription = "Does thing " + std::to_string(i),
                          .InputSchema = nestedSchema(4, i),
                          .OutputSchema = nestedSchema(3, i + 1),
                          .Metadata = std::nullopt});
  }
  return data;
}

void BM_Compute(benchmark::State& state) {
  const auto data = largeRecord();
  // The canonical length is measured once, outside the loop. Bytes processed is that length times
  // the number of iterations.
  const std::size_t size = cuecard::integrity::CanonicalJSON(data).size();
  for (auto _ : state) benchmark::DoNotOptimize(cuecard::integrity::Compute(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Compute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
