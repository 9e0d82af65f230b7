# What the module's tests share: the programs and files ctest names in the
# environment, and running vellamond-cli beside the module.
import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

CLI = os.environ["VELLAMOND_CLI"]
FIXTURES = Path(os.environ["VELLAMOND_FIXTURES"])
SAMPLE = Path(os.environ["VELLAMOND_SAMPLE_DATABASE"])


def cli(*args, check=True):
    """vellamond-cli's result; with `check`, a failure fails the test."""
    done = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"vellamond-cli {' '.join(map(str, args))}: {done.stderr}")
    return done


def cli_message(*args):
    """The one-line message vellamond-cli prints for a failed command."""
    done = cli(*args, check=False)
    assert done.returncode != 0, done.stdout
    return done.stderr.splitlines()[0].removeprefix("vellamond-cli: ")


def password_args(password):
    return ["--password", password] if password else []


def dump(path, table, password=None):
    return [json.loads(line) for line in cli("dump", path, table, *password_args(password)).stdout.split("\n") if line]


def fixtures_present():
    """Whether the fixtures are there; their absence fails the run unless it is allowed."""
    if (FIXTURES / "manifest.json").exists():
        return True
    if os.environ.get("VELLAMOND_WITHOUT_FIXTURES") == "1":
        return False
    raise AssertionError(f"no fixtures at {FIXTURES}; set VELLAMOND_WITHOUT_FIXTURES=1 to skip them")


needs_fixtures = pytest.mark.skipif(not fixtures_present(), reason=f"no fixtures at {FIXTURES}")


def fixture_files():
    """(path, password) of every database the fixtures' manifest lists."""
    if not fixtures_present():
        return []
    files = json.loads((FIXTURES / "manifest.json").read_text())["files"]
    return [(FIXTURES / f["path"], f["password"]) for f in files]


@pytest.fixture
def sample(tmp_path):
    """A copy of the sample database to write to."""
    copy = tmp_path / "sample.mdb"
    shutil.copyfile(SAMPLE, copy)
    return copy
