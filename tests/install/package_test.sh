#!/usr/bin/env bash
# Makes the .deb with CPack from the build folder (into a temporary folder) and checks what a
# Debian user gets: the file name, the dependencies computed from the binary, the files, and
# that lintian finds no error or warning. Arguments: the build folder and the version.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/lorewick_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work")"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for needed in libc6 libqt6core6 libqt6widgets6 libpugixml1v5 zlib1g libxcb1 fonts-liberation; do
    grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed"
done
for field in Section Maintainer Description; do
    [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "no $field"
done
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/lorewick ./usr/share/lorewick/Data/oracle.xml \
    ./usr/share/applications/org.lorewick.Lorewick.desktop \
    ./usr/share/doc/lorewick/copyright ./usr/share/man/man1/lorewick.1.gz; do
    grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done

# Lintian notes that it runs as root, as CI does; that line is no finding.
status=0
findings=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$findings" || true
[ "$status" -eq 0 ] || fail "lintian"
echo "PASS $(basename "$deb")"
