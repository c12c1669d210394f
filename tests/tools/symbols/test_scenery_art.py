#!/usr/bin/env python3
"""The scenery's pictures as the symbols' writer asks for them: every image clip of the
course's artwork and every scenery timeline drawn, the finer picture of an image clip the
same picture at its size, each state the game sends a timeline to a picture of its own,
nothing placed in them but image clips, and no layer of the pen they are drawn with
holding overlapping shapes of different fills.

    test_scenery_art.py --symbols DIR   (the folder of Symbols.json and the art package)
"""

import argparse
import json
import os
import sys
import unittest

sys.dont_write_bytecode = True

IMAGE_GROUPS = {
    "tortoise parts": ["T_chasis1", "T_chasis2", "T_chasis3", "T_head", "T_inring1", "T_ring1", "T_ring2",
                       "T_ring3", "T_rod", "T_screw1", "T_screw2", "T_screw3", "T_shell1", "T_shell2", "T_shell3",
                       "T_shell4", "T_tail", "T_top1", "T_top2", "tortoisebitmap", "brokenshellbitmap"],
    "whale": ["whalebitmap", "whaleflume", "whalematte", "whaleripple", "whalesplash"],
    "fish": ["fishbluebitmap", "fishorangebitmap", "fishtailbluebitmap", "fishtailorangebitmap"],
    "temple heads": ["Aztec", "Aztec_head", "Aztec_head2"],
    "barn": ["barnback", "barncover", "barndoor"],
    "balloon": ["Balloon", "Balloonmask", "balloonnoball"],
    "truck": ["truckback", "truckbitmap", "Truckdoor01"],
    "toads": ["toad1", "toad2", "toad3"],
    "lilies": ["Lily01", "Lily02"],
    "lake": ["lakebottom", "laketop"],
    "ski lift and slope": ["Skilift", "skilift_matte", "skislopedetails"],
    "rockets": ["bigrocketbitmap", "Rocketship"],
    "mattes": ["colmatt03", "domematte", "domematte02", "waterfallmatte"],
    "other course artwork": ["airductbitmaps", "bitmap", "Bridge01", "Cave", "Circus_tent", "City_lift02",
                             "cloudgraphic", "cowhedge", "cranearm", "Craters", "dropletbitmap", "quirenedge",
                             "Fountainbitmap", "frozenripple", "Graise1", "Graise2", "icecap", "jumplevel3bitmap",
                             "jumplevelbitmap", "periscope", "Sand", "Submarine", "Tongue", "torpedo_small",
                             "tubeliftbitmap", "Volcanobitmap"],
}

# The course and scenery timelines, by their classes without the package.
SCENERY_TIMELINES = [
    "airduct_415", "airducts_23", "banks_291", "boost_224", "craterblock_433", "cropsborder_448",
    "hengeportal_441", "lakeborders_475", "liftdisc_459", "liftplain_419", "lightpath_147", "lightplatform_454",
    "portals_442", "torpedoplatform_478", "airductarrowfade_22", "airriser_332", "quiren_water_3", "aztecmove_91",
    "block01_move_21", "city_100", "cityliftdown_128", "citymove_99", "crator_126", "quiren_lift_4", "museum_95",
    "rocketshiptakeoff_153", "sand_hole_29", "event_field_30", "mixer_302", "ski_movie_47", "tonguemove_102",
    "torpedo_seq_372", "Birdanim_132", "lilypads_48", "boostUp_223", "cloud2_44", "balloon_rise_140",
    "RobotArmAnim_90", "conveyor_412", "cloud_52", "cloudsmall_51", "skilift_loop_57", "hotspringarrowmove_77",
    "airduct_wavemove_27", "quiren_wavemove_14", "quiren_wavemove2_16", "cowheadbob_39"]
TOP_LEVEL_TIMELINES = ["Airriser", "Portalanim"]

# States whose picture is by design the rest picture, and why.
LOOKS_AT_REST = {
    ("Glimmerhop_fla.tonguemove_102", "tucked"): "the tongue tucked in is how the mouth rests",
    ("Glimmerhop_fla.torpedo_seq_372", "start"): "a run begun after the torpedo's holes holds it here, "
                                                  "over the course, so it shows nothing",
    ("Glimmerhop_fla.block01_move_21", "bottom"): "the bottom is the rest frame itself",
    ("Glimmerhop_fla.balloon_rise_140", "inflate"): "the balloon rests here until it is set going",
}


def standing(pictures, frame):
    """The picture that stands on `frame`: the one given last at or before it."""
    given = [f for f in pictures if f <= frame]
    return pictures[max(given)] if given else None


class SceneryArt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(SYMBOLS, "Symbols.json"), encoding="utf-8") as source:
            cls.manifest = json.load(source)
        cls.symbols = {s["class"]: s for s in cls.manifest["symbols"]}
        cls.images = {}
        for names in IMAGE_GROUPS.values():
            for name in names:
                cls.images[name] = art.pictures(name, "image", 2, cls.manifest)

    def timeline(self, qualified):
        symbol = self.symbols[qualified]
        return art.pictures(qualified, "timeline", symbol.get("frames", 1), self.manifest)

    def bounds(self, picture):
        """The box (x0, y0, x1, y1) of a picture's shapes and of the symbols it places."""
        xs, ys = [], []
        for part in picture:
            if "shape" in part:
                for step in part["shape"]["path"]:
                    if step[0] in ("move", "line", "curve"):
                        xs += [v / 20.0 for v in step[1::2]]
                        ys += [v / 20.0 for v in step[2::2]]
            elif "symbol" in part:
                placed = part["symbol"]
                inner = art.pictures(placed["name"], "image", 2, self.manifest)
                x0, y0, x1, y1 = self.bounds(inner[1])
                xs += [placed["x"] + x0 * placed["scaleX"], placed["x"] + x1 * placed["scaleX"]]
                ys += [placed["y"] + y0 * placed["scaleY"], placed["y"] + y1 * placed["scaleY"]]
        return min(xs), min(ys), max(xs), max(ys)

    def test_every_image_clip_of_the_scenery_has_both_pictures_and_no_two_are_alike(self):
        seen = {}
        for group, names in IMAGE_GROUPS.items():
            for name in names:
                with self.subTest(group=group, name=name):
                    drawn = self.images[name]
                    self.assertIsNotNone(drawn, "left a flat box")
                    self.assertEqual(sorted(drawn), [1, 2])
                    self.assertTrue(drawn[1] and drawn[2], "a frame shows nothing")
                    self.assertFalse(drawn[1] == drawn[2], "the finer picture adds nothing")
                    for frame in (1, 2):
                        key = json.dumps(drawn[frame], sort_keys=True)
                        self.assertFalse(key in seen, "frame %d is the picture of %s" % (frame, seen.get(key)))
                        seen[key] = name

    def test_the_finer_picture_is_the_same_picture_at_the_same_size(self):
        for names in IMAGE_GROUPS.values():
            for name in names:
                with self.subTest(name=name):
                    x0, y0, x1, y1 = self.bounds(self.images[name][1])
                    f0, g0, f1, g1 = self.bounds(self.images[name][2])
                    size = max(x1 - x0, y1 - y0)
                    for standard, fine in ((x0, f0), (y0, g0), (x1, f1), (y1, g1)):
                        self.assertLess(abs(standard - fine), 0.12 * size + 0.5,
                                        "frame 1 %s, frame 2 %s" % ((x0, y0, x1, y1), (f0, g0, f1, g1)))

    def test_every_scenery_timeline_and_the_clips_placed_in_it_are_drawn(self):
        def inline_children(path, children):
            for child in children:
                if "children" in child or "frames" in child:
                    yield path + "." + child["name"], child
                    yield from inline_children(path + "." + child["name"], child.get("children", []))

        for qualified in ["Glimmerhop_fla." + name for name in SCENERY_TIMELINES] + TOP_LEVEL_TIMELINES:
            with self.subTest(timeline=qualified):
                drawn = self.timeline(qualified)
                self.assertIsNotNone(drawn, "left a flat box")
                self.assertIn(1, drawn, "no picture for the first frame")
                self.assertTrue(any(drawn.values()), "it never shows anything")
                frames = self.symbols[qualified].get("frames", 1)
                self.assertTrue(all(1 <= frame <= frames for frame in drawn), sorted(drawn))
                for path, child in inline_children(qualified, self.symbols[qualified].get("children", [])):
                    self.assertIsNotNone(art.pictures(path, "timeline", child.get("frames", 1), self.manifest),
                                         "%s is left a flat box" % path)

    def test_each_state_a_timeline_is_sent_to_shows_a_picture_other_than_its_rest(self):
        for name in SCENERY_TIMELINES + TOP_LEVEL_TIMELINES:
            qualified = name if name in TOP_LEVEL_TIMELINES else "Glimmerhop_fla." + name
            symbol = self.symbols[qualified]
            scripts = symbol.get("scripts", {})
            # A clip rests where its first stop is: frame 1, or frame 2 for those that
            # leave frame 1 at once.
            rest = 1 if scripts.get("1") == "stop" or "1" not in scripts and scripts.get("2") != "stop" else 2
            drawn = self.timeline(qualified)
            at_rest = json.dumps(standing(drawn, rest), sort_keys=True)
            for label, frame in symbol.get("labels", {}).items():
                if (qualified, label) in LOOKS_AT_REST:
                    continue
                with self.subTest(timeline=qualified, label=label):
                    self.assertFalse(json.dumps(standing(drawn, frame), sort_keys=True) == at_rest,
                                     "frame %d looks as the rest frame %d" % (frame, rest))

    def test_a_shape_over_one_of_another_fill_is_drawn_in_a_layer_above_it(self):
        # Within one shape, contours of different fills that overlap are drawn by the
        # engine and by the SVG renderer in different orders.
        from art import pen as P
        cases = [
            ("an oval over a box", [("rect", (0, 0, 10, 10), "#ff0000"), ("oval", (10, 5, 4, 4), "#0000ff")], 2),
            ("boxes side by side", [("rect", (0, 0, 10, 10), "#ff0000"), ("rect", (10, 0, 10, 10), "#0000ff")], 1),
            ("one fill over itself", [("rect", (0, 0, 10, 10), "#ff0000"), ("oval", (10, 5, 4, 4), "#ff0000")], 1),
            ("a box inside a box", [("rect", (0, 0, 10, 10), "#ff0000"), ("rect", (2, 2, 3, 3), "#00ff00")], 2),
            ("apart, then over the first", [("rect", (0, 0, 4, 4), "#ff0000"), ("rect", (9, 0, 4, 4), "#00ff00"),
                                             ("rect", (2, 2, 4, 4), "#0000ff")], 2),
        ]
        for name, shapes, layers in cases:
            with self.subTest(case=name):
                pen = P.Pen()
                ink = pen.layer()
                for kind, values, fill in shapes:
                    getattr(ink, kind)(*values, fill)
                picture = pen.picture()
                self.assertEqual(len(picture), layers)
                self.assertEqual(sum(len(part["shape"]["fills"]) for part in picture), len(shapes))

    def test_pictures_place_only_image_clips(self):
        # A timeline placed inside a picture would be a second instance of a scripted
        # class, whose frame scripts (random start frames among them) change the run.
        pictures = [drawn for drawn in self.images.values()]
        pictures += [self.timeline("Glimmerhop_fla." + name) for name in SCENERY_TIMELINES]
        pictures += [self.timeline(name) for name in TOP_LEVEL_TIMELINES]
        for drawn in pictures:
            for frame, picture in drawn.items():
                for part in picture or []:
                    if "symbol" in part:
                        with self.subTest(placed=part["symbol"]["name"]):
                            self.assertEqual(self.symbols[part["symbol"]["name"]]["kind"], "image")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--symbols", required=True)
    options, rest = parser.parse_known_args()
    SYMBOLS = options.symbols
    sys.path.insert(0, SYMBOLS)
    import art  # noqa: E402  (the art package of the symbols' folder)
    unittest.main(argv=[sys.argv[0]] + rest)
