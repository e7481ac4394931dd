"""A simulated device on a pseudo-terminal (tabulon-device-sim, built beside the program), driven
through its standard input; stopped on leaving the block."""

import os
import re
import subprocess

from support import suite


class Simulator:
    def __init__(self, *args):
        tool = os.path.join(os.path.dirname(suite.BINARY), "..", "..", "tools", "device_simulator", "tabulon-device-sim")
        self.process = subprocess.Popen([tool, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.path = None
        for line in self.process.stdout:
            if line.startswith("TABULON_EXTRA_PORTS="):
                self.path = line.strip().split("=", 1)[1]
                break
        if not self.path:
            self.stop()
            raise AssertionError("the simulator did not say where its terminal is")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def move(self, x, y):
        """Sets both axes' positions."""
        self.command(f"pos 1 {x}")
        self.command(f"pos 2 {y}")

    def _ask(self, text, answer):
        """Sends the command `text` and reads the simulator's one-line answer, which must match the
        pattern `answer`; the match."""
        self.command(text)
        line = self.process.stdout.readline()
        match = re.fullmatch(answer + r"\n", line)
        assert match, f"the simulator answered {line!r} to {text}"
        return match

    def streamed(self):
        """How many position lines the terminal has taken so far."""
        return int(self._ask("count", r"streamed (\d+)").group(1))

    def flood(self, kind, count, bytes_per_second=0):
        """Sends `count` bad lines of `kind` (unrecognized, bad-number, not-utf8, random, too-long, long),
        none lost, as fast as the terminal takes them or at `bytes_per_second`."""
        self.command(f"flood {kind} {count} {bytes_per_second}")

    def flooded(self):
        """(the flood lines the terminal has taken so far, whether the flood is over)."""
        match = self._ask("flooded", r"flooded (\d+)( done)?")
        return int(match.group(1)), match.group(2) is not None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=suite.WAIT)
