# Sourced by the schema tests: sets `python` to a Python with jsonschema, or
# exits 77 (skipped) when there is none.
python=""
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import jsonschema' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    echo "SKIPPED: python3-jsonschema is not installed (tools/setup installs it)"
    exit 77
fi
