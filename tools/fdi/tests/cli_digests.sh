#!/bin/sh
# The checksums that fdi check --json gives for every image under a folder,
# against the system's own programs: md5sum, sha1sum, and gzip's trailer for
# the CRC-32 (the same polynomial, stored least significant byte first).
#   cli_digests.sh FDI FOLDER [EMULATOR]
set -u
fdi=$1
folder=$2
emulator=${3:-}
out=$(${emulator:+"$emulator"} "$fdi" check --json "$folder") || { echo "FAILED: check: $out"; exit 1; }
failed=0
checked=0
for file in "$folder"/*; do
  [ -f "$file" ] || continue
  line=$(printf '%s\n' "$out" | grep -F "\"path\":\"$file\"") || continue
  md5=$(md5sum <"$file" | cut -c1-32)
  sha1=$(sha1sum <"$file" | cut -c1-40)
  crc=$(gzip -c <"$file" | tail -c8 | od -An -tx1 -N4 | awk '{print $4 $3 $2 $1}')
  for want in "\"crc32\":\"$crc\"" "\"md5\":\"$md5\"" "\"sha1\":\"$sha1\""; do
    case $line in
      *"$want"*) ;;
      *) echo "FAILED: $file: no $want in $line"; failed=1 ;;
    esac
  done
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "FAILED: no image checked in $folder"; exit 1; }
[ $failed = 0 ] && echo "$checked images: CRC-32, MD5 and SHA-1 as the system's programs give them"
exit $failed
