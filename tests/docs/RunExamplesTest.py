#!/usr/bin/env python3
"""The example runner catches what it is there to catch: output that differs from what a document
shows, an elision that hides too much, a failing command and a block outside the convention."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import RunExamples  # noqa: E402


class Matching(unittest.TestCase):
    def test_shown_against_printed(self):
        cases = [
            # shown, printed, whether they agree
            (["a", "b"], ["a", "b"], True),
            (["a", "b"], ["a", "b", "c"], False),  # a line more
            (["a", "b"], ["a"], False),  # a line less
            (["a", "b "], ["a", "b"], False),  # trailing space
            (["a", "...", "d"], ["a", "b", "c", "d"], True),
            (["a", "...", "d"], ["a", "d"], True),  # ... stands for no line too
            (["  ...", "d"], ["x", "d"], True),  # an indented ... elides lines too
            (["a", "...", "d"], ["a", "b", "c"], False),  # the line after it must come
            (["took ... s in all"], ["took 3.5 s in all"], True),
            (["took ... s in all"], ["took 3.5 s"], False),
            (["took ... s"], ["took 3.5 s\nmore"], False),  # ... in a line keeps to its line
            (["0x2A46 (a.b)"], ["0x2A46 (aXb)"], False),  # the rest is literal
            (["..."], [], True),
            ([], ["a"], False),
        ]
        for shown, printed, agree in cases:
            with self.subTest(shown=shown, printed=printed):
                self.assertEqual(RunExamples.matches(shown, printed), agree)


class Parsing(unittest.TestCase):
    def test_blocks(self):
        text = "\n".join([
            "```console", "$ echo a \\", "  b", "a b", "$ true", "```",
            "```text", "not run", "```",
            "```console qemu", "$ qemu", "```",
        ])
        examples, errors = RunExamples.parse("doc.md", text)
        self.assertEqual(errors, [])
        self.assertEqual([(e.line, e.command, e.expected, e.needs) for e in examples], [
            (2, "echo a \\\n  b", ["a b"], set()),
            (5, "true", [], set()),
            (11, "qemu", [], {"qemu"}),
        ])

    def test_blocks_outside_the_convention(self):
        cases = [
            ("```\nls\n```", "names what it holds"),
            ("```text\n$ ls\n```", "make it a console block"),
            ("```console\nls\n```", "starts with a command"),
            ("```console slow\n$ ls\n```", "unknown need slow"),
            ("  ```console\n$ ls\n  ```", "at the line's start"),
        ]
        for text, error in cases:
            with self.subTest(text=text):
                _, errors = RunExamples.parse("doc.md", text)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(error, errors[0])


class Running(unittest.TestCase):
    """A document run end to end: each kind of failure is reported, with its line."""

    def run_document(self, text):
        with tempfile.TemporaryDirectory() as work:
            doc = os.path.join(work, "doc.md")
            with open(doc, "w", encoding="utf-8") as out:
                out.write(text)
            top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
            done = subprocess.run([sys.executable, RunExamples.__file__, "--doc", doc, "--top", top,
                                   "--work", work], stdout=subprocess.PIPE, text=True)
            return done.returncode, done.stdout

    def test_failures(self):
        cases = [
            ("```console\n$ printf 'a\\r\\nb\\n'\na\nb\n```\n", None),  # CR LF is a line end
            ("```console\n$ echo ok; echo err >&2\nok\nerr\n```\n", None),
            ("```console\n$ echo a > f\n$ cat f\na\n```\n", None),  # one folder a document
            ("```console\n$ echo 1\n2\n```\n", "doc.md:2: $ echo 1"),
            ("```console\n$ false\n```\n", "exit 1"),
            ("```console\n$ false || echo \"exit $?\"\nexit 1\n```\n", None),
            ("```console ci\n$ scripts/test.sh\n```\n", None),
            ("```console ci\n$ scripts/test.sh --all\n```\n", "is no command"),
            ("```console ci\n$ scripts/test.sh\nok\n```\n", "shows output"),
            ("```console qemu\n$ false\n```\n", None),  # left to a build with QEMU
        ]
        for text, failure in cases:
            with self.subTest(text=text):
                status, out = self.run_document(text)
                self.assertEqual(status, 0 if failure is None else 1, out)
                if failure:
                    self.assertIn(failure, out)


if __name__ == "__main__":
    unittest.main()
