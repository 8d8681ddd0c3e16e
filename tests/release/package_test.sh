# cpack builds the Debian package with its metadata, its licence and its
# changelog, and lintian (when installed) finds nothing to warn about;
# unpacked into a scratch root, the binary runs from there and processes a
# report.
. "$(dirname "$0")/release_lib.sh"

CPACK=$CMAKE_BIN_DIR/cpack
[ -x "$CPACK" ] || CPACK=$(command -v cpack) || skip "cpack not found"
have dpkg-deb || skip "dpkg-deb not installed"

# A package directory of its own, so the build tree is only read; a umask
# that keeps everything private must not reach the package's modes.
(umask 077 && exec "$CPACK" -G DEB --config "$BINARY_DIR/CPackConfig.cmake" -B "$SCRATCH/package" \
  >"$SCRATCH/cpack.log" 2>&1) ||
  { cat "$SCRATCH/cpack.log"; fail "cpack -G DEB failed"; finish; }
deb=$(ls "$SCRATCH"/package/calreg_"$VERSION"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { ls -R "$SCRATCH/package"; fail "no calreg_${VERSION}_*.deb"; finish; }

field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = calreg ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
field Maintainer | quietly_grep -E '^[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[^<>@ ]+>$' ||
  fail "Maintainer is not a name and an address: $(field Maintainer)"
summary=$(field Description | head -1)
[ -n "$summary" ] && [ "${#summary}" -lt 80 ] ||
  fail "the short description is empty or 80 characters or more: $summary"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
field Depends | quietly_grep 'libc6' || fail "Depends lacks libc6: $(field Depends)"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/calreg ./usr/share/man/man1/calreg.1.gz \
            ./usr/share/doc/calreg/README.md ./usr/share/doc/calreg/copyright \
            ./usr/share/doc/calreg/changelog.gz ./usr/share/calreg/calreg-results.schema.json; do
  printf '%s\n' "$contents" | quietly_grep " $path\$" || fail "the package lacks $path"
done

printf '%s\n' "$contents" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--)$/ &&
  !($1 == "-rwxr-xr-x" && $NF == "./usr/bin/calreg")' >"$SCRATCH/modes"
[ -s "$SCRATCH/modes" ] && fail "entries with other modes than 0755 and 0644:"$'\n'"$(cat "$SCRATCH/modes")"

if have lintian; then
  # Errors and warnings fail; the informational tags are shown.
  lintian --fail-on error,warning --display-info "$deb" >"$SCRATCH/lintian.log" 2>&1
  status=$?
  grep -E '^[EW]: ' "$SCRATCH/lintian.log" >"$SCRATCH/lintian.tags"
  if [ "$status" -ne 0 ] || [ -s "$SCRATCH/lintian.tags" ]; then
    fail "lintian (status $status):"$'\n'"$(cat "$SCRATCH/lintian.log")"
  fi
  grep -E '^[IPX]: ' "$SCRATCH/lintian.log" | while IFS= read -r tag; do
    note "lintian: $tag"
  done
else
  note "lintian not installed: the package is not checked by it"
fi

ROOT=$SCRATCH/root
dpkg -x "$deb" "$ROOT" || fail "dpkg -x failed"

# The manual page is the build's, compressed; the copyright file states the
# licence of LICENSE word for word, in Debian's machine-readable form.
zcat "$ROOT/usr/share/man/man1/calreg.1.gz" 2>/dev/null | cmp -s - "$MANUAL_PAGE" ||
  fail "usr/share/man/man1/calreg.1.gz is not the build's manual page"
copyright=$ROOT/usr/share/doc/calreg/copyright
head -1 "$copyright" |
  quietly_grep -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
quietly_grep -x 'Copyright: 2026 the CALREG developers' "$copyright" ||
  fail "the copyright file does not name the CALREG developers"
sed -n '/^License: Expat$/,/^$/p' "$copyright" | tail -n +2 |
  sed -e 's/^ //' -e 's/^\.$//' >"$SCRATCH/licence"
tail -n +5 "$SOURCE_DIR/LICENSE" | cmp -s - "$SCRATCH/licence" ||
  fail "the copyright file's Expat licence is not the text of LICENSE"
if have file; then
  file -L "$ROOT/usr/bin/calreg" | quietly_grep 'ELF.*executable' ||
    fail "usr/bin/calreg is not an executable: $(file -L "$ROOT/usr/bin/calreg")"
  file -L "$ROOT/usr/bin/calreg" | quietly_grep ', stripped$' ||
    fail "usr/bin/calreg is not stripped: $(file -L "$ROOT/usr/bin/calreg")"
fi
banner=$("$ROOT/usr/bin/calreg" --version) || fail "unpacked calreg --version fails"
case $banner in
  "CALREG Version $VERSION "*) ;;
  *) fail "unpacked calreg --version says: $banner" ;;
esac

mkdir "$SCRATCH/run"
cp "$SOURCE_DIR/examples/PB1003.TXT" "$SCRATCH/run/"
(cd "$SCRATCH/run" && "$ROOT/usr/bin/calreg" pb1003 >/dev/null 2>&1) ||
  fail "the unpacked calreg fails on examples/PB1003.TXT"
quietly_grep 'End of report\.' "$SCRATCH/run/PB1003.REP" 2>/dev/null ||
  fail "the unpacked calreg wrote no results"

finish
