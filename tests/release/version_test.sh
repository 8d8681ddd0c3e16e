# The banner, the manual page and the results title name the version that
# CMake's project() declares.
. "$(dirname "$0")/release_lib.sh"

banner=$("$CALREG" --version 2>/dev/null)
status=$?
[ "$status" -eq 0 ] || fail "calreg --version exits with $status"
first=$(printf '%s\n' "$banner" | head -1)
case $first in
  "CALREG Version $VERSION - "*) ;;
  *) fail "calreg --version says: $first" ;;
esac

grep -q "^\.TH CALREG 1 [^ ]* \"calreg $VERSION\"" "$MANUAL_PAGE" ||
  fail "the manual page's .TH line does not name calreg $VERSION"
if have groff; then
  groff -man -T utf8 "$MANUAL_PAGE" 2>/dev/null | grep -q "calreg $VERSION" ||
    fail "the rendered page does not show calreg $VERSION"
fi

# The title of every results block carries the version too.
cd "$SCRATCH"
printf 'SAMPLE\nBLANK       0.0\nSTANDARD 1  1.0               0.5\nSAMPLE\n--\nS1                            0.25\n' >ONE.TXT
"$CALREG" one >/dev/null 2>&1 || fail "calreg fails on a one-standard report"
title=$(head -1 ONE.REP 2>/dev/null | tr -d '\r' | sed 's/^ *//')
[ "$title" = "Calreg Curve Fit v$VERSION" ] ||
  fail "the results title is '$title', not 'Calreg Curve Fit v$VERSION'"

finish
