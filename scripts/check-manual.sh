#!/bin/sh
# Renders the manual page given as roff the way man(1) does and fails on any warning of groff or man.
set -e
page="$1"
[ -f "$page" ] || { echo "no manual page at $page" >&2; exit 1; }
warnings="$(groff -k -t -man -Tutf8 -ww -z "$page" 2>&1)"
man_warnings="$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
if [ -n "$warnings$man_warnings" ]; then
  printf 'warnings from groff:\n%s\nwarnings from man:\n%s\n' "$warnings" "$man_warnings" >&2
  exit 1
fi
# The page holds what it is for: the name line, the synopsis and the exit statuses.
text="$(MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$page" 2>/dev/null)"
for heading in NAME SYNOPSIS DESCRIPTION "THE LINE EDITOR" COMMANDS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
  printf '%s\n' "$text" | grep -qx "$heading" || { echo "the manual page has no $heading section" >&2; exit 1; }
done
