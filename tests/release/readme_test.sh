# Every command of the README is run, so that the guide cannot drift from
# the program: the set-up commands must be the ones .ci/run runs (and the
# main job's calreg part runs here against the built binary), and every sh
# block runs as a session whose shown output must be what it prints.
. "$(dirname "$0")/release_lib.sh"

README=$SOURCE_DIR/README.md
CI_SCRIPT=$SOURCE_DIR/.ci/run
expect_file "$README"

# --- Indented code lines: the packages, the two set-up commands and the
# benchmark.
setup_commands=()
while IFS= read -r line; do
  command=${line#    }
  case $command in
    "cmake -B build -S ."*)
      setup_commands+=("$command")
      quietly_grep -xF -- "$command" "$CI_SCRIPT" ||
        fail ".ci/run does not run the README's set-up command: $command" ;;
    "sudo apt-get install -y "*)
      for package in ${command#sudo apt-get install -y }; do
        quietly_grep -w -- "$package" "$CI_SCRIPT" ||
          fail ".ci/run does not install the README's set-up package $package"
      done ;;
    bench/*)
      script=${command%% *}
      if [ -d "$SOURCE_DIR/bench" ]; then
        [ -x "$SOURCE_DIR/$script" ] || fail "the README names $script, which is missing"
        bash -n "$SOURCE_DIR/$script" 2>/dev/null || fail "$script does not parse"
      else
        note "bench/ is not in this tree: $script is not checked"
      fi ;;
    *) fail "README command that no test runs (put it in an sh block): $command" ;;
  esac
done < <(awk '/^```/ { fenced = !fenced; next }
              !fenced && /^    [^ *-]/ { print }' "$README")
[ "${#setup_commands[@]}" -eq 2 ] ||
  fail "expected two set-up commands, found ${#setup_commands[@]}"

# The main job's own part, after the build: run against the built binary in
# a tree of its own, with build/calreg standing for the one it builds.
main_job=
main_setup=
test_setup=
for command in "${setup_commands[@]}"; do
  case $command in
    *calreg*) main_setup=$command; main_job="(cd examples${command#*(cd examples}" ;;
    *ctest*) test_setup=$command ;;
  esac
done
if [ -n "$main_job" ]; then
  tree=$SCRATCH/main-job
  mkdir -p "$tree/build" && cp -R "$SOURCE_DIR/examples" "$tree/"
  ln -s "$CALREG" "$tree/build/calreg"
  output=$(cd "$tree" && env -u TMP -u TEMP bash -c "$main_job" 2>&1) ||
    fail "the main job fails: $main_job"$'\n'"$output"
  reports=$(ls "$SOURCE_DIR"/examples/*.TXT | wc -l)
  ends=$(printf '%s\n' "$output" | grep -c 'End of report\.')
  [ "$ends" -eq "$reports" ] ||
    fail "the main job shows $ends results blocks for $reports reports"
else
  fail "no set-up command runs calreg"
fi

# The main job needs no GoogleTest: its configuration leaves the tests out
# and succeeds where GoogleTest cannot be found. CMake keeps the option in
# the build directory, so the test command must turn the tests on again.
configure=${main_setup%% && *}
options=${configure#cmake -B build -S .}
case " $options " in
  *" -DCALREG_TESTS=OFF "*)
    "$CMAKE" -B "$SCRATCH/no-googletest" -S "$SOURCE_DIR" $options \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$SCRATCH/no-googletest.log" 2>&1 ||
      fail "the main job's configuration needs GoogleTest:"$'\n'"$(tail -20 "$SCRATCH/no-googletest.log")"
    case " ${test_setup%% && *} " in
      *" -DCALREG_TESTS=ON "*) ;;
      *) fail "the test command does not turn the tests on again: $test_setup" ;;
    esac ;;
  *) fail "the main job's configuration does not leave the tests out: $configure" ;;
esac

# --- sh blocks. Each runs in a fresh home, /home/lab of the README, with
# the source tree as ~/calreg and the built tree as its build directory.
# Lines that begin with "$ " are commands; the lines after one are its
# shown output, compared after the normalisation below. A command without
# shown output must succeed. The build command, a prefix of the set-up
# commands, is left to .ci/run.
optional_tools="man cpack dpkg-deb lintian"

# Shown and printed output alike: no CR (the results' line ends), no bell,
# tabs expanded, no trailing blanks, the time of the run masked.
normalise() {
  tr -d '\r\a' | expand | sed -e 's/[[:blank:]]*$//' \
    -e 's/^REPORT TIME: .*/REPORT TIME: (the time of the run)/'
}

awk -v out="$SCRATCH/blocks" '
  /^```sh$/ { block++; command = 0; inside = 1; next }
  inside && /^```/ { inside = 0; next }
  !inside { next }
  /^\$ / {
    command++
    file = sprintf("%s/%02d.%02d", out, block, command)
    print substr($0, 3) > (file ".command"); close(file ".command")
    printf "" > (file ".shown"); close(file ".shown")
    next
  }
  { print >> (file ".shown"); close(file ".shown") }
' < <(mkdir -p "$SCRATCH/blocks"; cat "$README")

run_block() {
  local block=$1 home=$SCRATCH/session$1/home/lab
  mkdir -p "$home/calreg" "$SCRATCH/session$1/bin"
  cp -R "$SOURCE_DIR/examples" "$home/calreg/"
  ln -s "$BINARY_DIR" "$home/calreg/build"
  ln -s "$CALREG" "$SCRATCH/session$1/bin/calreg"
  local dos_root
  dos_root="C:$(printf '%s' "$SCRATCH/session$1" | tr '/a-z' '\\A-Z')"
  local script=$SCRATCH/session$1.sh
  {
    echo "cd '$home/calreg'"
    # Each command sees the status of the one before it, as at a prompt.
    for command_file in "$SCRATCH"/blocks/"$block".*.command; do
      local base=${command_file%.command}
      printf 'command=%q\n' "$(cat "$command_file")"
      echo "(exit \${status:-0}); eval \"\$command\" </dev/null >'$base.printed' 2>&1"
      echo "status=\$?; echo \$status >'$base.status'"
    done
  } >"$script"
  env -i HOME="$home" USER=lab LOGNAME=lab LC_ALL=C.UTF-8 MANWIDTH=80 \
    MANPAGER=cat PAGER=cat \
    PATH="$SCRATCH/session$1/bin:$CMAKE_BIN_DIR:/usr/local/bin:/usr/bin:/bin" \
    bash "$script"
  for command_file in "$SCRATCH"/blocks/"$block".*.command; do
    local base=${command_file%.command}
    local command
    command=$(cat "$command_file")
    [ -f "$base.status" ] || continue  # a skipped command
    if [ -s "$base.shown" ]; then
      sed -e "s/$(printf '%s' "$dos_root" | sed 's/[\\.]/\\&/g')/C:/g" \
          -e "s|$SCRATCH/session$1||g" "$base.printed" | normalise >"$base.actual"
      normalise <"$base.shown" >"$base.expected"
      diff -u "$base.expected" "$base.actual" >"$base.diff" ||
        fail "output of '$command' differs from the README:"$'\n'"$(cat "$base.diff")"
    elif [ "$(cat "$base.status")" != 0 ]; then
      fail "'$command' fails:"$'\n'"$(cat "$base.printed")"
    fi
  done
}

# Commands left out: the build (.ci/run runs it) and those whose tool is
# missing; the rest of their block still runs.
for command_file in "$SCRATCH"/blocks/*.command; do
  command=$(cat "$command_file")
  for setup in "${setup_commands[@]}"; do
    case $setup in
      "$command"*) mv "$command_file" "$command_file.built"; continue 2 ;;
    esac
  done
  for tool in $optional_tools; do
    case " $command " in
      *" $tool "*) have "$tool" ||
        { note "$tool not installed: '$command' not run"; mv "$command_file" "$command_file.skipped"; } ;;
    esac
  done
done

blocks=$(ls "$SCRATCH"/blocks/*.command* 2>/dev/null | sed 's|.*/||; s|\..*||' | sort -u)
[ -n "$blocks" ] || fail "the README has no sh block"
for block in $blocks; do
  run_block "$block"
done

finish
