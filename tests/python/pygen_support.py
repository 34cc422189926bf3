"""Helpers of the scripts in tests/pygen that run the generated modules.

The driver generates one module per fixture project into the directory named
by CUECARD_PYGEN_MODULES, as gen_<fixture>.py, and runs each script with this
directory and tests/python on the path.
"""

import importlib
import importlib.abc
import os
import sys
import warnings


class _Refuse(importlib.abc.MetaPathFinder):
    """Makes the named top-level packages unimportable."""

    def __init__(self, names):
        self._names = set(names)

    def find_spec(self, fullname, path=None, target=None):
        if fullname.split(".")[0] in self._names:
            raise ImportError(f"{fullname} is refused by the test")
        return None


def load(fixture, without=()):
    """Imports the module generated for a fixture. The packages named in
    `without` cannot be imported while it loads."""
    directory = os.environ["CUECARD_PYGEN_MODULES"]
    if directory not in sys.path:
        sys.path.insert(0, directory)
    refuse = _Refuse(without)
    sys.meta_path.insert(0, refuse)
    try:
        return importlib.import_module("gen_" + fixture)
    finally:
        sys.meta_path.remove(refuse)


def warned(call):
    """Runs call() and returns its result with the warnings it raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, list(caught)


def class_docs(module):
    """The docstrings of the classes the module defines."""
    return [vars(value).get("__doc__") or "" for value in vars(module).values() if isinstance(value, type)]
