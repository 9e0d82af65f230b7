#!/usr/bin/env bash
# The installation of a finished build and its Debian package: cmake
# --install into a temporary prefix puts every piece in its place, the
# installed program finds its side files in the data folder (it shows the
# splash picture from there on a virtual X display), and cpack builds a .deb
# that holds the same files and depends on the libraries the programs link.
# When the build made the Python module, it is installed and packaged too,
# in a .deb of its own, and imports from both.
#
# usage: install_test.sh BUILD_DIR PROGRAM_DIR [PYTHON]
# PROGRAM_DIR is where the build put the program and its side files; PYTHON
# is the interpreter the module was built for, none when it was not built.
set -euo pipefail

build=$1
program_dir=$2
python=${3:-}

fail() {
  echo "FAILED: $*" >&2
  if [ -n "${tmp:-}" ] && [ -f "$tmp/program.log" ]; then
    echo "--- program output ---" >&2
    cat "$tmp/program.log" >&2
  fi
  exit 1
}

. "$(dirname "$0")/../support/program_session.sh"
require_tools xvfb-run xdotool cpack dpkg-deb dpkg-shlibdeps file
# A display of its own for the installed program's splash.
on_own_display INSTALL_TEST_ON_DISPLAY "$@"
make_scratch

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$tmp/install.log")"

# The programs, and beside them in the data folder whatever side files the
# build put beside the program, the sample database included when it made one.
data=$prefix/share/vellamond
for program in vellamond vellamond-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
cmp -s "$program_dir/HAND-M.CUR" "$data/HAND-M.CUR" || fail "the hand pointer is not in the data folder"
diff -r "$program_dir/Splash" "$data/Splash" >/dev/null || fail "the splash pictures are not in the data folder"
if [ -e "$program_dir/Samples/sample.mdb" ]; then
  cmp -s "$program_dir/Samples/sample.mdb" "$data/Samples/sample.mdb" ||
    fail "the sample database is not in the data folder"
fi

desktop=$prefix/share/applications/vellamond.desktop
[ -f "$desktop" ] || fail "the desktop entry is not installed"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_name" ] || fail "the desktop entry starts \"$exec_name\", which is not installed"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/$icon_name.png
  file "$icon" 2>/dev/null | grep -q "PNG image data, $size x $size," || fail "no $size-pixel icon $icon_name"
done

# Each manual page exists, compressed, and the command line's manual covers
# every command its usage lists.
for page in vellamond vellamond-cli; do
  [ -f "$prefix/share/man/man1/$page.1.gz" ] || fail "the manual page $page.1.gz is not installed"
done
usage=$("$prefix/bin/vellamond-cli" 2>&1 || true)
cli_page=$(zcat "$prefix/share/man/man1/vellamond-cli.1.gz")
for command in $(echo "$usage" | sed -n 's/^.*vellamond-cli \([a-z][a-z-]*\) .*$/\1/p'); do
  grep -q "^\.B vellamond-cli $command\$" <<<"$cli_page" ||
    fail "the manual page of vellamond-cli does not show the command $command"
done

# The installed program shows its splash, a window as wide as the picture,
# only when it finds the picture in the data folder: bin/ holds none.
picture=$(find "$data/Splash" -type f | head -1)
picture_width=$(file "$picture" | sed -n 's/.* \([0-9]*\) x [0-9]*,.*/\1/p')
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" env -u QT_QPA_PLATFORM "$prefix/bin/vellamond" \
  >"$tmp/program.log" 2>&1 &
pid=$!
splash_shown() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Vellamond$' 2>/dev/null); do
    xdotool getwindowgeometry "$w" | grep -q "Geometry: ${picture_width}x" && return 0
  done
  return 1
}
for _ in $(seq 300); do
  splash_shown && break
  kill -0 "$pid" 2>/dev/null || fail "the installed program ended at start-up"
  sleep 0.1
done
splash_shown || fail "the installed program showed no splash from its data folder"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

# The installed module opens the sample database from its site folder.
site=lib/python3/dist-packages
tables_through() {
  PYTHONPATH=$1 "$python" -c 'import sys, vellamond; print(vellamond.open(sys.argv[1], readonly=True).tables())' \
    "$data/Samples/sample.mdb" 2>&1
}
if [ -n "$python" ] && [ -e "$data/Samples/sample.mdb" ]; then
  listed=$(tables_through "$prefix/$site") || fail "the installed module does not read the sample: $listed"
  grep -q "'Customers'" <<<"$listed" || fail "the installed module lists no Customers table: $listed"
fi

# The packages hold exactly the installed files, under /usr, and take their
# dependencies from the shared libraries the programs link.
cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$tmp/cpack.log")"
debs=$(find "$tmp/package" -maxdepth 1 -name '*.deb')
deb=$(find "$tmp/package" -maxdepth 1 -name 'vellamond_*.deb')
[ "$(echo "$deb" | wc -w)" = 1 ] || fail "cpack made no single vellamond .deb: $debs"
python_deb=$(find "$tmp/package" -maxdepth 1 -name 'python3-vellamond_*.deb')
if [ -n "$python" ]; then
  [ "$(echo "$python_deb" | wc -w)" = 1 ] || fail "cpack made no single python3-vellamond .deb: $debs"
  python_depends=$(dpkg-deb --info "$python_deb" | sed -n 's/^ Depends: //p')
  echo "$python_depends" | grep -q 'python3 (>= ' || fail "the module's package does not depend on python3: $python_depends"
  echo "$python_depends" | grep -q 'libssl' || fail "the module's package does not depend on OpenSSL: $python_depends"
  dpkg-deb -x "$python_deb" "$tmp/unpacked"
  listed=$(tables_through "$tmp/unpacked/usr/$site") || fail "the packaged module does not read the sample: $listed"
fi
info=$(dpkg-deb --info "$deb")
depends=$(echo "$info" | sed -n 's/^ Depends: //p')
echo "$depends" | grep -q 'libqt6widgets6' || fail "the package does not depend on Qt 6 Widgets: $depends"
echo "$depends" | grep -q 'libssl' || fail "the package does not depend on OpenSSL: $depends"
echo "$info" | grep -q '^ Section: ' || fail "the package has no section"
version=$(echo "$info" | sed -n 's/^ Version: //p')
[ "$("$prefix/bin/vellamond-cli" --version)" = "vellamond-cli $version" ] ||
  fail "vellamond-cli --version does not show the package's version $version"
for page in vellamond vellamond-cli; do
  grep -q "^\.TH .* \"Vellamond $version\"" <<<"$(zcat "$prefix/share/man/man1/$page.1.gz")" ||
    fail "the manual page $page.1 does not show the version $version"
done
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml')
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not release the version $version"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
    fail "the metainfo is not valid: $(cat "$tmp/appstream.log")"
fi
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $(basename "$desktop")"
[[ "$(zcat "$prefix/share/doc/vellamond/changelog.gz")" == "vellamond ($version) "* ]] ||
  fail "the changelog's last entry is not of the version $version"
echo "$info" | grep -q '^ Maintainer: .*@' || fail "the package names no maintainer's address"
(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) >"$tmp/installed"
for d in $debs; do dpkg-deb --contents "$d"; done | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./usr/||' | sort >"$tmp/packaged"
diff "$tmp/installed" "$tmp/packaged" >"$tmp/difference" ||
  fail "the package and the installation differ (< installed only, > packaged only):
$(cat "$tmp/difference")"

# Debian's own checks of the packages: no error and no warning.
if command -v lintian >/dev/null; then
  for d in $debs; do
    lintian --fail-on error,warning "$d" >"$tmp/lintian.log" 2>&1 ||
      fail "lintian finds fault with $(basename "$d"): $(cat "$tmp/lintian.log")"
  done
fi

echo "installed $(wc -l <"$tmp/installed") files; $(basename "$deb") depends on: $depends"
if [ -n "$python" ]; then echo "$(basename "$python_deb") depends on: $python_depends"; fi
