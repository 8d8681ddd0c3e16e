# Shared by the release checks: the arguments every check gets from ctest,
# a scratch directory removed at exit, and the three ways a check ends.
set -uo pipefail

SOURCE_DIR=$1
BINARY_DIR=$2
CALREG=$3
VERSION=$4
MANUAL_PAGE=$5
CMAKE=$6
CMAKE_BIN_DIR=$(dirname "$CMAKE")

SCRATCH=$(cd "$(mktemp -d /tmp/calreg-release.XXXXXX)" && pwd -P)
trap 'rm -rf "$SCRATCH"' EXIT

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

note() {
  echo "note: $*"
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# grep -q stops reading at its first match, and a writer still writing
# into the pipe may then die of SIGPIPE, which pipefail takes for a failed
# check: this one reads all it is given.
quietly_grep() {
  grep "$@" >/dev/null
}

have() {
  command -v "$1" >/dev/null 2>&1
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# Fails unless the file exists and is not empty.
expect_file() {
  [ -s "$1" ] || fail "missing or empty: $1"
}
