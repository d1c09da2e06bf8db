# Adds up the totals lines of shadeloom batches ("240 objects: 238 saved,
# 2 refused") in the logs it is given, also lines a tool put a tag before
# (GNU parallel's --tag), and prints the sum as one such line; exits 1 when
# any object was refused, 2 when no totals line was found at all.
#   awk -f batch_totals.awk LOG...     (mawk and gawk alike)
match($0, /[0-9]+ objects?: [0-9]+ saved, [0-9]+ refused$/) {
    split(substr($0, RSTART), count, /[^0-9]+/)
    objects += count[1]
    saved += count[2]
    refused += count[3]
    lines++
}
END {
    if (lines == 0) {
        print "batch_totals: no totals line (\"N objects: N saved, N refused\") in the logs" > "/dev/stderr"
        exit 2
    }
    printf "%d %s: %d saved, %d refused\n", objects, objects == 1 ? "object" : "objects", saved, refused
    exit (refused > 0)
}
