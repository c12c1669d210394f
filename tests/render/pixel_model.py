"""What the numpy pixel models share: running the render tests' case writer into a
folder beside the test executable, reading its manifest and its stored pixels, and
comparing a model's result with the stored one."""

import argparse
import contextlib
import os
import subprocess
import tempfile

import numpy as np


def load(folder, name, width, height):
    data = np.fromfile(os.path.join(folder, name), dtype="<u4")
    return data.reshape(height, width).astype(np.int64)


@contextlib.contextmanager
def written_cases(folder_variable, gtest_filter):
    """The folder the case writer (the render tests named by --render-tests, whose
    `gtest_filter` writes into the folder named by `folder_variable`) filled, and the
    manifest's lines, split into fields."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--render-tests", required=True)
    render_tests = parser.parse_args().render_tests
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(render_tests))) as folder:
        env = dict(os.environ, **{folder_variable: folder})
        subprocess.run([render_tests, "--gtest_filter=" + gtest_filter], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, "cases.txt")) as manifest:
            yield folder, [line.split() for line in manifest if line.strip()]


def report(what, actual, expected):
    """Prints the first differing pixel; answers whether all agree."""
    bad = np.argwhere(actual != expected)
    if not len(bad):
        return True
    y, x = bad[0]
    print(f"{what}: {len(bad)} pixels differ, first at ({x}, {y}): "
          f"{int(actual[y, x]):08x} != model {int(expected[y, x]):08x}")
    return False


class Tally:
    """Counts the cases that agree and those that do not; `exit_code` prints the count."""

    def __init__(self):
        self.passed = self.failed = 0

    def add(self, agrees):
        if agrees:
            self.passed += 1
        else:
            self.failed += 1

    def exit_code(self):
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed or not self.passed else 0
