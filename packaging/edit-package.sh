#!/usr/bin/env bash
# Makes a copy of a release package (.zip, .tar.gz or .deb) with some of its
# files taken out, put in, replaced or given another mode, then runs COMMAND
# (a package check, on the copy): the cases of the checks, each with a fault
# the check must name. Each EDIT is
#   -NAME       take NAME out
#   NAME=FILE   FILE as NAME
#   NAME:MODE   chmod MODE NAME
# where NAME is a path under the zip's or tarball's top folder, or under the
# .deb's root. Fails when an edit changes nothing, so that a case cannot pass
# unedited.
#   edit-package.sh IN OUT EDIT... -- COMMAND...
set -euo pipefail
in=$1 out=$2
shift 2
edits=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do edits+=("$1"); shift; done
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
case $in in
  *.zip) top=$(basename "$in" .zip); unzip -q "$in" -d "$tmp"; root=$tmp/$top ;;
  *.tar.gz) top=$(basename "$in" .tar.gz); tar -xzf "$in" -C "$tmp"; root=$tmp/$top ;;
  *.deb) dpkg-deb -R "$in" "$tmp/deb"; root=$tmp/deb ;;
  *) echo "edit-package.sh: not a .zip, .tar.gz or .deb: $in" >&2; exit 2 ;;
esac
fail() { echo "edit-package.sh: $*" >&2; exit 2; }
for edit in "${edits[@]}"; do
  case $edit in
    -*)
      name=${edit#-}
      [ -e "$root/$name" ] || fail "no $name in $in"
      rm -f "$root/$name"
      ;;
    *=*)
      name=${edit%%=*} file=${edit#*=}
      if [ -e "$root/$name" ] && cmp -s "$file" "$root/$name"; then fail "$name is $file already"; fi
      mkdir -p "$(dirname "$root/$name")"
      cp "$file" "$root/$name"
      ;;
    *:*)
      name=${edit%%:*} mode=${edit#*:}
      [ -e "$root/$name" ] || fail "no $name in $in"
      before=$(stat -c %a "$root/$name")
      chmod "$mode" "$root/$name"
      [ "$(stat -c %a "$root/$name")" != "$before" ] || fail "$name has the mode $mode already"
      ;;
    *) fail "not -NAME, NAME=FILE or NAME:MODE: $edit" ;;
  esac
done
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
rm -f "$out"
case $in in
  *.zip) (cd "$tmp" && zip -qr "$out" "$top") ;;
  *.tar.gz) tar -czf "$out" --owner=0 --group=0 -C "$tmp" "$top" ;;
  *.deb) dpkg-deb --root-owner-group -b "$root" "$out" >/dev/null ;;
esac
rm -rf "$tmp"
trap - EXIT
exec "$@"
