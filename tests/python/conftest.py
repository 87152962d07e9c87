"""Make the freshly built module importable ahead of any installed copy."""
import os
import sys

# PYMIVO_BUILD names another build's module directory (for instance a sanitizer build).
_BUILD = os.environ.get("PYMIVO_BUILD") or os.path.join(os.path.dirname(__file__), "..", "..", "build", "python")
if os.path.isdir(_BUILD):
    sys.path.insert(0, os.path.abspath(_BUILD))
