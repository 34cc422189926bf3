"""Metadata of every value kind, the output schema and the model configuration."""

import unittest

import pygen_support

gen = pygen_support.load("metadata")

# key: (value, exact Python type or None when only the value matters)
EXPECTED = {
    "author": ('Ada "the" Lovelace \\ one\nline two\ttab\r', str),
    "retries": (5, int),
    "ratio": (2.5, float),
    "enabled": (True, bool),
    "plain_number": (5, int),
    "plain_fraction": (2.5, float),
    "tiny": (1e-05, float),
    "big": (1234567.5, float),
    "huge": (1e21, float),
    "negative": (-3, int),
    "plain_string": ("it's {braces} and %s", str),
    "plain_bool": (False, bool),
    "nothing": (None, type(None)),
    "unknown_hint": ("2025-01-01", str),
    "max-tokens": (100, int),
    "class": ("keyword", str),
}
# Objects and lists are written as some text.
AS_TEXT = ["list_value", "no_value"]


class Metadata(unittest.TestCase):
    def setUp(self):
        self.metadata = gen.get_prompt("@acme/configured").metadata

    def test_values_read_back_with_their_types(self):
        for key, (value, kind) in EXPECTED.items():
            with self.subTest(key=key):
                self.assertEqual(self.metadata[key], value)
                self.assertIs(type(self.metadata[key]), kind)
        for key in AS_TEXT:
            with self.subTest(key=key):
                self.assertIsInstance(self.metadata[key], str)

    def test_key_order(self):
        self.assertEqual(
            list(self.metadata), sorted([*EXPECTED, *AS_TEXT]) + ["outputSchema", "version", "modelConfig"]
        )

    def test_output_schema_version_and_model_config(self):
        self.assertEqual(
            self.metadata["outputSchema"],
            {"type": "object", "properties": {"ok": {"type": "boolean"}}, "required": ["ok"]},
        )
        self.assertEqual(self.metadata["version"], "3.1.0")
        # Parameter keys stay camelCase, as the registry has them.
        self.assertEqual(
            self.metadata["modelConfig"],
            {"provider": "openai", "model": "gpt-4o", "parameters": {"maxTokens": 512, "temperature": 0.2, "topP": 1}},
        )

    def test_the_metadata_type_names_every_key(self):
        typed = gen._AcmeConfiguredMetadata
        self.assertEqual(typed.__required_keys__ | typed.__optional_keys__, set(self.metadata))

    def test_prompt_without_metadata_or_model_config(self):
        self.assertEqual(gen.get_prompt("@acme/bare").metadata, {"version": "0.1.0"})


if __name__ == "__main__":
    unittest.main()
