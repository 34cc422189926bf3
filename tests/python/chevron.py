"""A stand-in for the chevron package, for the tests only.

The generated Python modules render with chevron, which cannot be installed
here; Debian's pystache renders the same Mustache. Variables are escaped the
way chevron escapes them and missing variables and partials render empty.
"""

import sys

# Appended, not prepended: the interpreter's own site-packages (with its
# pydantic 2) must stay ahead of Debian's.
_DEBIAN_PACKAGES = "/usr/lib/python3/dist-packages"
if _DEBIAN_PACKAGES not in sys.path:
    sys.path.append(_DEBIAN_PACKAGES)

import pystache  # noqa: E402


def _escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def render(template, data=None, partials_dict=None):
    renderer = pystache.Renderer(partials=dict(partials_dict or {}), escape=_escape, missing_tags="ignore")
    return renderer.render(template, {} if data is None else data)
