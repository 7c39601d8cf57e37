# Debian's source packages, fetched with apt's own lists and caches kept in
# a folder of the build's: the machine's apt set-up is read, not touched.
# Sourced by web.sh and windows.sh.

# fetch_debian_sources WORK DEST PACKAGE...: unpacks each PACKAGE's source
# into DEST (the newest version that can be had), with apt's private state in WORK/apt. The package sources are
# the machine's own, each made a source-package one.
fetch_debian_sources() {
  mkdir -p "$1/apt" "$2"
  # apt takes a relative folder as one under /.
  local work dest
  work=$(realpath "$1")
  dest=$(realpath "$2")
  shift 2
  local apt_dir=$work/apt list
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    sed -e 's/^\([[:space:]]*\)deb\([[:space:]]\)/\1deb-src\2/' -e 's/^Types:.*/Types: deb-src/' "$list" \
      >"$apt_dir/sources.list.d/$(basename "$list")"
  done
  local apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
                     -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                     -o APT::Sandbox::User=root -qq)
  apt-get "${apt_options[@]}" update
  # A suite may list a version whose files it does not hold (a security
  # suite without some sources): then the next version down that can be had.
  local package version
  for package in "$@"; do
    (cd "$dest" && apt-get "${apt_options[@]}" source "$package" >/dev/null 2>&1) && continue
    for version in $(apt-cache "${apt_options[@]}" showsrc "$package" |
                     sed -n 's/^Version: //p' | sort -u | sort -rV); do
      (cd "$dest" && apt-get "${apt_options[@]}" source "$package=$version" >/dev/null 2>&1) &&
        continue 2
    done
    echo "no source package of $package could be fetched" >&2
    return 1
  done
}
