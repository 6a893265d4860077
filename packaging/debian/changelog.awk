# Makes the Debian changelog of the package from CHANGELOG.md.
#
#   awk -v package=NAME -v version=X.Y.Z -v maintainer='NAME <ADDRESS>' -f changelog.awk CHANGELOG.md
#
# CHANGELOG.md has a heading "## X.Y.Z - YYYY-MM-DD" for each version, newest first, and under it
# groups "### Title" of items "- text" (continued on indented lines), with plain paragraphs
# anywhere. Each version becomes one entry; a group becomes an item "* Title" with its paragraphs
# and its items ("- text") below it, items outside a group become "* text"; all text is
# re-wrapped to fit the 80 columns of the format. Everything before the first version is the
# file's own introduction and is left out. A heading of another form, or a newest version other
# than the package's, is an error: the package would otherwise carry a wrong history.

BEGIN {
    width = 79
    split("Sun Mon Tue Wed Thu Fri Sat", day_names, " ")
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", month_names, " ")
    split("0 3 2 5 0 3 5 1 4 6 2 4", month_offsets, " ")
    entries = 0
    failed = 0
}

function fail(message) {
    print FILENAME ":" FNR ": " message > "/dev/stderr"
    failed = 1
    exit 1
}

# Prints text word-wrapped to the width, the first line after first_prefix and the others after
# an equally wide run of blanks.
function wrap(first_prefix, text,    words, n, i, line, rest_prefix) {
    rest_prefix = sprintf("%" length(first_prefix) "s", "")
    n = split(text, words, " ")
    line = first_prefix words[1]
    for (i = 2; i <= n; ++i) {
        if (length(line) + 1 + length(words[i]) > width) {
            print line
            line = rest_prefix words[i]
        } else {
            line = line " " words[i]
        }
    }
    print line
}

# Writes out the paragraph or item gathered so far.
function flush() {
    if (pending == "")
        return
    if (pending_kind == "item")
        wrap(in_group ? "    - " : "  * ", pending)
    else
        wrap(in_group ? "    " : "  * ", pending)
    pending = ""
}

# Sakamoto's rule for the day of the week, 1 being Sunday.
function day_of_week(y, m, d) {
    if (m < 3)
        y -= 1
    return (y + int(y / 4) - int(y / 100) + int(y / 400) + month_offsets[m] + d) % 7 + 1
}

function close_entry() {
    flush()
    if (entries == 0)
        return
    print ""
    printf " -- %s  %s, %02d %s %04d 00:00:00 +0000\n", maintainer,
        day_names[day_of_week(entry_year, entry_month, entry_day)], entry_day,
        month_names[entry_month], entry_year
}

/^## / {
    if ($0 !~ /^## [0-9]+\.[0-9]+\.[0-9]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)
        fail("a version heading must read \"## X.Y.Z - YYYY-MM-DD\": " $0)
    close_entry()
    split($4, date, "-")
    entry_year = date[1] + 0
    entry_month = date[2] + 0
    entry_day = date[3] + 0
    if (entry_month < 1 || entry_month > 12 || entry_day < 1 || entry_day > 31)
        fail("not a date: " $4)
    if (entries == 0 && $2 != version)
        fail("the newest version is " $2 ", the package's is " version)
    if (entries > 0)
        print ""
    print package " (" $2 ") unstable; urgency=medium"
    print ""
    entries += 1
    in_group = 0
    next
}

entries == 0 { next }

/^### / {
    flush()
    in_group = 1
    print "  * " substr($0, 5)
    next
}

/^#/ { fail("only version and group headings may follow the first version: " $0) }

/^[ \t]*$/ {
    flush()
    next
}

/^- / {
    flush()
    pending_kind = "item"
    pending = substr($0, 3)
    next
}

{
    text = $0
    sub(/^[ \t]+/, "", text)
    if (pending == "")
        pending_kind = "paragraph"
    pending = pending == "" ? text : pending " " text
}

END {
    if (failed)
        exit 1
    if (entries == 0) {
        print FILENAME ": no version heading" > "/dev/stderr"
        exit 1
    }
    close_entry()
}
