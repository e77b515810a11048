#!/usr/bin/env bash
# ansible-test sanity --local on the collection contrib/ansible. The tests
# whose packages Debian's Python holds run in environments made from them
# (ansible_sanity_venvs.py); the others are skipped, each with its reason.
#   ansible_sanity_test.sh COLLECTION_DIR
# Exits 77 (skipped) where ansible-test is missing.
set -euo pipefail

collection=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v ansible-test >/dev/null 2>&1; then
    echo "SKIPPED: ansible-test is not installed (tools/setup installs ansible-core)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ansible-test works on a collection where Ansible would install it, and
# keeps its environments under the home folder.
tree=$work/ansible_collections/pmrcfg/pmrport
mkdir -p "$(dirname "$tree")"
cp -r "$collection" "$tree"
export HOME=$work/home
mkdir -p "$HOME"
python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')

# The tests that install packages from PyPI; the rest need none.
needing=(ansible-doc changelog import import.module import.plugin pep8 pylint runtime-metadata
    validate-modules yamllint)
skip=()
while IFS= read -r line; do
    echo "skipped $line"
    skip+=(--skip-test "${line%%:*}")
done < <("$python" "$here/ansible_sanity_venvs.py" "$version" "${needing[@]}")

cd "$tree"
ansible-test sanity --local --python "$version" "${skip[@]}" 2>&1 | grep -v '^WARNING: .*locale'
