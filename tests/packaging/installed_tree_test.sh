#!/usr/bin/env bash
# What `cmake --install` puts under a prefix, and that the installed programs
# work from there: exactly the expected files (nothing of the tests or the
# benchmarks), each program's --version, and pmrctl on the installed demo.
#   installed_tree_test.sh BUILD_DIR VERSION
set -euo pipefail

build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"

expected="bin/pmrcfg
bin/pmrctl
lib/systemd/system/pmrport-sim.service
sbin/pmrport-sim
share/applications/org.example.pmrcfg.desktop
share/bash-completion/completions/pmrctl
share/doc/pmrcfg/changelog.gz
share/doc/pmrcfg/copyright
share/doc/pmrcfg/examples/fabric.json
share/doc/pmrcfg/examples/registry.reg
share/doc/pmrcfg/simulator.md
share/icons/hicolor/256x256/apps/org.example.pmrcfg.png
share/icons/hicolor/48x48/apps/org.example.pmrcfg.png
share/icons/hicolor/scalable/apps/org.example.pmrcfg.svg
share/man/man8/pmrcfg.8.gz
share/man/man8/pmrctl.8.gz
share/man/man8/pmrport-sim.8.gz
share/metainfo/org.example.pmrcfg.metainfo.xml
share/zsh/vendor-completions/_pmrctl"
if ! command -v scdoc >/dev/null 2>&1; then
    expected=$(grep -v '^share/man/' <<<"$expected")
fi
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
    fail "the installed files are not the expected ones (- expected, + installed)"
fi

for program in bin/pmrcfg bin/pmrctl sbin/pmrport-sim; do
    line=$("$prefix/$program" --version) || fail "$program --version exits $?"
    name=$(basename "$program")
    [[ $line == "$name $version"* ]] || fail "$program --version says \"$line\", not \"$name $version...\""
done

for size in 48 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/org.example.pmrcfg.png
    read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$png")
    [ "$w $h" = "$size $size" ] || fail "the ${size} px icon is $w x $h"
done

examples=$prefix/share/doc/pmrcfg/examples
export PMRPORT_REGISTRY=$work/registry.db PMRPORT_DEVICES=sim:$examples/fabric.json
"$prefix/bin/pmrctl" registry import "$examples/registry.reg" >/dev/null || fail "registry import of the installed demo"
adapters=$("$prefix/bin/pmrctl" adapters) || fail "pmrctl adapters on the installed demo"
[ "$(wc -l <<<"$adapters")" -eq 4 ] || fail "the installed demo lists $(wc -l <<<"$adapters") adapters, not 4: $adapters"
echo "installed tree as expected"
