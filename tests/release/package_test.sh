# cpack builds the Debian package with its metadata; unpacked into a scratch
# root, the binary runs from there and processes a report.
. "$(dirname "$0")/release_lib.sh"

CPACK=$CMAKE_BIN_DIR/cpack
[ -x "$CPACK" ] || CPACK=$(command -v cpack) || skip "cpack not found"
have dpkg-deb || skip "dpkg-deb not installed"

# A package directory of its own, so the build tree is only read.
"$CPACK" -G DEB --config "$BINARY_DIR/CPackConfig.cmake" -B "$SCRATCH/package" \
  >"$SCRATCH/cpack.log" 2>&1 ||
  { cat "$SCRATCH/cpack.log"; fail "cpack -G DEB failed"; finish; }
deb=$(ls "$SCRATCH"/package/calreg_"$VERSION"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { ls -R "$SCRATCH/package"; fail "no calreg_${VERSION}_*.deb"; finish; }

field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = calreg ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
field Depends | grep -q 'libc6' || fail "Depends lacks libc6: $(field Depends)"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/calreg ./usr/share/man/man1/calreg.1 \
            ./usr/share/doc/calreg/README.md; do
  printf '%s\n' "$contents" | grep -q " $path\$" || fail "the package lacks $path"
done

ROOT=$SCRATCH/root
dpkg -x "$deb" "$ROOT" || fail "dpkg -x failed"
if have file; then
  file -L "$ROOT/usr/bin/calreg" | grep -q 'ELF.*executable' ||
    fail "usr/bin/calreg is not an executable: $(file -L "$ROOT/usr/bin/calreg")"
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
grep -q 'End of report\.' "$SCRATCH/run/PB1003.REP" 2>/dev/null ||
  fail "the unpacked calreg wrote no results"

finish
