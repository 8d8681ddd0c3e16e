# The banner, the manual page, the package's changelog and the results
# title name the version that CMake's project() declares; --version, the
# manual page and the README name the licence of LICENSE.
. "$(dirname "$0")/release_lib.sh"

banner=$("$CALREG" --version 2>/dev/null)
status=$?
[ "$status" -eq 0 ] || fail "calreg --version exits with $status"
first=$(printf '%s\n' "$banner" | head -1)
case $first in
  "CALREG Version $VERSION - "*) ;;
  *) fail "calreg --version says: $first" ;;
esac

quietly_grep "^\.TH CALREG 1 [^ ]* \"calreg $VERSION\"" "$MANUAL_PAGE" ||
  fail "the manual page's .TH line does not name calreg $VERSION"
if have groff; then
  groff -man -T utf8 "$MANUAL_PAGE" 2>/dev/null | quietly_grep "calreg $VERSION" ||
    fail "the rendered page does not show calreg $VERSION"
fi

changelog=$(head -1 "$SOURCE_DIR/debian/changelog")
case $changelog in
  "calreg ($VERSION) "*) ;;
  *) fail "the changelog's latest entry is not for calreg $VERSION: $changelog" ;;
esac

# The licence: the last line of --version, the first of LICENSE, and named
# with the file in the manual page and the README.
licence=$(printf '%s\n' "$banner" | tail -1)
[ "$licence" = "License: MIT" ] || fail "calreg --version ends in: $licence"
[ "$(head -1 "$SOURCE_DIR/LICENSE")" = "MIT License" ] ||
  fail "LICENSE is not the MIT licence: $(head -1 "$SOURCE_DIR/LICENSE")"
quietly_grep '^Copyright (c) 2026 the CALREG developers$' "$SOURCE_DIR/LICENSE" ||
  fail "LICENSE does not name the CALREG developers"
sed -n '/^\.SH COPYRIGHT/,/^\.SH /p' "$MANUAL_PAGE" | quietly_grep 'MIT' ||
  fail "the manual page has no COPYRIGHT section naming the MIT licence"
sed -n '/^## Licence/,/^## /p' "$SOURCE_DIR/README.md" | quietly_grep 'MIT.*LICENSE' ||
  fail "the README has no Licence section naming the MIT licence and LICENSE"

# The title of every results block carries the version too.
cd "$SCRATCH"
printf 'SAMPLE\nBLANK       0.0\nSTANDARD 1  1.0               0.5\nSAMPLE\n--\nS1                            0.25\n' >ONE.TXT
"$CALREG" one >/dev/null 2>&1 || fail "calreg fails on a one-standard report"
title=$(head -1 ONE.REP 2>/dev/null | tr -d '\r' | sed 's/^ *//')
[ "$title" = "Calreg Curve Fit v$VERSION" ] ||
  fail "the results title is '$title', not 'Calreg Curve Fit v$VERSION'"

finish
