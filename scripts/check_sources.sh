#!/bin/sh
# The rules every source keeps, checked before anything is built:
# - each layer of the door kit includes only the layers below it: terminal/ (bytes, cells, keys,
#   the link) nothing of session/ or door/, and session/ nothing of door/;
# - every C and C++ source of the project is formatted as .clang-format says.
# Prints each file that breaks a rule and fails; silent when all hold.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
failed=0

upward() { # <folder> <pattern of the layers above it>
    found=$(find "$1" -name '*.cpp' -o -name '*.h' | sort | xargs grep -lE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($2)/" || true)
    if [ -n "$found" ]; then
        echo "Files of $1/ that include a layer above it ($2):"
        echo "$found" | sed 's/^/  /'
        failed=1
    fi
}
upward terminal 'session|door'
upward session 'door'

# Without git (or in a checkout git will not read), the same files: what the build, the local
# run and npm made is not the project's source.
sources=$(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null ||
    find . \( -path './build*' -o -path ./run -o -name node_modules \) -prune -o \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)
if ! clang-format --dry-run --Werror $sources >/dev/null 2>&1; then
    echo "Sources not formatted as .clang-format says (clang-format -i <file> formats one):"
    for file in $sources; do
        clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || echo "  $file"
    done
    failed=1
fi
exit $failed
