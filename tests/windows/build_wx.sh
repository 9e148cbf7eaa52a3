#!/usr/bin/env bash
# build_wx.sh TRIPLET: prints the prefix of a static wxWidgets (msw) for
# TRIPLET (x86_64-w64-mingw32 or i686-w64-mingw32), built from Debian's own
# source package of the wxWidgets that the Linux build uses. The source comes
# through a private apt configuration whose deb-src entries are derived from
# the machine's own apt sources (/etc/apt is left alone). The result is cached
# under ${XDG_CACHE_HOME:-$HOME/.cache}/orvane/, keyed by the source version
# and the triplet, so only the first run builds it (about four minutes).
set -euo pipefail
triplet=$1
cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvane
version=$(dpkg-query -W -f='${source:Version}' libwxgtk3.2-dev)
prefix=$cache/wx-$version-$triplet
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/wx.lock"
flock 9
[ -f "$prefix/.complete" ] && { echo "$prefix"; exit 0; }

apt_dir=$cache/apt
source_dir=$cache/wx-source-$version
if [ ! -d "$source_dir" ]; then
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  # The machine's own entries, as deb-src: one-line and deb822 forms.
  rm -f "$apt_dir/sources.list.d/"*
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$apt_dir/sources.list"
  done
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
  done
  apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Get::List-Cleanup=0)
  apt-get "${apt_options[@]}" update -q >&2
  work=$(mktemp -d "$cache/wx-download.XXXXXX")
  (cd "$work" && apt-get "${apt_options[@]}" source --download-only "wxwidgets3.2=$version" >&2 &&
    dpkg-source --no-check -x ./*.dsc src >&2)
  mv "$work/src" "$source_dir"
  rm -rf "$work"
fi

build=$cache/wx-build-$version-$triplet
rm -rf "$build" "$prefix"
mkdir -p "$build"
echo "Building wxWidgets $version for $triplet (once; cached in $prefix)" >&2
(
  cd "$build"
  "$source_dir/configure" --host="$triplet" --build="$(gcc -dumpmachine)" --prefix="$prefix" \
    CC="$triplet-gcc-posix" CXX="$triplet-g++-posix" \
    --with-msw --disable-shared --enable-unicode --disable-debug_flag \
    --without-libpng --without-libjpeg --without-libtiff --without-zlib --without-expat --without-regex \
    --without-liblzma --without-libcurl --without-opengl --disable-svg \
    --disable-webview --disable-mediactrl --disable-stc --disable-richtext --disable-ribbon --disable-propgrid \
    --disable-aui --disable-html --disable-xrc --disable-sockets --disable-webrequest \
    --disable-gif --disable-pcx --disable-iff --disable-pnm --disable-tga --disable-sound --disable-joystick \
    --disable-secretstore --disable-compat30 >configure.log 2>&1 || { tail -40 configure.log >&2; exit 1; }
  make -j"$(nproc)" >make.log 2>&1 || { tail -40 make.log >&2; exit 1; }
  make install >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
)
rm -rf "$build"
touch "$prefix/.complete"
echo "$prefix"
