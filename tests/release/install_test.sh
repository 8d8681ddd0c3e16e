# cmake --install into a temporary prefix gives the binary, the manual page
# (compressed), the guide and the licence, and man reads the installed page.
. "$(dirname "$0")/release_lib.sh"

PREFIX=$SCRATCH/prefix
"$CMAKE" --install "$BINARY_DIR" --prefix "$PREFIX" >"$SCRATCH/install.log" 2>&1 ||
  { cat "$SCRATCH/install.log"; fail "cmake --install failed"; finish; }

[ -x "$PREFIX/bin/calreg" ] || fail "bin/calreg is not installed"
expect_file "$PREFIX/share/man/man1/calreg.1.gz"
expect_file "$PREFIX/share/doc/calreg/copyright"
cmp -s "$PREFIX/share/calreg/calreg-results.schema.json" \
    "$SOURCE_DIR/doc/calreg-results.schema.json" ||
  fail "share/calreg/calreg-results.schema.json is not the schema"
if have python3 && python3 -c 'import jsonschema' 2>/dev/null; then
  python3 -c 'import json, sys, jsonschema
jsonschema.Draft202012Validator.check_schema(json.load(open(sys.argv[1])))' \
    "$PREFIX/share/calreg/calreg-results.schema.json" ||
    fail "the installed schema is no valid JSON Schema (draft 2020-12)"
else
  note "python3-jsonschema not installed: the installed schema is not checked"
fi
cmp -s "$PREFIX/share/doc/calreg/README.md" "$SOURCE_DIR/README.md" ||
  fail "share/doc/calreg/README.md is not the README"

banner=$("$PREFIX/bin/calreg" --version) || fail "installed calreg --version fails"
case $banner in
  "CALREG Version $VERSION "*) ;;
  *) fail "installed calreg --version says: $banner" ;;
esac

if have man; then
  page=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$PREFIX/share/man/man1/calreg.1.gz" \
         2>"$SCRATCH/man.err") || fail "man -l of the installed page fails"
  [ -s "$SCRATCH/man.err" ] && fail "man -l warns: $(cat "$SCRATCH/man.err")"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES \
                 "EXIT STATUS" EXAMPLES; do
    printf '%s\n' "$page" | quietly_grep -x "$heading" ||
      fail "the installed page shows no $heading"
  done
  printf '%s\n' "${page%%$'\n'*}" | quietly_grep '^CALREG(1)' ||
    fail "the installed page has no CALREG(1) heading"
  # A user who puts the prefix's bin on PATH finds the page by name.
  PATH="$PREFIX/bin:$PATH" MANPATH= MANPAGER=cat PAGER=cat man -w calreg \
    2>/dev/null | quietly_grep -F "$PREFIX/share/man" ||
    fail "man calreg does not find the page from PATH"
else
  note "man not installed: the installed page is not read"
fi

finish
