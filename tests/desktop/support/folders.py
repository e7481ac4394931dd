"""Fresh folders for one run of the program: the XDG folders, the machine-wide data folder and the
test probe's folder, all under one temporary root that goes when the block is left."""

import datetime
import os
import shutil
import tempfile

IDENTIFIER = "com.celvora.tabulon"


class Folders:
    def __init__(self, data_dir_exists=True):
        self.root = tempfile.mkdtemp(prefix="tabulon-desktop-")
        self.cache = os.path.join(self.root, "cache")
        self.share = os.path.join(self.root, "share")
        self.data = os.path.join(self.root, "data")
        self.probe = os.path.join(self.root, "probe")
        for folder in (self.cache, self.share, os.path.join(self.root, "config"), os.path.join(self.root, "own-home"),
                       self.probe):
            os.makedirs(folder)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        if data_dir_exists:
            os.makedirs(self.data)

    def __enter__(self):
        return self

    def __exit__(self, failure, *_):
        if failure is not None:
            self.show_log_tail()
        self.remove()

    def show_log_tail(self, lines=80):
        """The end of the program's log, for a test that failed: the folders go with the test."""
        try:
            names = sorted(os.listdir(self.log_folder()))
        except OSError:
            return
        for name in names:
            with open(os.path.join(self.log_folder(), name), encoding="utf-8", errors="replace") as f:
                tail = f.read().splitlines()[-lines:]
            print(f"--- the end of the program's log {name}:", *tail, sep="\n", flush=True)

    def env(self, **extra):
        """The test run's environment with these folders, and `extra` over it."""
        env = dict(os.environ)
        # A home of its own too: what the program or WebKit writes under HOME stays in the test.
        env.update(
            HOME=os.path.join(self.root, "own-home"),
            XDG_CACHE_HOME=self.cache,
            XDG_DATA_HOME=self.share,
            XDG_CONFIG_HOME=os.path.join(self.root, "config"),
            XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"),
            TABULON_DATA_DIR=self.data,
            TABULON_TEST_PROBE=self.probe,
            GSETTINGS_BACKEND="memory",
        )
        for key in ("TABULON_LOG", "NO_COLOR"):
            env.pop(key, None)
        env.update(extra)
        return env

    def fresh_account_env(self, home):
        """A new user's environment: HOME the folder `home`, none of the XDG variables set."""
        env = self.env()
        for key in ("XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
            env.pop(key, None)
        env["HOME"] = home
        return env

    def make_home(self, *subfolders):
        """An empty home folder (with `subfolders` made in it); returns its path."""
        home = os.path.join(self.root, "home")
        os.makedirs(os.path.join(home, *subfolders), exist_ok=True)
        return home

    def database(self):
        return os.path.join(self.data, "persistence-1.db")

    def log_folder(self):
        return os.path.join(self.cache, IDENTIFIER)

    def log_text(self):
        """Today's log file."""
        day = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        path = os.path.join(self.log_folder(), "app.log." + day)
        with open(path, encoding="utf-8") as f:
            return f.read()

    def remove(self):
        for path, dirs, _ in os.walk(self.root):
            for d in dirs:
                os.chmod(os.path.join(path, d), 0o755)
        shutil.rmtree(self.root, ignore_errors=True)
