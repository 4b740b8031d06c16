#!/bin/sh
# Writes the package's Debian changelog from CHANGELOG.md: one entry for each
# "## <version> (<yyyy-mm-dd hh:mm>)" section (UTC), its "- " items as "  * "
# items. Refuses when CHANGELOG.md's newest version is not the project's.
#
# usage: debian-changelog.sh CHANGELOG.md PACKAGE VERSION MAINTAINER
set -eu
changelog=$1 package=$2 version=$3 maintainer=$4

newest=$(sed -n 's/^## \([^ ]*\) .*/\1/p' "$changelog" | head -n1)
if [ "$newest" != "$version" ]; then
  echo "debian-changelog.sh: the newest version in $changelog is '$newest', the project's is $version" >&2
  exit 1
fi

awk -v package="$package" -v maintainer="$maintainer" '
  function close_entry(  command, stamp) {
    if (version == "") return
    command = "date -u -R -d \"" date "\""
    if ((command | getline stamp) <= 0) { print "debian-changelog.sh: bad date " date > "/dev/stderr"; exit 1 }
    close(command)
    printf "\n -- %s  %s\n", maintainer, stamp
  }
  # What is not released yet has no Debian version: its items are left out, as
  # those before the first version heading are.
  /^## Unreleased$/ { next }
  /^## / {
    close_entry()
    if (version != "") print ""
    version = $2
    date = $0; sub(/^[^(]*\(/, "", date); sub(/\).*$/, "", date)
    printf "%s (%s) stable; urgency=medium\n\n", package, version
    next
  }
  version == "" || /^$/ { next }
  /^- / { print "  * " substr($0, 3); next }
  { sub(/^ */, ""); print "    " $0 }
  END { close_entry() }
' "$changelog"
