#!/bin/sh
# The Debian package of the build in $1 (built for the prefix $2): made with
# CPack, it holds the binary, the help file and the manual page under the
# prefix; unpacked into a scratch root with dpkg -x, the editor runs from
# there and names the package's version. Without dpkg-deb the test is
# skipped (status 77).
set -eu
build=$1
prefix=$2
command -v dpkg-deb >/dev/null 2>&1 || { echo "no dpkg-deb: skipped"; exit 77; }
work=$(mktemp -d /tmp/velmora-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/log" 2>&1; then
  cat "$work/log"
  exit 1
fi
deb=$(ls "$work"/out/velmora_*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for f in bin/velmora lib/velmora/velmora.hlp share/man/man1/velmora.1; do
  if ! grep -q " \.$prefix/$f\$" "$work/contents"; then
    echo "the package lacks $prefix/$f:"
    cat "$work/contents"
    exit 1
  fi
done
[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || { echo "wrong package name"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
dpkg -x "$deb" "$work/root"
got=$("$work/root$prefix/bin/velmora" --version)
if [ "$got" != "Velmora $version" ]; then
  echo "velmora --version said '$got', the package is version '$version'"
  exit 1
fi
here=$(cd "$(dirname "$0")/../.." && pwd)
cmp "$work/root$prefix/lib/velmora/velmora.hlp" "$here/velmora.hlp"
cmp "$work/root$prefix/share/man/man1/velmora.1" "$here/velmora.1"
echo "package $deb: velmora $version runs from a scratch root"
