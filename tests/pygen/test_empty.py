"""A project whose prompts map is empty."""

import typing
import unittest

import pygen_support

gen = pygen_support.load("empty", without=("pydantic",))


class EmptyModule(unittest.TestCase):
    def test_no_prompt_name_is_valid(self):
        self.assertEqual(typing.get_args(gen.PromptName), (None,))

    def test_every_name_is_unknown(self):
        for name in ("@acme/greeting", ""):
            with self.subTest(name=name):
                with self.assertRaises(KeyError):
                    gen.get_prompt(name)


if __name__ == "__main__":
    unittest.main()
