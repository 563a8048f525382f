#!/usr/bin/env python3
"""What the README's two commands cost on a fresh machine: the Debian packages each installs
(what apt-get would install on Debian's base system alone, simulated with apt-get -s) and, on a
fresh clone of this repository, the time of the build part of each: `make programs` (what
`make run` builds before its first screen) and then `make build` (what `make test` adds before
its tests run). The packages must be installed here already, so that no time goes to apt.

Usage: scripts/measure-setup.py [JOBS]"""
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def package_set(name):
    out = subprocess.run([os.path.join(ROOT, "scripts", "install-deps.sh"), "--list", name],
                         check=True, capture_output=True, text=True).stdout
    return out.split()


def base_system_status(path):
    """A dpkg status file of the installed packages of priority required and important and what
    they depend on: the base system every Debian machine has."""
    with open("/var/lib/dpkg/status") as f:
        stanzas = [s for s in f.read().split("\n\n") if s.strip()]
    installed, provides = {}, {}
    for s in stanzas:
        if "\nStatus: install ok installed" not in "\n" + s:
            continue
        name = re.search(r"^Package: (\S+)", s, re.M).group(1)
        installed[name] = s
        m = re.search(r"^Provides: (.*)$", s, re.M)
        for virtual in (m.group(1).split(",") if m else []):
            provides.setdefault(virtual.split()[0], []).append(name)

    def depends(s):
        for field in ("Depends", "Pre-Depends"):
            m = re.search(r"^%s: (.*)$" % field, s, re.M)
            for alternatives in (m.group(1).split(",") if m else []):
                for one in alternatives.split("|"):
                    yield one.split()[0].split(":")[0]

    base = {n for n, s in installed.items()
            if re.search(r"^Priority: (required|important)$", s, re.M)}
    todo = list(base)
    while todo:
        for dep in depends(installed[todo.pop()]):
            for name in [dep] if dep in installed else provides.get(dep, []):
                if name in installed and name not in base:
                    base.add(name)
                    todo.append(name)
    with open(path, "w") as f:
        f.write("\n\n".join(installed[n] for n in sorted(base)) + "\n\n")
    return len(base)


def would_install(status, packages):
    out = subprocess.run(["apt-get", "-s", "-o", "Dir::State::status=" + status, "install",
                          "--no-install-recommends"] + packages,
                         capture_output=True, text=True).stdout
    return sorted(set(re.findall(r"^Inst (\S+)", out, re.M)))


def installed_size_mb(packages):
    if not packages:
        return 0
    out = subprocess.run(["apt-cache", "show", "--no-all-versions"] + packages,
                         capture_output=True, text=True).stdout
    return sum(int(k) for k in re.findall(r"^Installed-Size: (\d+)", out, re.M)) / 1024


def timed(command, cwd):
    start = time.monotonic()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    jobs = sys.argv[1] if len(sys.argv) > 1 else str(os.cpu_count() or 2)
    with tempfile.TemporaryDirectory() as work:
        status = os.path.join(work, "status")
        base = base_system_status(status)
        run = would_install(status, package_set("run"))
        test = would_install(status, package_set("test"))
        more = sorted(set(test) - set(run))
        print(f"packages on a base system of {base} packages (apt-get -s):")
        print(f"  install-deps.sh run:  {len(run)} packages, {installed_size_mb(run):.0f} MB")
        print(f"  install-deps.sh test: {len(more)} more packages, "
              f"{installed_size_mb(more):.0f} MB more ({installed_size_mb(test):.0f} MB in all)")

        clone = os.path.join(work, "clone")
        subprocess.run(["git", "clone", "-q", ROOT, clone], check=True)
        programs = timed(["make", "programs", "JOBS=" + jobs], clone)
        rest = timed(["make", "build", "JOBS=" + jobs], clone)
        print(f"build on a fresh clone, JOBS={jobs}:")
        print(f"  make run's build (the two programs):            {programs:.0f} s")
        print(f"  make test's build after it (tests, benchmarks): {rest:.0f} s")


if __name__ == "__main__":
    main()
