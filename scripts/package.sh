#!/usr/bin/env bash
# Builds the Debian package: Release with warnings as errors and Debian's hardening flags, then
# CPack, then lintian, desktop-file-validate and appstreamcli. The package lands in the build
# folder (BUILD_DIR, default build-package) only once every check passed.
#
#   scripts/package.sh [--config FILE] [--banner FILE] [--name NAME]
#
# --config and --banner ship a device maker's own config.xml and banner picture instead of those
# in examples/; --name names the package (default serialdesk).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
config=$root/examples/config.xml
banner=$root/examples/banner.jpg
name=serialdesk

usage() { sed -n 's/^#   //p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --config) [ $# -ge 2 ] || usage; config=$2; shift 2 ;;
    --banner) [ $# -ge 2 ] || usage; banner=$2; shift 2 ;;
    --name) [ $# -ge 2 ] || usage; name=$2; shift 2 ;;
    *) usage ;;
  esac
done
if ! [[ $name =~ ^[a-z0-9][a-z0-9+.-]+$ ]]; then
  echo "package: $name is not a Debian package name (lower case letters, digits, + - .)" >&2
  exit 2
fi
for f in "$config" "$banner"; do
  [ -f "$f" ] || { echo "package: $f: no such file" >&2; exit 2; }
done

"$root/scripts/setup.sh" package
umask 022
mkdir -p "$build"
# An older package of this name must not pass for the result of a run that fails, and a run that
# fails half-way leaves nothing.
rm -f "$build/${name}"_*_amd64.deb
trap 'rm -rf "$build/pending"' EXIT

# The program reads exactly these two names beside itself; the checks look at the same copies.
stage=$build/staged
rm -rf "$stage"
mkdir -p "$stage"
cp "$config" "$stage/config.xml"
cp "$banner" "$stage/banner.jpg"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
launcher=()
! command -v ccache >/dev/null || launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cd "$root"
BUILD_DIR=$build TARGETS="serialdesk serialdesk-pkgcheck" "$root/scripts/build.sh" "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
  "-DSERIALDESK_PACKAGE_NAME=$name" \
  "-DSERIALDESK_PACKAGE_CONFIG=$stage/config.xml" \
  "-DSERIALDESK_PACKAGE_BANNER=$stage/banner.jpg"

# A config the program faults on stops here with every fault in the program's own words
# (serialdesk --check), and so do its warnings (--strict: an unknown attribute is mostly a misspelt
# one the window would silently ignore), and a banner the window cannot show, before anything is
# packed.
if ! "$build/bin/serialdesk" --check "$stage/config.xml" --strict >"$stage/check.txt" 2>&1 \
   || ! "$build/bin/serialdesk-pkgcheck" --config "$stage/config.xml" --banner "$stage/banner.jpg" \
        >>"$stage/check.txt" 2>&1; then
  sed -e "s|$stage/config.xml|$config|" -e "s|$stage/banner.jpg|$banner|" "$stage/check.txt" >&2
  echo "package: not packaged" >&2
  exit 1
fi

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
# The changelog and the metainfo's release list are history, so they are written by hand; a new
# version needs an entry in each.
changelog_version=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Version)
metainfo=$root/packaging/org.serialdesk.serialdesk.metainfo.xml
release_version=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
if [ "$version" != "$changelog_version" ] || [ "$version" != "$release_version" ]; then
  echo "package: project version $version, but packaging/changelog starts at $changelog_version" \
       "and the metainfo's newest release is $release_version; add entries for $version" >&2
  exit 1
fi

BUILD_DIR=$build TARGETS="serialdesk serialdesk-device serialdesk-params serialdesk_package_docs" "$root/scripts/build.sh"

deb=${name}_${version}_amd64.deb
rm -rf "$build/pending"
mkdir -p "$build/pending"
(cd "$build" && cpack -G DEB -B "$build/pending" >/dev/null)
built=$build/pending/$deb
[ -f "$built" ] || { echo "package: cpack made no $deb" >&2; exit 1; }

echo "== lintian"
lintian_status=0
lintian --info --display-info "$built" >"$build/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^N:' "$build/lintian.txt" || true
if [ "$lintian_status" -ne 0 ] || grep -q '^E: ' "$build/lintian.txt"; then
  echo "package: lintian reports errors; not packaged" >&2
  exit 1
fi
echo "== desktop-file-validate, appstreamcli validate"
desktop-file-validate "$root/packaging/org.serialdesk.serialdesk.desktop"
appstreamcli validate --no-net "$metainfo"

mv "$built" "$build/$deb"
dpkg-deb --field "$build/$deb" Package Version Depends Recommends
echo "package: $build/$deb"
