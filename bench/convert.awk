# The awk baseline: what CALREG does to a report's sample section, with a
# fixed calibration line. Samples start two lines after the second line
# that begins with SAMPLE; rows are printed as CALREG's tabular rows.
BEGIN { slope = 0.049; intercept = 0.001; ORS = "\r\n" }
{ sub(/\r$/, "") }
sections < 2 { if (/^SAMPLE/) { sections++; skip = 1 }; next }
skip { skip = 0; next }
/^[A-Za-z0-9]/ && !/^QC  / && !/^SAMPLE/ {
	a = substr($0, 31) + 0
	printf "%s\t\t%10.3f\t%11.5f\r\n", substr($0, 1, 12), a, (a - intercept) / slope
}
