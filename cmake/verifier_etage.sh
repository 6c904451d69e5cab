#!/bin/sh
# verifier_etage.sh NM PIECE [DESSOUS...]: the symbols of the program
# (namespace premiers) that the archive PIECE leaves undefined and that
# neither it nor the archives DESSOUS (the rooms it links) define: a call to
# a room above it, or to one it does not link. Any such symbol fails.
nm=$1 piece=$2
shift 2
t=$(mktemp -d) || exit 1
trap 'rm -rf "$t"' EXIT
for a in "$piece" "$@"; do
  "$nm" -g --defined-only --format=posix "$a" || exit 1
done | awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' | LC_ALL=C sort -u >"$t/definis"
"$nm" -u --format=posix "$piece" | awk '$2 == "U" && $1 ~ /8premiers/ { print $1 }' |
  LC_ALL=C sort -u >"$t/appeles" || exit 1
LC_ALL=C comm -23 "$t/appeles" "$t/definis" >"$t/manquants"
if [ -s "$t/manquants" ]; then
  echo "$piece: appels que ne definit aucune piece qu'il lie (un etage au-dessus ?) :" >&2
  c++filt <"$t/manquants" | sed 's/^/  /' >&2
  exit 1
fi
