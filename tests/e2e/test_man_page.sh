#!/bin/sh
# The man page has its sections and passes groff's and man's warnings.
set -u
page=${1:?usage: test_man_page.sh MANPAGE}
fail=0
out=$(groff -ww -man -z "$page" 2>&1)
[ -z "$out" ] || { echo "groff warnings:"; echo "$out"; fail=1; }
if command -v man > /dev/null; then
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$out" ] || { echo "man warnings:"; echo "$out"; fail=1; }
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^\.SH \"*$section\"*\$" "$page" || { echo "missing section $section"; fail=1; }
done
exit $fail
