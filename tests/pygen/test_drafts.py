"""Draft prompts warn when they are fetched; published ones do not."""

import unittest

import pygen_support

gen = pygen_support.load("drafts")


class Drafts(unittest.TestCase):
    def test_draft_prompt_warns_at_the_caller(self):
        for _ in range(2):  # every fetch warns, not only the first
            prompt, caught = pygen_support.warned(lambda: gen.get_prompt("@acme/beta"))
            self.assertEqual([str(w.message) for w in caught], ['[cuecard] Warning: prompt "@acme/beta" is a draft version'])
            self.assertIs(caught[0].category, UserWarning)
            # stacklevel 2: the warning points at the code that fetched the prompt.
            self.assertEqual(caught[0].filename, __file__)
            self.assertEqual(prompt.render("main", {"x": 1}), {"prompt": "Beta 1"})

    def test_published_prompt_is_quiet(self):
        _, caught = pygen_support.warned(lambda: gen.get_prompt("@acme/stable"))
        self.assertEqual(caught, [])


if __name__ == "__main__":
    unittest.main()
