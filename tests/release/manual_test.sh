# The manual page renders without a warning and documents every switch of
# the usage text, the environment and each section a user looks for.
. "$(dirname "$0")/release_lib.sh"

have groff || have mandoc || skip "neither groff nor mandoc is installed"
expect_file "$MANUAL_PAGE"

if have groff; then
  warnings=$(groff -man -ww -z "$MANUAL_PAGE" 2>&1) || fail "groff failed"
  [ -z "$warnings" ] || fail "groff warns: $warnings"
else
  note "groff not installed: its check is left out"
fi
if have mandoc; then
  warnings=$(mandoc -T lint "$MANUAL_PAGE" 2>&1) || fail "mandoc -T lint: $warnings"
  [ -z "$warnings" ] || fail "mandoc warns: $warnings"
else
  note "mandoc not installed: its lint is left out"
fi

for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT \
               "EXIT STATUS" EXAMPLES; do
  quietly_grep -x "\.SH \"\{0,1\}$section\"\{0,1\}" "$MANUAL_PAGE" ||
    fail "no section $section"
done

# Every switch of the usage text (the [/X...] words) has an entry under
# OPTIONS, as do the long options and the usage switches /? and /H.
tags=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$MANUAL_PAGE" |
       awk 'previous == ".TP" { print } { previous = $0 }')
switches=$("$CALREG" /? 2>&1 | grep -o '\[/[A-Z]' | tr -d '[' | sort -u)
[ -n "$switches" ] || fail "no switch found in the usage text"
for switch in $switches '/?' /H '\-\-help' '\-\-version' '\-\-stats' '\-\-alpha' \
    '\-\-plot'; do
  printf '%s\n' "$tags" | quietly_grep -F -- "$switch" ||
    fail "switch $switch has no entry under OPTIONS"
done

environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$MANUAL_PAGE")
for variable in TMP TEMP LC_TIME LC_CTYPE LC_ALL; do
  printf '%s\n' "$environment" | quietly_grep -w "$variable" ||
    fail "ENVIRONMENT does not name $variable"
done

examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$MANUAL_PAGE")
printf '%s\n' "$examples" | quietly_grep "\\\\(aq.*\*.*\\\\(aq" ||
  fail "EXAMPLES shows no quoted pattern"
quietly_grep 'C:' "$MANUAL_PAGE" || fail "the page does not explain drive C:"

finish
