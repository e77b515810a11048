#!/usr/bin/env bash
# The desktop's and the system's own validators on what the package installs.
#   validators_test.sh desktop|metainfo|man|unit BUILD_DIR
# Exits 77 (skipped) where the validator is not installed (tools/setup installs them).
set -euo pipefail

check=$1 build=$2
need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "SKIPPED: $1 is not installed"
        exit 77
    fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

case $check in
    desktop)
        need desktop-file-validate
        out=$(desktop-file-validate "$prefix"/share/applications/*.desktop 2>&1)
        ;;
    metainfo)
        need appstreamcli
        # Pedantic: infos too, so that a new hint shows here first.
        out=$(appstreamcli validate --no-net --pedantic --explain \
            "$prefix"/share/metainfo/*.metainfo.xml 2>&1) || { echo "$out"; exit 1; }
        grep -q 'Validation was successful' <<<"$out" || { echo "$out"; exit 1; }
        if grep -qE '^[EWI]:' <<<"$out"; then echo "$out"; exit 1; fi
        out=""
        ;;
    man)
        need man
        need scdoc
        out=""
        for page in "$prefix"/share/man/man8/*.8.gz; do
            # man -l --warnings prints groff's warnings on stderr.
            warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
            [ -z "$warnings" ] || out+="$(basename "$page"): $warnings"$'\n'
            rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)
            [ "$rendered" -gt 20 ] || out+="$(basename "$page") renders $rendered lines"$'\n'
        done
        ;;
    unit)
        need systemd-analyze
        # The unit as installed, its ExecStart pointed at the installed tree.
        sed "s|^ExecStart=[^ ]*|ExecStart=$prefix/sbin/pmrport-sim|" \
            "$prefix/lib/systemd/system/pmrport-sim.service" >"$work/pmrport-sim.service"
        out=$(systemd-analyze verify --man=no "$work/pmrport-sim.service" 2>&1) || { echo "$out"; exit 1; }
        ;;
    *)
        echo "unknown check $check" >&2
        exit 2
        ;;
esac
if [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
echo "$check: clean"
