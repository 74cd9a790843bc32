"""Prints the id of every test case in the test_*.py modules of a folder, one a
line, so that CMake can register each case as a test of its own."""

import sys
import unittest


def case_ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from case_ids(item)
        else:
            yield item.id()


folder = sys.argv[1]
sys.path.insert(0, folder)
loader = unittest.TestLoader()
suite = loader.discover(folder, pattern="test_*.py", top_level_dir=folder)
if loader.errors:
    sys.exit("cannot load the end-to-end tests:\n" + "\n".join(loader.errors))
print("\n".join(case_ids(suite)))
