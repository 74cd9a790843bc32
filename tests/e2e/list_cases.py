"""Prints every test case in the test_*.py modules of a folder, so that CMake can
register each case as a test of its own: one line per case and X server, the
case's id, the server's name (empty for the plain server) and the options of
tests/tools/with-xvfb that make that server, separated by "|".

A test class chooses its servers with an attribute XVFB_SERVERS, a dict from
name to options; without it, each case runs once on the plain server."""

import sys
import unittest


def cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from cases(item)
        else:
            yield item


def servers(case):
    return getattr(type(case), "XVFB_SERVERS", {"": ()})


folder = sys.argv[1]
sys.path.insert(0, folder)
loader = unittest.TestLoader()
suite = loader.discover(folder, pattern="test_*.py", top_level_dir=folder)
if loader.errors:
    sys.exit("cannot load the end-to-end tests:\n" + "\n".join(loader.errors))
for case in cases(suite):
    for name, options in servers(case).items():
        print("|".join((case.id(), name, " ".join(options))))
