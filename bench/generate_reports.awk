# Writes Atomika-style printed reports for the benchmark, deterministically
# (a Park-Miller generator in integer steps that every awk computes exactly).
#
#   awk -v mode=large -v samples=N -v out=FILE -f generate_reports.awk
#   awk -v mode=many -v reports=R -v samples=N -v dir=DIR -f generate_reports.awk
#
# Lines end in CR LF, as the instrument prints them.

function next_random() {
	seed = (seed * 16807) % 2147483647
	return seed
}

function report(file, number, count,    i, r) {
	printf "            AAS ANALYSIS REPORT - FLAME\r\n\r\n" > file
	printf "Method          :    Cu 324.8 nm, air-acetylene\r\n" > file
	printf "OPERATOR        :    M. Keller     \r\n" > file
	printf "ANALYSIS DATE   :    09/24/97\r\n" > file
	printf "BATCH NUMBER    :    B%06d       \r\n", number > file
	printf "Lamp current    :    10 mA\r\n\r\nCALIBRATION\r\n" > file
	printf "SAMPLE      CONC (mg/L)       ABS\r\n" > file
	printf "--------------------------------------------\r\n" > file
	printf "BLANK       0.000             0.001\r\n" > file
	printf "STANDARD 1  1.000             0.052\r\n" > file
	printf "STANDARD 2  2.000             0.101\r\n" > file
	printf "STANDARD 3  5.000             0.248\r\n" > file
	printf "STANDARD 4  10.000            0.490\r\n\r\n" > file
	printf "RESULTS\r\nSAMPLE      DIL  REP          ABS\r\n" > file
	printf "--------------------------------------------\r\n" > file
	for (i = 1; i <= count; i++) {
		r = next_random()
		if (i % 1000 == 0) {
			printf "QC  CHECK 5 1    1            0.%03d\r\n", r % 1000 > file
			continue
		}
		printf "S%07d    1    1            %d.%03d\r\n", i % 10000000, \
		    int(r / 1000) % 2, r % 1000 > file
	}
	printf "\r\n*** END OF BATCH ***\r\n" > file
	close(file)
}

BEGIN {
	seed = 20261222
	if (mode == "large") {
		report(out, 1, samples)
	} else {
		for (n = 0; n < reports; n++)
			report(sprintf("%s/R%07d.TXT", dir, n), n, samples)
	}
}
