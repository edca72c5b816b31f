#!/usr/bin/env bash
# Installs the .deb of fdi with dpkg -i, checks that fdi runs and shows
# VERSION, that man finds its page (man -w fdi) and that bash-completion loads
# its completion, then purges the package and checks that none of its files
# and folders is left. Needs root; prints "skipped: ..." and exits 0 without
# root, or when the package is installed already (it is left as it is).
# Prints every problem and exits 1, or prints "<deb>: installs, runs and is removed".
#   install-deb.sh DEB VERSION
set -uo pipefail
deb=$1 version=$2
name=$(dpkg-deb -f "$deb" Package) || exit 1

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing $name needs root"
  exit 0
fi
# One such check at a time on the machine, whichever build folder runs it.
exec 9>/tmp/varnok-install-deb.lock
flock 9
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q ' installed$'; then
  echo "skipped: $name is installed already, and is left as it is"
  exit 0
fi

problems=()
problem() { problems+=("$*"); }
installed=0
trap '[ "$installed" -eq 0 ] || dpkg --purge "$name" >/dev/null 2>&1' EXIT

if ! out=$(dpkg -i "$deb" 2>&1); then
  echo "${deb##*/}: dpkg -i failed: $out"
  dpkg --purge "$name" >/dev/null 2>&1
  exit 1
fi
installed=1
# Its files and folders, from dpkg's own list.
owned=$(dpkg -L "$name")

path=$(command -v fdi)
[ "$path" = /usr/bin/fdi ] || problem "fdi is \"$path\", not /usr/bin/fdi"
shown=$(/usr/bin/fdi --version 2>&1)
[ "$shown" = "fdi $version" ] || problem "fdi --version shows \"$shown\", not \"fdi $version\""
page=$(man -w fdi 2>&1)
[ "$page" = /usr/share/man/man1/fdi.1.gz ] || problem "man -w fdi: \"$page\", not /usr/share/man/man1/fdi.1.gz"
if [ -f /usr/share/bash-completion/bash_completion ]; then
  # The way bash-completion finds a command's completion when it is first asked for.
  loaded=$(bash -c '. /usr/share/bash-completion/bash_completion && __load_completion fdi && complete -p fdi' 2>&1)
  [[ $loaded == "complete -F "*" fdi" ]] || problem "bash-completion does not load the completion: $loaded"
else
  problem "no bash-completion to load the completion with (scripts/install-deps.sh)"
fi

if ! out=$(dpkg --purge "$name" 2>&1); then
  problem "dpkg --purge failed: $out"
else
  installed=0
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q ' installed$' && problem "still installed after dpkg --purge"
  # Its files, and its folders unless another package has them or they hold
  # something else.
  while read -r f; do
    [ -n "$f" ] || continue
    if [ -f "$f" ] || [ -L "$f" ]; then
      problem "$f is left after dpkg --purge"
    elif [ -d "$f" ] && [ -z "$(ls -A "$f")" ] && [ -z "$(dpkg -S "$f" 2>/dev/null)" ]; then
      problem "the empty folder $f is left after dpkg --purge"
    fi
  done <<<"$owned"
fi

if [ "${#problems[@]}" -gt 0 ]; then
  for p in "${problems[@]}"; do echo "${deb##*/}: $p"; done
  exit 1
fi
echo "${deb##*/}: installs, runs and is removed"
