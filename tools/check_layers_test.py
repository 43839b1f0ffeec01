#!/usr/bin/env python3
"""The layer check over small trees: what it fails, what it lets through."""

import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


class LayerCheckTest(unittest.TestCase):
    def tree(self, files):
        holder = tempfile.TemporaryDirectory()
        self.addCleanup(holder.cleanup)
        root = holder.name
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return root

    def run_check(self, root, exceptions=None):
        out = io.StringIO()
        faults = check_layers.check(root, exceptions or {}, out)
        return faults, out.getvalue()

    def test_includes_are_judged_by_the_layer_of_the_file_they_resolve_to(self):
        # (including file, its include line, upward?)
        cases = [
            ("app/utils/a.cpp", '#include "screens/player.h"', True),
            ("app/utils/a.h", '  #  include <services/prefs.h>', True),
            ("app/models/m.h", '#include "services/prefs.h"', True),
            ("app/widgets/home/w.cpp", '#include "../../screens/player.h"', True),
            ("app/core/c.cpp", '#include "utils/clock.h"', True),
            ("app/screens/s.cpp", '#include "services/prefs.h"', False),
            ("app/services/p.cpp", '#include "l10n/texts.h"', False),   # beside services
            ("app/models/m.cpp", '#include "channels/codec.h"', False),  # platform is beside models
            ("app/screens/s2.cpp", '#include "s.h"', False),              # own folder
            ("app/main.cpp", '#include "screens/player.h"', False),
            ("app/utils/b.cpp", '#include <QString>', False),
            ("app/utils/c.cpp", '#include "b.moc"', False),               # generated, not in the tree
            ("app/utils/d.cpp", '// #include "screens/player.h"', False),
        ]
        base = {
            "app/screens/player.h": "",
            "app/screens/s.h": "",
            "app/services/prefs.h": "",
            "app/l10n/texts.h": "",
            "app/utils/clock.h": "",
            "platform/channels/codec.h": "",
        }
        for path, line, upward in cases:
            with self.subTest(path=path, line=line):
                root = self.tree(dict(base, **{path: "\n" + line + "\n"}))
                faults, out = self.run_check(root)
                self.assertEqual(faults, 1 if upward else 0, out)
                if upward:
                    self.assertIn(path + ":2:", out)

    def test_a_listed_exception_passes_and_a_stale_one_fails(self):
        root = self.tree({
            "app/utils/a.cpp": '#include "screens/player.h"\n',
            "app/screens/player.h": "",
        })
        listed = {("app/utils/a.cpp", "app/screens/player.h"): "reason"}
        self.assertEqual(self.run_check(root, listed)[0], 0)

        stale = dict(listed)
        stale[("app/utils/gone.cpp", "app/screens/player.h")] = "reason"
        faults, out = self.run_check(root, stale)
        self.assertEqual(faults, 1)
        self.assertIn("app/utils/gone.cpp: no longer includes app/screens/player.h", out)

    def test_every_layer_folder_is_in_the_table_once(self):
        folders = [f for _, fs in check_layers.LAYERS for f in fs]
        self.assertEqual(len(folders), len(set(folders)))
        app = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "app")
        for name in sorted(os.listdir(app)):
            if os.path.isdir(os.path.join(app, name)) and name != "assets":
                with self.subTest(folder=name):
                    self.assertIn("app/" + name, folders)


if __name__ == "__main__":
    unittest.main()
