#!/usr/bin/env bash
# Makes the release bundle an integrator takes: build/release/korrin-VERSION/ and its
# korrin-VERSION.tar.gz, holding the three driver images and their files (.ffs), their link maps,
# the settings record each image carries, the integrators' guide (docs/integrating.md) and the
# SHA-256 of each, then lists the bundle and checks its sums. VERSION is the project's, set in one
# place (the top CMakeLists.txt's project()), which korrin-sim --version and the files' VERSION
# sections say too.
#   release.sh                  builds the default preset's tool and images first
#   release.sh --tool T --images DIR [--out DIR]
#                               bundles the images in DIR with the tool T, building nothing
# The same sources give the same bundle, byte for byte, tarball included.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

tool= images= out="$root/build/release"
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$2; shift 2 ;;
    --images) images=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: scripts/release.sh [--tool KORRIN_SIM --images DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$tool" ] && [ -z "$images" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target korrin-sim korrin_image >/dev/null
  tool=$root/build/default/korrin-sim images=$root/build/default/image
elif [ -z "$tool" ] || [ -z "$images" ]; then
  echo "release.sh: --tool and --images go together" >&2
  exit 2
fi

version=$("$tool" --version | head -1 | cut -d' ' -f2)
case "$version" in
  [0-9]*.[0-9]*) ;;
  *) echo "release.sh: '$tool --version' names no version" >&2; exit 2 ;;
esac
name=korrin-$version
bundle=$out/$name
rm -rf "$bundle" "$out/$name.tar.gz"
mkdir -p "$bundle"

for image in Korrin KorrinUsb KorrinProduction; do
  for part in efi map; do
    [ -f "$images/$image.$part" ] || { echo "release.sh: $images/$image.$part missing" >&2; exit 2; }
  done
  cp "$images/$image.efi" "$bundle/"
  # The map names a symbol of an anonymous namespace with a tag clang hashes from the source
  # file's path on the build machine (?A0x1BA11B0E@); the image has no symbols, so the tag says
  # nothing of it: the bundle's map keeps the namespace (?A@) without the path's hash.
  sed -E 's/\?A0x[0-9A-F]+@/?A@/g' "$images/$image.map" > "$bundle/$image.map"
  case $image in
    KorrinUsb) flag=--usb ;;
    KorrinProduction) flag=--production ;;
    *) flag= ;;
  esac
  "$tool" firmware ffs "$bundle/$image.efi" $flag -o "$bundle/$image.ffs" >/dev/null
  "$tool" settings "$bundle/$image.efi" > "$bundle/$image.settings.txt"
done
cp "$root/docs/integrating.md" "$bundle/integrating.md"
echo "$version" > "$bundle/VERSION"
(cd "$bundle" && LC_ALL=C sha256sum $(LC_ALL=C ls | grep -vx SHA256SUMS) > SHA256SUMS)

# The tarball the same for the same files: names sorted, no owners, one time, gzip without one.
touch -d @0 "$bundle" "$bundle"/*
tar -C "$out" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 --format=gnu \
  -cf - "$name" | gzip -n -9 > "$out/$name.tar.gz"

(cd "$bundle" && sha256sum --quiet -c SHA256SUMS)
echo "$bundle:"
(cd "$bundle" && LC_ALL=C ls -l --time-style=+ | tail -n +2 | awk '{print "  " $5 "\t" $NF}')
echo "$out/$name.tar.gz: $(stat -c %s "$out/$name.tar.gz") bytes; sums verified"
