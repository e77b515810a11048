"""Prepares ansible-test's sanity environments from Debian's packages.

ansible-test runs each sanity test in a virtual environment into which it
installs pinned packages from PyPI, which these machines cannot reach. For
each test whose packages Debian's Python already holds, this makes that
environment ahead of time, with the system's packages visible, where
ansible-test looks for it; it prints the names of the other tests, each with
the packages it lacks, one "NAME: reason" a line.

    ansible_sanity_venvs.py PYTHON_VERSION TEST...
"""
import importlib.metadata
import json
import os
import subprocess
import sys

from ansible_test._internal.commands.sanity import hash_pip_commands
from ansible_test._internal.host_configs import NativePythonConfig
from ansible_test._internal.python_requirements import PipInstall, collect_requirements


def missing_packages(commands):
    missing = []
    for command in commands:
        if not isinstance(command, PipInstall):
            continue
        for line in command.requirements + [(None, p) for p in command.packages]:
            for requirement in line[1].splitlines():
                name = requirement.split("#")[0].split(";")[0].split("==")[0].strip()
                if not name:
                    continue
                try:
                    importlib.metadata.version(name)
                except importlib.metadata.PackageNotFoundError:
                    missing.append(name)
    return missing


def prepare(version, name):
    python = NativePythonConfig(version=version, path=sys.executable)
    # The import test makes its environments ("import.module", "import.plugin") minimal.
    commands = collect_requirements(python=python, controller=True, ansible=False,
                                    cryptography=False, coverage=False, virtualenv=False,
                                    minimize=name.startswith("import."), command=None,
                                    sanity=name)
    missing = missing_packages(commands)
    if missing:
        test = name.split(".")[0]
        print("%s: Debian's Python lacks %s" % (test, ", ".join(sorted(set(missing)))))
        return
    label = "sanity.%s" % name if commands else "sanity"
    path = os.path.join(os.path.expanduser("~/.ansible/test/venv"), label, version,
                        hash_pip_commands(commands))
    if os.path.exists(os.path.join(path, "marker.txt")):
        return
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", path],
                   check=True)
    with open(os.path.join(path, "meta.install.json"), "w") as f:
        f.write(json.dumps([c.serialize() for c in commands], indent=4))
    with open(os.path.join(path, "meta.yaml.json"), "w") as f:
        import yaml
        f.write(json.dumps(hasattr(yaml, "CSafeLoader")))
    open(os.path.join(path, "marker.txt"), "w").close()


if __name__ == "__main__":
    for test in sys.argv[2:]:
        prepare(sys.argv[1], test)
