#!/usr/bin/env bash
# CALREG's benchmark: generates its workloads under /tmp, times CALREG
# against baselines measured in the same run (alternating, median of the
# runs), reports peak RSS, and checks that every results file is the same,
# byte for byte, as the stored checksums say (time stamps masked).
#
#   bench/run_benchmark.sh BUILD_DIR [--quick] [--runs N] [--record]
#                          [--reference OLD_CALREG] [--keep]
#
#   --quick      small workloads, 3 runs: a smoke test of a few seconds
#   --record     store the checksums instead of checking them
#   --reference  also compare many switch combinations with another binary
#   --keep       keep the generated data (default: deleted at the end)
#
# Exit status 1 when a checksum or a reference comparison differs.
set -u

bench_dir=$(cd "$(dirname "$0")" && pwd)
usage() {
	echo "usage: $0 BUILD_DIR [--quick] [--runs N] [--record]" \
	    "[--reference OLD_CALREG] [--keep]" >&2
	exit 2
}
[ $# -ge 1 ] || usage
calreg=$(cd "$1" && pwd)/calreg
shift
quick=0 record=0 keep=0 runs= reference=
while [ $# -gt 0 ]; do
	case $1 in
	--quick) quick=1 ;;
	--record) record=1 ;;
	--keep) keep=1 ;;
	--runs) runs=$2; shift ;;
	--reference) reference=$2; shift ;;
	*) usage ;;
	esac
	shift
done
[ -x "$calreg" ] || { echo "no calreg binary: $calreg" >&2; exit 2; }

if [ $quick = 1 ]; then
	large_samples=20000 many_reports=100 many_samples=60 runs=${runs:-3}
	checksums=$bench_dir/checksums-quick.txt
	work=$(mktemp -d /tmp/cbq.XXXXXX)
else
	large_samples=10000000 many_reports=10000 many_samples=60 runs=${runs:-5}
	checksums=$bench_dir/checksums.txt
	# A directory of its own: two runs at once cannot clobber each other.
	work=$(mktemp -d /tmp/cbench.XXXXXX)
fi
cleanup() { [ $keep = 1 ] || rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/large" "$work/many" "$work/tmp" "$work/out" "$work/odd"
out=$work/out

# --- Workloads -----------------------------------------------------------

generate() {
	awk -v mode=large -v samples=$large_samples -v out="$work/large/LARGE.TXT" \
	    -f "$bench_dir/generate_reports.awk"
	awk -v mode=many -v reports=$many_reports -v samples=$many_samples \
	    -v dir="$work/many" -f "$bench_dir/generate_reports.awk"
	odd_report > "$work/odd/ODD.TXT"
}

# A small report with what the normaliser and the reader must get right:
# bare LF and LF CR line ends, dropped bytes, a Ctrl-Z, a long line, odd
# numbers (exponents, signs, wide values, denormals, no number at all).
odd_report() {
	printf 'OPERATOR        :    A. Odd\n'
	printf 'ANALYSIS DATE   :    1/2/03\n\r'
	printf 'BATCH NUMBER    :    \001ODD\x80\xff-BATCH  \r\n'
	printf 'SAMPLE      CONC (mg/L)       ABS\r\n'
	printf 'BLANK       0.000             0.050\r\n'
	printf 'STANDARD 1  0.5e1             0.052\n'
	printf 'STANDARD 2  +2.000            1E-1\r\n'
	printf 'STANDARD 3  5.\0000              .248\r\n'
	printf 'STANDARD 4  10.000            0.490\x1a\r\n'
	printf 'SAMPLE      DIL  REP          ABS\r\n'
	printf 'A-FIRST     skipped always    0.111\r\n'
	local i
	for i in 0 1 2 3 4 5 6 7 8 9; do
		printf 'S%d\t         1    1            0.%d5%d\r\n' $i $i $i
	done
	printf 'QC  CHECK   1    1            0.245\r\n'
	printf 'QC 1 CHECK  1    1            0.245\r\n'
	printf 'Sample 4    1    1            -0.0005\r\n'
	printf 'WIDE        1    1            123456.78901\r\n'
	printf 'TINY        1    1            1e-45\r\n'
	printf 'HUGE        1    1            3.4e38\r\n'
	printf 'NEGZ        1    1            -0.0004\r\n'
	printf 'ZERO        1    1            -0\r\n'
	printf 'OVER        1    1            1e39\r\n'
	printf 'NONE        1    1            abc\r\n'
	printf 'SHORT\r\n'
	printf 'ESC\033[1m      1    1            0.333\r\n'
	printf 'LONG%0300d 0.5\r\n' 7
	printf '%0254d0.777\r\n' 9
	printf 'LAST        1    1            0.999'
}

# --- Running and timing --------------------------------------------------

have_time=0
[ -x /usr/bin/time ] && have_time=1

# run_timed NAME DIRECTORY COMMAND...: one timed run; its wall time in
# seconds is appended to $work/times.NAME, its peak RSS (KiB) to rss.NAME.
run_timed() {
	local name=$1 dir=$2 start end
	shift 2
	start=$EPOCHREALTIME
	if [ $have_time = 1 ]; then
		(cd "$dir" && /usr/bin/time -f %M -o "$work/rss.last" "$@") \
		    > /dev/null 2> "$work/stderr.last"
	else
		(cd "$dir" && "$@") > /dev/null 2> "$work/stderr.last"
		echo - > "$work/rss.last"
	fi
	end=$EPOCHREALTIME
	echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$work/times.$name"
	tail -n 1 "$work/rss.last" >> "$work/rss.$name"
}

median() { sort -n "$work/times.$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peak_rss() { sort -n "$work/rss.$1" | tail -n 1; }


# Each workload: name, directory, command. Baselines run in the same round.
run_round() {
	run_timed wc_large "$work/large" wc -l LARGE.TXT
	run_timed large_tabular "$work/large" env -u TEMP TMP="$work/tmp" \
	    "$calreg" LARGE.TXT "$out/LT.REP"
	run_timed cat_large "$work/large" sh -c 'cat LARGE.TXT | cat > /dev/null'
	run_timed large_csv "$work/large" env -u TEMP TMP="$work/tmp" \
	    "$calreg" /C LARGE.TXT "$out/LC.CSV"
	run_timed awk_large "$work/large" sh -c \
	    "awk -f '$bench_dir/convert.awk' LARGE.TXT > '$out/AWK.TXT'"
	run_timed large_paged "$work/large" env -u TEMP TMP="$work/tmp" \
	    "$calreg" /F LARGE.TXT "$out/LF.REP"
	run_timed large_stats "$work/large" env -u TEMP TMP="$work/tmp" \
	    "$calreg" --stats --plot LARGE.TXT "$out/LS.REP"
	run_timed large_json "$work/large" env -u TEMP TMP="$work/tmp" \
	    "$calreg" --json LARGE.TXT "$out/LJ.REP"
	run_timed cat_many "$work/many" sh -c 'cat -- *.TXT | cat > /dev/null'
	run_timed many_tmp "$work/many" env -u TEMP TMP="$work/tmp" \
	    "$calreg" '*.TXT' "$out/MT.REP"
	run_timed many_json "$work/many" env -u TEMP TMP="$work/tmp" \
	    "$calreg" --json '*.TXT' "$out/MJ.REP"
	# Beside the plain run it is measured against, not behind the I/O
	# floor's writes, whose writeback it would wait for.
	run_timed many_html "$work/many" env -u TEMP TMP="$work/tmp" \
	    "$calreg" --html '*.TXT' "$out/MH.REP"
	run_timed wc_many "$work/many" sh -c 'wc -l -- *.TXT > /dev/null'
	run_timed many_no_tmp "$work/many" env -u TEMP -u TMP \
	    "$calreg" '*.TXT' "$out/MN.REP"
	run_timed io_floor "$work/large" sh -c "$io_floor_command"
	run_timed large_long "$work/large" env -u TEMP TMP="$work/tmp" \
	    "$calreg" --long LARGE.TXT "$out/LL.CSV"
	run_timed many_long "$work/many" env -u TEMP TMP="$work/tmp" \
	    "$calreg" --long '*.TXT' "$out/ML.CSV"
}

# The I/O floor of the large tabular run: the bytes CALREG must move
# through the page cache and no more. The report is copied, the copy read
# back and removed, and a file of the results' size written over the
# previous one (its size is known after the untimed round).
io_floor_command=
set_io_floor_command() {
	local results_bytes
	results_bytes=$(stat -c %s "$out/LT.REP" 2>/dev/null || echo 0)
	io_floor_command="cat LARGE.TXT > '$work/tmp/FLOOR.CPY' &&
	    cat '$work/tmp/FLOOR.CPY' > /dev/null &&
	    rm -f '$work/tmp/FLOOR.CPY' &&
	    dd if=/dev/zero of='$out/FLOOR.OUT' bs=64k count=$results_bytes \
	        iflag=count_bytes status=none"
}

# --- Byte identity -------------------------------------------------------

# The DOS form of the work directory, as results files show it.
dos_work=$(printf 'C:%s' "$work" | tr '/a-z' '\\A-Z')

# A results file with its time stamps and the work directory masked.
masked() {
	awk -v w="$dos_work" '
		/^REPORT TIME: / { print "REPORT TIME: <masked>"; next }
		{
			while ((i = index($0, w)) > 0)
				$0 = substr($0, 1, i - 1) "<WORK>" substr($0, i + length(w))
			print
		}' "$1"
}

digest() { masked "$1" | sha256sum | cut -d' ' -f1; }

results_digests() {
	(cd "$work/odd" && env -u TEMP TMP="$work/tmp" "$calreg" ODD.TXT "$out/ODD.REP") \
	    > /dev/null 2>&1
	(cd "$work/odd" && env -u TEMP TMP="$work/tmp" "$calreg" /C /P9:9 ODD.TXT \
	    "$out/ODD.CSV") > /dev/null 2>&1
	local name file
	for name in large_tabular:LT.REP large_csv:LC.CSV large_paged:LF.REP \
	    many_tmp:MT.REP many_no_tmp:MN.REP odd_tabular:ODD.REP odd_csv_p9:ODD.CSV; do
		file=$out/${name#*:}
		if [ -f "$file" ]; then
			echo "$(digest "$file")  ${name%%:*}"
		else
			echo "missing  ${name%%:*}"
		fi
	done
}

# Every combination below, CALREG against the reference binary.
switch_combinations=(
	"" "/C" "/F" "/P40:40" "/P1:19" "/C /P13:20" "/F /L25" "/P0:0" "/P7"
	"/C /F" "/F /L100 /P2:9" "/P41:45" "/L25 /P9:9" "/C /P40:1" "/F /L26 /P17"
	"-c -p3:40" "/P20:0" "/F /P30:30 /L30"
)

compare_with_reference() {
	local failures=0 combination dir pattern tag args
	for combination in "${switch_combinations[@]}"; do
		for dir in odd many large; do
			case $dir in
			odd) pattern=ODD.TXT ;;
			many) pattern='R00000??.TXT' ;;
			large) pattern=LARGE.TXT
				[ $quick = 1 ] || continue ;;
			esac
			tag=$(echo "$combination" | tr -c 'A-Za-z0-9\n' _)
			read -r -a args <<< "$combination"
			(cd "$work/$dir" && env -u TEMP TMP="$work/tmp" "$reference" \
			    "${args[@]}" "$pattern" "$out/REF.OUT") > /dev/null 2>&1
			(cd "$work/$dir" && env -u TEMP TMP="$work/tmp" "$calreg" \
			    "${args[@]}" "$pattern" "$out/NEW.OUT") > /dev/null 2>&1
			if cmp -s <(masked "$out/REF.OUT") <(masked "$out/NEW.OUT"); then
				:
			else
				echo "DIFFERS: '$combination' on $dir" >&2
				failures=$((failures + 1))
			fi
			rm -f "$out/REF.OUT" "$out/NEW.OUT"
		done
	done
	echo "reference comparison: ${#switch_combinations[@]} switch combinations," \
	    "$failures differences"
	[ $failures = 0 ]
}

# --- The run -------------------------------------------------------------

echo "generating workloads in $work ..."
generate
echo "large report: $(wc -l < "$work/large/LARGE.TXT") lines," \
    "$(($(stat -c %s "$work/large/LARGE.TXT") / 1048576)) MiB;" \
    "$many_reports reports of $many_samples samples; $runs runs"

# One untimed round warms the page cache.
run_round
set_io_floor_command
rm -f "$work"/times.* "$work"/rss.*
for ((round = 1; round <= runs; round++)); do run_round; done

printf '\n%-14s %10s %10s  %-22s %s\n' workload median_s rss_MiB ratios target
row() {
	local name=$1 ratios=$2 target=$3 rss
	rss=$(peak_rss "$name")
	[ "$rss" = - ] || rss=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
	printf '%-14s %10s %10s  %-22s %s\n' "$name" "$(median "$name")" "$rss" \
	    "$ratios" "$target"
}
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "ok" : "MISSED" }'; }

r_awk=$(ratio large_tabular awk_large)
r_wc=$(ratio large_tabular wc_large)
row large_tabular "awk x$r_awk wc x$r_wc floor x$(ratio large_tabular io_floor)" \
    "awk<=0.10 $(verdict "$r_awk" 0.10), wc<=25 $(verdict "$r_wc" 25)"
row large_csv "awk x$(ratio large_csv awk_large) wc x$(ratio large_csv wc_large)" ""
row large_paged "awk x$(ratio large_paged awk_large) wc x$(ratio large_paged wc_large)" ""
# The statistics and the picture against the plain run of the same report.
r_stats=$(ratio large_stats large_tabular)
rss_stats=$(peak_rss large_stats)
rss_verdict=ok
[ "$rss_stats" = - ] || [ "$rss_stats" -le 8192 ] || rss_verdict=MISSED
row large_stats "plain x$r_stats" \
    "plain<=1.25 $(verdict "$r_stats" 1.25), rss<=8MiB $rss_verdict"
r_cat1=$(ratio many_tmp cat_many)
r_cat2=$(ratio many_no_tmp cat_many)
row many_tmp "cat x$r_cat1" "cat<=6 $(verdict "$r_cat1" 6)"
row many_no_tmp "cat x$r_cat2" "cat<=4 $(verdict "$r_cat2" 4)"
# The JSON document beside the results: at most 1.5 times the plain run,
# the peak RSS within 1 MiB of it.
json_row() {
	local name=$1 plain=$2 r rss_verdict=ok
	r=$(ratio "$name" "$plain")
	[ "$(peak_rss "$name")" = - ] ||
	    [ "$(peak_rss "$name")" -le $(($(peak_rss "$plain") + 1024)) ] || rss_verdict=MISSED
	row "$name" "plain x$r" "plain<=1.5 $(verdict "$r" 1.5), rss<=plain+1MiB $rss_verdict"
}
json_row large_json large_tabular
json_row many_json many_tmp
# The long table against the plain run of the same reports.
r_long=$(ratio large_long large_tabular)
r_many_long=$(ratio many_long many_tmp)
row large_long "plain x$r_long csv x$(ratio large_long large_csv)" \
    "plain<=1.5 $(verdict "$r_long" 1.5)"
row many_long "plain x$r_many_long" "plain<=1.5 $(verdict "$r_many_long" 1.5)"
# The review page of the 10,000 reports against the plain run.
r_html=$(ratio many_html many_tmp)
rss_html=$(peak_rss many_html)
rss_html_verdict=ok
[ "$rss_html" = - ] || [ "$(peak_rss many_tmp)" = - ] ||
    [ "$rss_html" -le $(($(peak_rss many_tmp) + 4096)) ] || rss_html_verdict=MISSED
row many_html "plain x$r_html" \
    "plain<=2 $(verdict "$r_html" 2), rss<=plain+4MiB $rss_html_verdict"
for base in wc_large cat_large awk_large cat_many wc_many io_floor; do row $base "" ""; done

status=0
echo
results_digests > "$work/digests"
if [ $record = 1 ]; then
	cp "$work/digests" "$checksums"
	echo "checksums recorded in $checksums"
elif [ ! -f "$checksums" ]; then
	echo "no stored checksums: $checksums" >&2
	status=1
elif diff "$checksums" "$work/digests" > "$work/digests.diff"; then
	echo "byte identity: all $(wc -l < "$checksums") results match $(basename "$checksums")"
else
	echo "BYTE IDENTITY FAILED:" >&2
	cat "$work/digests.diff" >&2
	status=1
fi

# --json leaves the results as they are.
for pair in LT.REP:LJ.REP MT.REP:MJ.REP; do
	if ! cmp -s <(masked "$out/${pair%%:*}") <(masked "$out/${pair#*:}"); then
		echo "WITH --json THE RESULTS DIFFER: ${pair#*:}" >&2
		status=1
	fi
done

if [ -n "$reference" ]; then
	compare_with_reference || status=1
fi
exit $status
