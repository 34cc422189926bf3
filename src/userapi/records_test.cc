/*
 * Checks the records' decoding and printed forms by decoding literal JSON and comparing the exact
 * text base::PrintJSONText produces. The cases cover declared member order, omitted empty fields,
 * sorted object keys, escaped HTML-sensitive characters, and case-insensitive and repeated member
 * names. They also cover zero timestamps for absent times and the exact error texts for wrongly
 * typed members.
 */
#include "userapi/records.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace cuecard::userapi {
namespace {

template <typename T>
std::string printed(const T& record) {
  // value() is taken on the print result, so a print failure stops the test instead of producing a
  // comparison.
  return base::PrintJSONText(record.ToJSON()).value();
}

TEST(RecordsTest, VersionRoundTripKeepsOrderAndOmitsEmptyFields) {
  PromptVersion version;
  // Members are given in reverse order plus an unknown member, so the expected text shows that
  // printing follows the declared order and that unknown input is dropped.
  ASSERT_TRUE(version
                  .UnmarshalJSON(R"({
    "files": [{"name": "system", "content": "Hi {{name}} & <b>", "isEntrypoint": true, "format": ""},
              {"name": "q1", "content": "a: b", "isEntrypoint": false, "format": "YAML"}],
    "readme": "# Read",
    "modelConfig": {"provider": "ANTHROPIC", "model": "claude", "parameters": {"top_p": 1, "max": 1234567}},
    "decisionSpec": {"questions": {"zeta": {"type": "noul", "criteria": "Is it {{x}}?"}, "alpha": {"type": "score", "criteria": ["low", "high"]}}},
    "outputSchema": {},
    "metadata": {"b": {"value": 3}, "a": 2.5},
    "updatedAt": "2026-01-02T03:04:05.120+02:00",
    "createdAt": "2026-01-02T03:04:05Z",
    "status": "DRAFT",
    "version": "draft-3",
    "unknown": [1, 2]
  })")
                  .ok());
  // The empty outputSchema object counts as a schema here but is absent from the printed text.
  EXPECT_TRUE(version.HasOutputSchema());
  EXPECT_EQ(printed(version), R"({
  "version": "draft-3",
  "status": "DRAFT",
  "createdAt": "2026-01-02T03:04:05Z",
  "updatedAt": "2026-01-02T03:04:05.12+02:00",
  "metadata": {
    "a": 2.5,
    "b": {
      "value": 3
    }
  },
  "modelConfig": {
    "provider": "ANTHROPIC",
    "model": "claude",
    "parameters": {
      "max": 1234567,
      "top_p": 1
    }
  },
  "readme": "# Read",
  "files": [
    {
      "name": "system",
      "content": "Hi {{name}} \u0026 \u003cb\u003e",
      "isEntrypoint": true
    },
    {
      "name": "q1",
      "content": "a: b",
      "isEntrypoint": false,
      "format": "YAML"
    }
  ],
  "decisionSpec": {
    "questions": {
      "zeta": {
        "type": "noul",
        "criteria": "Is it {{x}}?"
      },
      "alpha": {
        "type": "score",
        "criteria": [
          "low",
          "high"
        ]
      }
    }
  }
}
)");
}

TEST(RecordsTest, AbsentFieldsPrintTheirZeroForms) {
  PromptVersion version;
  // Explicit nulls for the two optional records leave them absent rather than default-constructed.
  ASSERT_TRUE(version.UnmarshalJSON(R"({"version": "1.0.0", "decisionSpec": null, "modelConfig": null})").ok());
  EXPECT_FALSE(version.HasOutputSchema());
  EXPECT_FALSE(version.ModelConfig.has_value());
  EXPECT_FALSE(version.DecisionSpec.has_value());
  // Absent timestamps print as the zero instant and absent metadata as null, while files prints as
  // an empty array.
  EXPECT_EQ(printed(version), R"({
  "version": "1.0.0",
  "status": "",
  "createdAt": "0001-01-01T00:00:00Z",
  "updatedAt": "0001-01-01T00:00:00Z",
  "metadata": null,
  "readme": "",
  "files": []
}
)");

  ModelConfig config;
  ASSERT_TRUE(config.UnmarshalJSON(R"({"provider": "OPENAI", "model": "gpt"})").ok());
  // A missing parameters member stays null and is printed as null, not left out.
  EXPECT_EQ(printed(config), "{\n  \"provider\": \"OPENAI\",\n  \"model\": \"gpt\",\n  \"parameters\": null\n}\n");
}

TEST(RecordsTest, PromptAndPageForms) {
  PromptsPage page;
  // The first entry spells its key Name and the second repeats name, testing case-insensitive
  // matching and last-value-wins; the names decoded are greet and decide.
  ASSERT_TRUE(page.UnmarshalJSON(R"({"total": 5, "data": [
      {"Name": "greet", "description": "", "visibility": "PRIVATE", "kind": "", "createdAt": "2025-03-01T09:15:02.48113Z"},
      {"name": "first", "name": "decide", "kind": "SYSTEM_ONE", "updatedAt": "2025-03-01T10:00:00-05:00"}]})")
                  .ok());
  ASSERT_EQ(page.Data.size(), 2u);
  EXPECT_EQ(page.Data[1].Name, "decide");
  // The first prompt's empty kind is omitted while its empty description is still printed.
  EXPECT_EQ(printed(page), R"({
  "data": [
    {
      "name": "greet",
      "description": "",
      "visibility": "PRIVATE",
      "createdAt": "2025-03-01T09:15:02.48113Z",
      "updatedAt": "0001-01-01T00:00:00Z"
    },
    {
      "name": "decide",
      "description": "",
      "visibility": "",
      "kind": "SYSTEM_ONE",
      "createdAt": "0001-01-01T00:00:00Z",
      "updatedAt": "2025-03-01T10:00:00-05:00"
    }
  ],
  "total": 5
}
)");
}

TEST(RecordsTest, PinsAndAccount) {
  PromptToolPin pin;
  ASSERT_TRUE(pin.UnmarshalJSON(R"({"alias": "find", "toolVersion": {"version": "1.2.0", "status": "PUBLISHED",
      "modelDescription": "Searches", "tool": {"name": "search", "workspace": {"name": "tools"}}}})")
                  .ok());
  // Ref joins the workspace and tool names, here giving @tools/search.
  EXPECT_EQ(pin.ToolVersion.Tool.Ref(), "@tools/search");
  EXPECT_EQ(printed(pin), R"({
  "alias": "find",
  "toolVersion": {
    "version": "1.2.0",
    "status": "PUBLISHED",
    "modelDescription": "Searches",
    "tool": {
      "name": "search",
      "workspace": {
        "name": "tools"
      }
    }
  }
}
)");
  Me me;
  ASSERT_TRUE(me.UnmarshalJSON(R"({"email": "a@b.c", "id": "u1"})").ok());
  // Printed in declared order, id before email, although received the other way round.
  EXPECT_EQ(printed(me), "{\n  \"id\": \"u1\",\n  \"email\": \"a@b.c\"\n}\n");
}

TEST(RecordsTest, DecodeErrors) {
  struct Case {
    std::string name;
    std::string raw;
    std::string error;
  } cases[] = {
      {"string for bool", R"({"files": [{"isEntrypoint": "yes"}]})",
       "json: cannot unmarshal string into Go value of type bool"},
      {"files not a list", R"({"files": {}})",
       "json: cannot unmarshal object into Go value of type []userapi.PromptFile"},
      {"timestamp not RFC 3339", R"({"createdAt": "yesterday"})",
       "parsing time \"yesterday\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"yesterday\" as \"2006\""},
      {"timestamp not a string", R"({"updatedAt": 5})", "Time.UnmarshalJSON: input is not a JSON string"},
      {"metadata not an object", R"({"metadata": [1]})",
       "json: cannot unmarshal array into Go value of type map[string]interface {}"},
      {"decision spec not an object", R"({"decisionSpec": "q"})",
       "json: cannot unmarshal string into Go value of type generator.DecisionSpec"},
  };
  // Each case decodes into a fresh PromptVersion so no earlier case leaves state behind, and its
  // error text must match exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PromptVersion version;
    auto status = version.UnmarshalJSON(c.raw);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.error);
  }
  PromptsPage page;
  // Checked on a PromptsPage because total is its member; the value 1.5 fails the integer field.
  auto status = page.UnmarshalJSON(R"({"total": 1.5})");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "json: cannot unmarshal number 1.5 into Go value of type int");
}

}  // namespace
}  // namespace cuecard::userapi
