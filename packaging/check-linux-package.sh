#!/usr/bin/env bash
# Checks a Linux package of fdi, the .deb or the .tar.gz: exactly fdi, its
# manual page, its bash completion, the README and the web page varnok.html
# (see check_page), where a system (or, for the
# .tar.gz, a prefix such as /usr/local) keeps them; fdi stripped, with a debug
# link to its debug file in DEBUG_DIR, and showing VERSION; the manual page
# compressed and formatted by man without a warning. For the .deb also its
# control fields (name, version, architecture, the libraries it depends on)
# and the files' owners and modes.
# Prints every problem and exits 1, or prints "<package>: a good release".
#   check-linux-package.sh OBJDUMP OBJCOPY PACKAGE VERSION DEBUG_DIR
set -uo pipefail
objdump=$1 objcopy=$2 package=$3 version=$4 debug_dir=$5
. "$(dirname "$0")/check-binary.sh"

files='bin/fdi
share/man/man1/fdi.1.gz
share/bash-completion/completions/fdi
share/doc/varnok-fdi/README.md
share/varnok/varnok.html'

problems=()
problem() { problems+=("$*"); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
case $package in
  *.deb)
    prefix=./usr
    root=$tmp/usr
    if ! dpkg-deb -x "$package" "$tmp"; then
      echo "$package: not a Debian package"
      exit 1
    fi
    listing=$(dpkg-deb -c "$package")
    field() { dpkg-deb -f "$package" "$1"; }
    [ "$(field Package)" = varnok-fdi ] || problem "Package: $(field Package), not varnok-fdi"
    [ "$(field Version)" = "$version" ] || problem "Version: $(field Version), not $version"
    arch=$(dpkg --print-architecture)
    [ "$(field Architecture)" = "$arch" ] || problem "Architecture: $(field Architecture), not $arch"
    for library in libc6 libstdc++6; do
      [[ ", $(field Depends)," == *", $library "* ]] ||
        problem "Depends: $(field Depends), without $library"
    done
    # Owners and modes: root's, 0755 for the program, 0644 for the rest.
    while read -r mode owner _ _ _ path; do
      case $path in */) continue ;; esac
      want=-rw-r--r--
      [ "$path" = ./usr/bin/fdi ] && want=-rwxr-xr-x
      [ "$mode $owner" = "$want root/root" ] || problem "$path: $mode $owner, not $want root/root"
    done <<<"$listing"
    ;;
  *.tar.gz)
    top=$(basename "$package" .tar.gz)
    prefix=$top
    root=$tmp/$top
    if ! tar -xzf "$package" -C "$tmp"; then
      echo "$package: not a gzipped tar file"
      exit 1
    fi
    listing=$(tar -tvzf "$package")
    [ -x "$root/bin/fdi" ] || problem "bin/fdi is not executable"
    ;;
  *)
    echo "$package: neither a .deb nor a .tar.gz"
    exit 1
    ;;
esac

# The files: exactly those above, under the prefix.
listed=$(awk '{ print $NF }' <<<"$listing" | grep -v '/$' | sort)
expected=$(sed "s|^|$prefix/|" <<<"$files" | sort)
while read -r f; do problem "$f is missing"; done < <(comm -13 <(echo "$listed") <(echo "$expected") | grep .)
while read -r f; do problem "$f is not a release file"; done < <(comm -23 <(echo "$listed") <(echo "$expected") | grep .)

fdi=$root/bin/fdi
if [ -f "$fdi" ]; then
  while read -r p; do problem "$p"; done < <(check_stripped "$objdump" "$fdi"; check_debug_link "$objcopy" "$fdi" "$debug_dir")
  shown=$("$fdi" --version 2>&1)
  [ "$shown" = "fdi $version" ] || problem "fdi --version shows \"$shown\", not \"fdi $version\""
fi
# The tool's README, which the package ships, not the project's.
readme=$root/share/doc/varnok-fdi/README.md
if [ -f "$readme" ] && [ "$(head -n 1 "$readme")" != "# fdi" ]; then
  problem "share/doc/varnok-fdi/README.md is not fdi's own README (its first line: $(head -n 1 "$readme"))"
fi
# The .deb's description names every format that fdi --help names.
if [[ $package == *.deb ]] && [ -f "$fdi" ]; then
  description=$(field Description)
  for format in $("$fdi" --help | head -n 1 | sed -e 's/^.*convert //' -e 's/ disk images$//' -e 's/,/ /g' -e 's/ and / /'); do
    grep -qw -- "$format" <<<"$description" || problem "Description: does not name $format"
  done
fi
web_page=$root/share/varnok/varnok.html
if [ -f "$web_page" ]; then
  while read -r p; do problem "$p"; done < <(check_page "$web_page" "$version")
fi
page=$root/share/man/man1/fdi.1.gz
if [ -f "$page" ]; then
  if ! gzip -t "$page" 2>/dev/null; then
    problem "fdi.1.gz is not gzip-compressed"
  else
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || problem "man warns about fdi.1.gz: $warnings"
  fi
fi

if [ "${#problems[@]}" -gt 0 ]; then
  for p in "${problems[@]}"; do echo "${package##*/}: $p"; done
  exit 1
fi
echo "${package##*/}: a good release"
