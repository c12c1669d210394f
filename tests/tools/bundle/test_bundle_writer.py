"""Tests of bundlewrite: the container's folders, the Info.plist keys read
back by plistlib, the descriptor document read back by an XML parser, the
configuration file and the files placed in the bundle and the container."""

import argparse
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLEWRITE = None


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class Container(unittest.TestCase):
    def make(self, description):
        parent = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, parent)
        result = subprocess.run([BUNDLEWRITE, description, "--into", parent], capture_output=True, text=True)
        return result, parent

    def test_the_container_is_laid_out_as_an_installed_application(self):
        result, parent = self.make(os.path.join(HERE, "landscape-app.json"))
        self.assertEqual(result.returncode, 0, result.stderr)
        root = result.stdout.strip()
        self.assertEqual(os.path.dirname(root), parent)
        self.assertTrue(os.path.basename(root).startswith("Putter-container-"))
        for folder in ("Putter.app", "Documents", "Library/Caches", "Library/Preferences", "tmp"):
            self.assertTrue(os.path.isdir(os.path.join(root, folder)), folder)
        bundle = os.path.join(root, "Putter.app")

        with open(os.path.join(bundle, "Info.plist"), "rb") as f:
            info = plistlib.load(f)
        self.assertEqual(info, {
            "CFBundleIdentifier": "test.glimmerhop.Putter",
            "CFBundleShortVersionString": "2.1",
            "CTInitialWindowContent": "Putter.swf",
            "CTAspectRatio": "landscape",
            "CTMaxSWFMajorVersion": 41,
            "UIStatusBarHidden": False,
            "Extensions": ["test.extension.one", "test.extension.two"],
            "CFBundleExecutable": "Putter",
        })

        descriptor = ElementTree.parse(os.path.join(bundle, "META-INF", "Hesk", "application.xml")).getroot()
        ns = "{urn:test:application:3.5}"
        self.assertEqual(descriptor.tag, ns + "application")
        self.assertEqual(descriptor.find(ns + "id").text, "test.glimmerhop.Putter")
        self.assertEqual(descriptor.find(ns + "versionNumber").text, "2.1")
        self.assertEqual(descriptor.find(ns + "initialWindow/" + ns + "content").text, "Putter.swf")

        self.assertEqual(read_file(os.path.join(bundle, "mm.cfg")), b"ErrorReportingEnable=1\nTraceOutputFileEnable=1\n")
        movie = read_file(os.path.join(bundle, "Putter.swf"))
        self.assertEqual(movie[:4], b"ZWS\x0d")
        self.assertEqual(read_file(os.path.join(bundle, "assets", "notes.txt")), b"a < b & c")
        self.assertEqual(read_file(os.path.join(bundle, "assets", "blob.bin")), b"\x00\xff\x10")
        self.assertEqual(read_file(os.path.join(root, "Documents", "save.dat")),
                         read_file(os.path.join(HERE, "landscape-app.json")))
        self.assertEqual(read_file(os.path.join(root, "Library", "Preferences", "settings.txt")), b"volume=3\n")

    def test_an_empty_description_writes_only_the_executable_key(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            f.write("{}")
        self.addCleanup(os.remove, f.name)
        result, _ = self.make(f.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        bundle = os.path.join(result.stdout.strip(), "TestApp.app")
        with open(os.path.join(bundle, "Info.plist"), "rb") as plist:
            self.assertEqual(plistlib.load(plist), {"CFBundleExecutable": "TestApp"})
        self.assertFalse(os.path.exists(os.path.join(bundle, "META-INF")))
        self.assertFalse(os.path.exists(os.path.join(bundle, "mm.cfg")))

    def test_faulty_descriptions_are_refused_with_where_they_fail(self):
        cases = [
            ('{"nmae": "x"}', "unknown key 'nmae'"),
            ('{"info": {"CTMaxSWFMajorVersion": 4.5}}', "info.CTMaxSWFMajorVersion"),
            ('{"descriptor": {"id": "a"}}', "needs the descriptor namespace"),
            ('{"bundle": {"../outside.txt": {"text": "x"}}}', "stays inside"),
            ('{"bundle": {"a.swf": {"scene": {"frames": [{"tags": [{"shap": {}}]}]}}}}', "unknown key 'shap'"),
        ]
        for text, message in cases:
            with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
                f.write(text)
            self.addCleanup(os.remove, f.name)
            result, parent = self.make(f.name)
            self.assertEqual(result.returncode, 1, text)
            self.assertIn(message, result.stderr, text)
            self.assertEqual(os.listdir(parent), [], text)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundlewrite", required=True)
    arguments, rest = parser.parse_known_args()
    BUNDLEWRITE = arguments.bundlewrite
    unittest.main(argv=[sys.argv[0]] + rest)
